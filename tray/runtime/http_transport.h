// The tray program's HTTP transport: one synchronous libcurl transfer per call, on the calling
// thread. Asynchrony comes from running the caller on a pool worker; nothing is pooled here.
//
// Every transfer checks certificates and host names (against win::TrustedCaFile, or the
// system store when that is empty), speaks only http and https, opens a fresh connection, and
// ends when it stalls. Redirects are followed by hand, only to the same host and never from
// https to http, so the request's headers never reach another host. A proxy is used only when
// the settings name one: environment proxy variables are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tray/runtime/thread_pool.h"

struct curl_slist;

// Time limits of the transport, process-wide settings. Tests shorten them.
struct WeHttpLimits {
    // Whole-transfer limit of the business requests (downloads have none).
    int32_t timeoutSeconds = 10;
    // A transfer that moves less than one byte per second for this long ends (every transfer).
    int32_t stallSeconds = 10;
};
WeHttpLimits GetHttpLimits();
void SetHttpLimits(const WeHttpLimits& limits);

class WeHttpRequest {
public:
    static constexpr int32_t kGet = 0;
    static constexpr int32_t kPost = 1;

    WeHttpRequest() = default;
    ~WeHttpRequest();
    WeHttpRequest(const WeHttpRequest&) = delete;
    WeHttpRequest& operator=(const WeHttpRequest&) = delete;

    static std::shared_ptr<WeHttpRequest> Create(const std::string& url, int32_t method);

    // An empty text changes nothing. "https..." sets useTls, "http..." clears it (case-sensitive).
    void SetUrl(const std::string& text);
    // Up to the first NUL; null changes nothing.
    void SetBody(const char* text);
    // Appends (name, value), each URL-encoded when asked; nothing when either is null.
    void AddParam(const char* name, const char* value, bool encode);
    // The URL with the parameters appended ("?" added when the URL has none); the request keeps
    // the result. A configured URL that already holds a query must end with "?" or "&".
    std::string BuildUrl();
    // Appends the line "name: value" with CR and LF taken out of both, so that no text can add a
    // header line of its own.
    void AppendHeader(const std::string& name, const std::string& value);
    // Whether a header of that name (ASCII case-insensitive) is in the list.
    bool HasHeader(const std::string& name) const;

    int32_t method = kGet;
    bool downloadMode = false;  // the body goes into targetPath
    std::string url;
    std::wstring targetPath;
    bool useTls = false;
    bool followRedirects = false;
    std::string body;
    // Pairs stored (name, value), already encoded when the caller asked for it.
    std::vector<std::pair<std::string, std::string>> params;
    curl_slist* headerList = nullptr;  // owned
};

struct WeHttpResponse {
    int32_t status = 0;  // 0 when no status line arrived
    std::string body;    // memory mode
    // Every header line as received, redirect answers included.
    std::string responseHeaders;
    // The URL last requested, parameters included (never logged).
    std::string url;
    int32_t result = 0;     // libcurl result code, 0 for a completed transfer
    int64_t totalTime = 0;  // microseconds, over every hop
};

// Per-transfer settings.
struct WeHttpPublic {
    std::string proxy;         // "host:port"
    std::string proxyUserPwd;  // "user:password"
    int32_t proxyType = 0;     // libcurl proxy type: 0 HTTP, 4 SOCKS4, 5 SOCKS5
    bool useProxy = false;
    int32_t timeoutSeconds = 0;  // 0: no whole-transfer limit
};

class WeHttpTask : public WeTask {
public:
    void Run() override {}

    // Runs the transfer; null only when libcurl could not make a handle. A download file that
    // cannot be opened gives a response with a non-zero result and no transfer.
    static std::shared_ptr<WeHttpResponse> Execute(std::shared_ptr<WeHttpRequest> request,
                                                   std::shared_ptr<WeHttpPublic> settings);
};

// application/x-www-form-urlencoded form of a text (see FormEncode).
std::string UrlEncode(const std::string& text);

// GET into `targetPath`: the body goes to a temporary file beside it, which replaces the target
// only after a complete transfer with status 200; otherwise the temporary file is removed and
// the target stays as it was. Without settings the transfer goes direct. The result is whether
// the target was replaced.
bool WeHttpDownload(const std::string& url, const std::wstring& targetPath,
                    std::shared_ptr<WeHttpPublic> settings = nullptr);
