// The plug-in's component object as the host sees it: the component base's operations, then
// the advertising-window start and a reserved slot.
#pragma once

#include <vector>

#include "background/adv_info.h"
#include "common/component_base.h"

class IGifManager : public CUnknown {
public:
    virtual win::HWND GetGifPlayerHwnd(std::vector<AdvInfoParas> adverts, win::HWND parent) = 0;
    virtual void Reserved() = 0;
};

class CGifManager : public IGifManager {
public:
    win::HWND GetGifPlayerHwnd(std::vector<AdvInfoParas> adverts, win::HWND parent) override;
    void Reserved() override {}
};

// The exports.
#define VESK_BACKGROUND_API __attribute__((visibility("default")))
extern "C" VESK_BACKGROUND_API win::HRESULT GetClassObject(win::IUnknown** out, const wchar_t* classId);
extern "C" VESK_BACKGROUND_API win::INT Init();
extern "C" VESK_BACKGROUND_API win::INT Release();
VESK_BACKGROUND_API win::HWND GetGifPlayerHwnd(std::vector<AdvInfoParas> adverts, win::HWND parent);
VESK_BACKGROUND_API win::HWND GetBackGroundHwnd(const char* imagePath, const char* text);
