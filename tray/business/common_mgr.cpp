/*
 * Answers the two request types that Init registers with the business manager, a file download and
 * a page jump. The download blocks its caller, makes the target's folder and then posts a
 * response, while the jump posts none: its results go out through the request's own URL field, the
 * request's callback and the dialog's callback. That last callback and its context live in
 * file-wide variables behind a lock, because they are set by a free function, not through the
 * handler object.
 */
#include "tray/business/common_mgr.h"

#include <functional>
#include <mutex>

#include "common/text.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_transport.h"
#include "tray/runtime/paths.h"

namespace {

std::mutex jumpLock;
JumpPageCallback jumpCallback = nullptr;
void* jumpContext = nullptr;

}  // namespace

void SetJumpPageCallback(JumpPageCallback callback, void* context) {
    std::lock_guard<std::mutex> g(jumpLock);
    jumpCallback = callback;
    jumpContext = context;
}

void QZCommonMgr::Init() {
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    manager.RegisterRequestHandler(kFileDownloadRequestType,
                                   std::bind(&QZCommonMgr::OnFileDownload, this, std::placeholders::_1));
    manager.RegisterRequestHandler(kJumpPageRequestType,
                                   std::bind(&QZCommonMgr::OnJumpPage, this, std::placeholders::_1));
}

bool QZCommonMgr::OnFileDownload(std::shared_ptr<DataCoreRequest> base) {
    auto request = std::dynamic_pointer_cast<CommonFileDownloadRequest>(base);
    if (!request) return false;
    auto response = std::make_shared<CommonFileDownloadResponse>();
    response->request = request;
    // Either slash counts as the separator, so C:\dl\z.dat creates C:\dl first. A bare file name,
    // or one whose only separator is the first character, has no folder to create.
    const size_t separator = request->targetPath.find_last_of(L"\\/");
    if (separator != std::wstring::npos && separator > 0) {
        CreateDirectoryChain(request->targetPath.substr(0, separator));
    }
    response->success = WeHttpDownload(request->url, request->targetPath);
    if (response->success) response->filePath = request->targetPath;
    BusinessPostResponse(response);
    return true;
}

bool QZCommonMgr::OnJumpPage(std::shared_ptr<DataCoreRequest> base) {
    auto request = std::dynamic_pointer_cast<CommonJumpPageRequest>(base);
    if (!request) return false;
    // The sender sees the filled URL in its own request afterwards; a URL it gave is kept.
    if (request->url.empty() && !request->pageKey.empty()) {
        const QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter();
        const std::string url =
            hub != nullptr ? hub->GetJumpPageUrl(UnicodeToUtf8(request->pageKey)) : std::string();
        if (!url.empty()) request->url = Utf8ToUnicode(url);
    }
    // Runs even when no URL was found, so the sender then gets an empty string.
    if (request->urlCallback) request->urlCallback(UnicodeToUtf8(request->url));
    JumpPageCallback callback = nullptr;
    void* context = nullptr;
    {
        // The pair is copied under the lock and called after its release, so a callback may itself
        // call SetJumpPageCallback without deadlocking.
        std::lock_guard<std::mutex> g(jumpLock);
        callback = jumpCallback;
        context = jumpContext;
    }
    if (callback != nullptr) callback(context, request->pageKey, request->url, request->launchOnly);
    return true;
}
