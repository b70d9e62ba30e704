/*
 * Forms the plug-in's C entry points and the component object behind them. The host asks
 * GetClassObject for an object, which also starts the singleton registry, and can later start or
 * end that registry through the object. The objects hold no registry state of their own, so ending
 * it through one ends it for all of them.
 */
#include "datacom/core/datacom_exports.h"

#include <cwchar>
#include <new>

#include "datacom/core/business_manager.h"
#include "platform/datamgr/global_env.h"
#include "platform/mfc/app.h"

DataComManager::DataComManager() = default;
DataComManager::DataComManager(const DataComManager& other) = default;
DataComManager& DataComManager::operator=(const DataComManager& other) = default;
DataComManager::~DataComManager() = default;

void DataComManager::Initialize() {
    QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
}

void DataComManager::UnInitialize() {
    QZSingleton<QZBusinessManager>::GetInstance()->UnInitialize();
}

extern "C" {

int Init() {
    AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
    std::shared_ptr<CGlobalEnv> env = CGlobalEnv::GetGlobalEnv();
    env.reset();
    return 0;
}

int Release() {
    AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
    // The plug-in opens no sockets of its own, so there is nothing to end here.
    std::shared_ptr<CGlobalEnv> env = CGlobalEnv::GetGlobalEnv();
    env.reset();
    return 0;
}

win::HRESULT GetClassObject(win::IUnknown** out, const wchar_t* classId) {
    AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
    // The caller must pass in a null pointer, so an object already held is not overwritten and
    // leaked. The class id is compared exactly, including case.
    if (!out || *out || !classId || std::wcscmp(classId, kDataComClassId) != 0) return win::E_FAIL;
    // A failed allocation gives null instead of an exception. The registry is then left alone,
    // `*out` stays null and the call fails.
    auto* manager = new (std::nothrow) DataComManager;
    if (manager) QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    *out = manager;
    if (!manager) return win::E_FAIL;
    // A new object starts with a count of zero. This adds the caller's reference, so a single
    // Release frees it.
    manager->AddRef();
    return win::S_OK;
}

const wchar_t* GetErrorDesc(int code) {
    switch (code) {
        case 0:
            return L"成功";
        case 1:
            return L"失败";
        case 2:
            return L"网络连接已经断开";
        case 3:
            return L"等待服务端返回超时";
        default:
            return L"";
    }
}

}  // extern "C"
