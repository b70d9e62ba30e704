/*
 * Connects requests to the data manager in both directions: descriptions go out through the send
 * functions, and answers come back as notifications to the asking window. Each function takes its
 * own DataMgrRef for the length of the call and does nothing when that is empty. The helpers at
 * the end serve the request template, which caches a body before parsing it.
 */
#include "datacom/core/request_framework.h"

#include "datacom/core/data_mgr_ref.h"
#include "platform/datamgr/global_env.h"

void SendGetRequest(std::shared_ptr<ParamReqInfo> request) {
    DataMgrRef mgr;
    if (mgr && request) mgr->CreateGetInterface(std::move(request));
}

void SendGetRequestSync(std::shared_ptr<ParamReqInfo> request) {
    DataMgrRef mgr;
    if (mgr && request) mgr->CreateGetInterfaceSync(std::move(request));
}

void SendPostRequest(std::shared_ptr<ParamReqInfo> request) {
    DataMgrRef mgr;
    if (mgr && request) mgr->CreatePostInterface(std::move(request));
}

void SendPostInfoCenter(std::shared_ptr<ParamReqInfo> request) {
    DataMgrRef mgr;
    if (mgr && request) mgr->CreatePostInfoCenter(std::move(request));
}

namespace {

bool Notify(CDataMgr* mgr, const ReqInfo& description, win::LPARAM value) {
    return mgr->NotifyDataArrival(description.window, description.messageId, description.requestId, value);
}

}  // namespace

bool NotifyRequester(std::shared_ptr<ReqInfo> description, win::LPARAM value) {
    if (!description) return false;
    DataMgrRef mgr;
    return mgr && Notify(mgr.get(), *description, value);
}

bool NotifyPackagedResult(std::shared_ptr<ReqInfo> description, CUnknown* packaged) {
    if (!description || !packaged) return false;
    std::shared_ptr<CGlobalEnv> env = CGlobalEnv::GetGlobalEnv();
    DataMgrRef mgr;
    // Checked before the handle is made, so this early return leaves nothing to release.
    if (!env || !mgr) return false;
    const win::LPARAM handle = env->CreateObjectHandle(packaged);
    // Once posted, the handle stays registered for the receiver, who looks the object up by it.
    if (Notify(mgr.get(), *description, handle)) return true;
    env->ReleaseObjectHandle(handle);
    return false;
}

namespace datacom_detail {

bool ParseBody(const char* body, unsigned length, Json::Value& root) {
    // A 10-byte body with a NUL at index 4 is parsed as 4 bytes; CacheBody still stores all 10.
    const size_t textLength = strnlen(body, length);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(body, body + textLength, &root, nullptr);
}

// CacheMode_None matches neither test, so nothing is stored and the key is ignored.
void CacheBody(DataComCacheMode mode, const std::wstring& key, const char* body, unsigned length) {
    if (mode == CacheMode_InternalData) CDataComFun::SetInternalData(key, body, length);
    if (mode == CacheMode_UserData) CDataComFun::SetUserData(key, body, length);
}

bool RegistryActive() {
    return QZSingleton<QZBusinessManager>::GetInstance()->IsActive();
}

}  // namespace datacom_detail
