// Records and helpers the plug-in exports for its host; the plug-in itself does not use them.
#pragma once

#include <cstdint>
#include <string>

#include "datacom/core/datacom_api.h"
#include "platform/datamgr/base_data.h"
#include "platform/win/unknown.h"

struct DATACOM_API KeyboardItemInfoBase {
    std::wstring code;
    std::wstring name;
    std::wstring spell;
    int16_t market = -1;
    int32_t kind = -1;
    win::DWORD itemId = 0xFFFFFFFFu;
    uint8_t state = 255;
};

// A keyboard-wizard item; it holds one reference to its object.
struct DATACOM_API KeyboardItemInfo : KeyboardItemInfoBase {
    int32_t sortIndex = 0;
    win::IUnknown* object = nullptr;

    KeyboardItemInfo();
    // Null texts stay empty; the market is the low 16 bits of `market`; the object gains a
    // reference.
    KeyboardItemInfo(const wchar_t* code, const wchar_t* name, const wchar_t* spell, const int& market,
                     const int& kind, win::IUnknown* object, const win::DWORD& itemId);
    explicit KeyboardItemInfo(const KeyboardItemInfoBase& base);
    KeyboardItemInfo(const KeyboardItemInfo& other);
    KeyboardItemInfo(KeyboardItemInfo&& other) noexcept;
    KeyboardItemInfo& operator=(const KeyboardItemInfo& other);
    KeyboardItemInfo& operator=(KeyboardItemInfo&& other) noexcept;
    ~KeyboardItemInfo();
};

struct DATACOM_API QZLYXGConditionAttrList {
    int32_t attrId = 0;
    int32_t attrValue = 0;
    QZLYXGConditionAttrList& operator=(const QZLYXGConditionAttrList& other);
};

class DATACOM_API CBuridPoint {
public:
    CBuridPoint& operator=(const CBuridPoint& other);
};
