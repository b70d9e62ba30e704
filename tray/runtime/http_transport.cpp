/*
 * Performs single HTTP and HTTPS transfers with libcurl. A WeHttpRequest collects URL, parameters,
 * headers and body; WeHttpTask::Execute turns it into a fresh curl handle, runs it and follows
 * permitted redirects itself, one perform per hop. WeHttpTransfer ties together what one Execute
 * needs and frees it on every way out. The body goes to memory or, in download mode, to a file,
 * which WeHttpDownload moves to its final place after a complete 200 answer. Transfers share the
 * process-wide time limits, which are guarded by a mutex.
 */
#include "tray/runtime/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/text.h"
#include "platform/win/files.h"
#include "platform/win/trust.h"
#include "tray/runtime/http_log.h"

namespace {

// Counts the redirects followed, not the requests: hops 0 to 10 make up to 11 requests, and a
// further redirect is returned as the result.
constexpr int kMaxRedirects = 10;

// Guards limits, which is read and replaced as a whole so that no transfer sees half of a change.
std::mutex limitsLock;
WeHttpLimits limits;

void GlobalInit() {
    // Transfers can start on several threads at once; call_once makes the later ones wait until
    // libcurl is initialised.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Case-sensitive. A text shorter than the prefix is no match.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A line break in a header would end it and start another, so "a\r\nX: b" becomes "aX: b" and
// stays one line.
std::string WithoutLineBreaks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
    return text;
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127 from reaching tolower as negative numbers, which is undefined.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One Execute: the handle, the open download file and what is being filled.
struct WeHttpTransfer {
    // The handle goes before the header list, since libcurl keeps a pointer to the list. Members
    // are destroyed after this body, so the error buffer and the request also outlive the handle.
    ~WeHttpTransfer() {
        if (file) std::fclose(file);
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }

    // Opens (or, for the next hop, truncates) the download file.
    bool OpenFile() {
        // Mode "wb" empties the file, so the body of a redirect answer does not end up in front of
        // the real content.
        if (file) std::fclose(file);
        file = win::_wfopen(request->targetPath.c_str(), L"wb");
        return file != nullptr;
    }
    // Whether everything written reached the file.
    bool CloseFile() {
        // fclose comes first in the condition so that the file is closed even after a failed
        // write. It also writes out buffered data, so a full disk may show only here. Needs an
        // open file.
        const bool ok = std::fclose(file) == 0 && !writeFailed;
        file = nullptr;
        return ok;
    }

    FILE* file = nullptr;
    CURL* curl = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::shared_ptr<WeHttpRequest> request;
    std::shared_ptr<WeHttpResponse> response;
    std::shared_ptr<WeHttpPublic> settings;
    curl_slist* headers = nullptr;  // the request's lines and the transport's own
    bool writeFailed = false;
};

// Called by libcurl for each piece of the body. Returning fewer bytes than were offered makes it
// stop the transfer with a write error.
size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<WeHttpTransfer*>(context);
    const size_t bytes = size * count;
    if (!transfer->file) {
        transfer->response->body.append(data, bytes);
        return bytes;
    }
    const size_t written = std::fwrite(data, 1, bytes, transfer->file);
    if (written != bytes) transfer->writeFailed = true;
    return written;
}

// Header lines of all hops are collected one after the other; Execute clears just the body between
// hops.
size_t WriteHeader(char* data, size_t size, size_t count, void* context) {
    static_cast<WeHttpTransfer*>(context)->response->responseHeaders.append(data, size * count);
    return size * count;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop's URL when the answer is a redirect the request may follow: same host, and
// never from https to http. Empty otherwise (the redirect answer is then the result).
std::string NextHop(CURL* curl, long status) {
    if (!IsRedirect(status)) return {};
    char* location = nullptr;
    char* effective = nullptr;
    // libcurl gives this URL as an absolute one, with a relative Location already resolved, and
    // only while it does not follow redirects itself. Both strings belong to the handle.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) return {};
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) return {};
    const UrlOrigin from = OriginOfUrl(effective);
    const UrlOrigin to = OriginOfUrl(location);
    const bool sameHost = from.valid && to.valid && EqualsNoCase(from.host, to.host);
    // http to http, http to https and https to https pass; https to http does not. Ports are not
    // compared, as http and https on one host differ there anyway.
    const bool scheme = to.scheme == "https" || (to.scheme == "http" && from.scheme == "http");
    if (!sameHost || !scheme) {
        HttpLogRefusedRedirect(effective, location);
        return {};
    }
    return location;
}

// The handle stores pointers to t, its error buffer, its header list and the request's body, so t
// must not move and the body must not change until the transfer is over.
void SetCommonOptions(WeHttpTransfer& t, const WeHttpLimits& limits) {
    CURL* c = t.curl;
    curl_easy_setopt(c, CURLOPT_URL, t.response->url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Checked whatever the scheme's spelling: "HTTPS://" is TLS too.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = win::TrustedCaFile();
    if (!caFile.empty()) {
        // That file alone: the system folder of certificates is not trusted beside it.
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }

    const WeHttpRequest& r = *t.request;
    // The lines are copied into a list of the transfer's own, so the request keeps its list
    // unchanged and each side frees its own.
    for (curl_slist* line = r.headerList; line; line = line->next) {
        t.headers = curl_slist_append(t.headers, line->data);
    }
    // libcurl would wait for a "100 Continue" before larger bodies.
    t.headers = curl_slist_append(t.headers, "Expect:");
    if (r.method == WeHttpRequest::kPost) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy this data. The size is given separately, so zero bytes in the body
        // do not cut it short and an empty body is sent as length 0.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        // A body without a Content-Type of the caller goes without one (libcurl would add its own).
        if (!r.HasHeader("Content-Type")) t.headers = curl_slist_append(t.headers, "Content-Type:");
    }
    // Set after the last append, so the handle gets the complete list; appending to an empty list
    // changes its first node.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);

    const WeHttpPublic* s = t.settings.get();
    // Covers one hop as a whole, since each perform starts its own count. Without settings or with
    // a value of 0 there is no overall limit.
    if (s && s->timeoutSeconds > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(s->timeoutSeconds));
    // Gives up when less than one byte per second arrives for stallSeconds, or when connecting
    // takes that long. A slow but steady transfer is not stopped by this.
    if (limits.stallSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallSeconds));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.stallSeconds));
    }
    if (s && s->useProxy) {
        curl_easy_setopt(c, CURLOPT_PROXY, s->proxy.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(s->proxyType));
        if (!s->proxyUserPwd.empty()) curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, s->proxyUserPwd.c_str());
    } else {
        // Explicitly none: proxy variables of the environment do not reroute the program.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    // Every hop opens a new connection and closes it afterwards; nothing is kept for a later
    // transfer.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // libcurl unpacks gzip answers before it calls WriteBody, so memory and file receive the plain
    // content.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Redirects are left to the loop in Execute, where NextHop can check host and scheme before
    // anything is sent.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PRIVATE, &t);
}

}  // namespace

// Returns a copy. Execute takes one at its start, so a change of the limits affects later
// transfers only.
WeHttpLimits GetHttpLimits() {
    std::lock_guard<std::mutex> g(limitsLock);
    return limits;
}

void SetHttpLimits(const WeHttpLimits& newLimits) {
    std::lock_guard<std::mutex> g(limitsLock);
    limits = newLimits;
}

WeHttpRequest::~WeHttpRequest() {
    curl_slist_free_all(headerList);
}

std::shared_ptr<WeHttpRequest> WeHttpRequest::Create(const std::string& url, int32_t method) {
    auto request = std::make_shared<WeHttpRequest>();
    request->SetUrl(url);
    request->method = method;
    return request;
}

// An empty text keeps the URL set before. "https" is tested first because it also begins with
// "http"; any other start leaves useTls as it was.
void WeHttpRequest::SetUrl(const std::string& text) {
    if (text.empty()) return;
    if (StartsWith(text, "https")) {
        useTls = true;
    } else if (StartsWith(text, "http")) {
        useTls = false;
    }
    url = text;
}

void WeHttpRequest::SetBody(const char* text) {
    if (text) body = text;
}

// A parameter without a name or value is dropped. With encode off the caller must pass text that
// is already fit for a URL.
void WeHttpRequest::AddParam(const char* name, const char* value, bool encode) {
    if (!name || !value) return;
    if (encode) {
        params.emplace_back(UrlEncode(name), UrlEncode(value));
    } else {
        params.emplace_back(name, value);
    }
}

std::string WeHttpRequest::BuildUrl() {
    if (params.empty() || url.empty()) return url;
    if (url.find('?') == std::string::npos) url += '?';
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) url += '&';
        url += params[i].first;
        url += '=';
        url += params[i].second;
    }
    return url;
}

void WeHttpRequest::AppendHeader(const std::string& name, const std::string& value) {
    const std::string line = WithoutLineBreaks(name) + ": " + WithoutLineBreaks(value);
    // curl_slist_append returns null when it runs out of memory; the old list is then kept instead
    // of being lost.
    if (curl_slist* grown = curl_slist_append(headerList, line.c_str())) headerList = grown;
}

// Compares the part before the colon without regard to case, so "content-type: x" counts as
// Content-Type.
bool WeHttpRequest::HasHeader(const std::string& name) const {
    for (curl_slist* line = headerList; line; line = line->next) {
        const char* colon = std::strchr(line->data, ':');
        if (colon && EqualsNoCase(std::string(line->data, static_cast<size_t>(colon - line->data)), name))
            return true;
    }
    return false;
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    FormEncode(text.c_str(), out);
    return out;
}

std::shared_ptr<WeHttpResponse> WeHttpTask::Execute(std::shared_ptr<WeHttpRequest> request,
                                                    std::shared_ptr<WeHttpPublic> settings) {
    if (!request) return nullptr;
    GlobalInit();
    WeHttpTransfer t;
    t.request = std::move(request);
    t.settings = std::move(settings);
    t.response = std::make_shared<WeHttpResponse>();
    WeHttpResponse& response = *t.response;

    // The file is opened before any network traffic, so a target that cannot be written costs no
    // request.
    if (t.request->downloadMode && !t.OpenFile()) {
        response.result = CURLE_WRITE_ERROR;
        return t.response;
    }
    response.url = t.request->BuildUrl();
    t.curl = curl_easy_init();
    if (!t.curl) return nullptr;
    SetCommonOptions(t, GetHttpLimits());

    for (int hop = 0;; ++hop) {
        CURLcode result = curl_easy_perform(t.curl);
        long status = 0;
        curl_off_t time = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(t.curl, CURLINFO_TOTAL_TIME_T, &time);
        response.status = static_cast<int32_t>(status);
        response.totalTime += time;
        // A failed write counts as a failed transfer even where libcurl reports success.
        if (result == CURLE_OK && t.writeFailed) result = CURLE_WRITE_ERROR;
        response.result = result;
        if (result != CURLE_OK || !t.request->followRedirects || hop >= kMaxRedirects) break;
        const std::string next = NextHop(t.curl, status);
        if (next.empty()) break;

        // 303, and 301/302 after a POST, continue as a GET without the body (as browsers do).
        if (status == 303 ||
            (t.request->method == WeHttpRequest::kPost && (status == 301 || status == 302))) {
            // Also drops the POST data from the handle. After 307 and 308 this is skipped, so
            // method and body are sent again.
            curl_easy_setopt(t.curl, CURLOPT_HTTPGET, 1L);
        }
        if (t.file && !t.OpenFile()) {
            response.result = CURLE_WRITE_ERROR;
            break;
        }
        response.body.clear();
        // Kept in the response so that it names the last URL requested, which the failure log uses
        // as well.
        response.url = next;
        curl_easy_setopt(t.curl, CURLOPT_URL, response.url.c_str());
    }

    // A failed close turns success into a write error but does not replace an earlier error, which
    // tells more about the cause.
    if (t.file && !t.CloseFile() && response.result == CURLE_OK) response.result = CURLE_WRITE_ERROR;
    if (response.result != CURLE_OK) {
        HttpLogFailure(t.request->method == WeHttpRequest::kPost ? "POST" : "GET", response.url,
                       response.result, response.status);
    }
    return t.response;
}

// The content is written to a partial file with a unique name, so parallel downloads to one target
// do not share it.
bool WeHttpDownload(const std::string& url, const std::wstring& targetPath,
                    std::shared_ptr<WeHttpPublic> settings) {
    if (targetPath.empty()) return false;
    auto request = WeHttpRequest::Create(url, WeHttpRequest::kGet);
    request->downloadMode = true;
    // Beside the target, so that the rename stays on one file system.
    request->targetPath = targetPath + L"." + Utf8ToWide(MakeGuidText()) + L".part";
    const std::shared_ptr<WeHttpResponse> response = WeHttpTask::Execute(request, std::move(settings));
    // An error page such as a 404 is a completed transfer for libcurl, so the status is checked
    // too; just 200 counts.
    const bool complete = response && response->result == CURLE_OK && response->status == 200;
    // The target is replaced only by a complete file; until then its old content stays untouched.
    if (complete &&
        win::MoveFileExW(request->targetPath.c_str(), targetPath.c_str(), win::MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    // Reached when the transfer or the move failed, so that no partial file remains.
    win::DeleteFileW(request->targetPath.c_str());
    return false;
}
