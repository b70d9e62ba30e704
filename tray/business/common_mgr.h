// Request types 60004 (download one file to a given path) and 60007 (turn a page key into a jump
// URL and hand the jump to the dialog that talks to the main client).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

constexpr int32_t kFileDownloadRequestType = 60004;
constexpr int32_t kJumpPageRequestType = 60007;

struct CommonFileDownloadRequest : DataCoreRequest {
    std::string url;          // handed unchanged to the transfer (http or https only)
    std::wstring targetPath;  // the file to write
};

struct CommonFileDownloadResponse : DataCoreResponse {
    bool success = false;   // the transfer ended with status 200
    std::wstring filePath;  // the target path on success
};

// Its senders set the type to kJumpPageRequestType and ask synchronously (user-interface thread).
struct CommonJumpPageRequest : DataCoreRequest {
    std::wstring pageKey;  // a key of [jumppage]
    std::wstring url;      // filled from the page key when empty; a given URL is kept
    bool launchOnly = false;
    std::function<void(const std::string& url)> urlCallback;  // the final URL, UTF-8
};

// The dialog's jump callback, set once its channel with the main client runs and cleared (null)
// when it goes. Called on the user-interface thread.
using JumpPageCallback = void (*)(void* context, const std::wstring& pageKey, const std::wstring& url,
                                  bool launchOnly);
void SetJumpPageCallback(JumpPageCallback callback, void* context);

class QZCommonMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    // Blocks the calling thread for the transfer; the answer is posted whatever the result.
    bool OnFileDownload(std::shared_ptr<DataCoreRequest> request);
    bool OnJumpPage(std::shared_ptr<DataCoreRequest> request);
};
