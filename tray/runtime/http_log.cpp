/*
 * Reduces URLs to the pieces fit for a log line and writes the HTTP code's failure and
 * refused-redirect lines. UrlForLog builds its text up from named parts instead of cutting secrets
 * out, so a part it does not ask for cannot slip in. Both log functions pass their URLs through
 * it, and OriginOfUrl reads scheme and host with the same parser.
 */
#include "tray/runtime/http_log.h"

#include <curl/curl.h>

#include "tray/runtime/log_wrapper.h"

namespace {

constexpr int kHttpLogLevel = 5;

class ParsedUrl {
public:
    explicit ParsedUrl(const std::string& url) : handle_(curl_url()) {
        ok_ = handle_ && curl_url_set(handle_, CURLUPART_URL, url.c_str(),
                                      CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    ~ParsedUrl() { curl_url_cleanup(handle_); }
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    bool ok() const { return ok_; }
    std::string Part(CURLUPart part) const {
        char* text = nullptr;
        // A part the URL lacks is an error to libcurl and comes back empty. No flag asks for
        // default ports, so a port appears just where the URL spells it out.
        if (!ok_ || curl_url_get(handle_, part, &text, 0) != CURLUE_OK || !text) return {};
        std::string out(text);
        // The text belongs to libcurl's allocator and must go back through curl_free, after the
        // copy.
        curl_free(text);
        return out;
    }

private:
    CURLU* handle_;
    bool ok_ = false;
};

}  // namespace

UrlOrigin OriginOfUrl(const std::string& url) {
    const ParsedUrl parsed(url);
    UrlOrigin origin;
    if (!parsed.ok()) return origin;
    origin.scheme = parsed.Part(CURLUPART_SCHEME);  // libcurl gives it in lower case
    origin.host = parsed.Part(CURLUPART_HOST);
    origin.valid = !origin.scheme.empty() && !origin.host.empty();
    return origin;
}

std::string UrlForLog(const std::string& url) {
    const ParsedUrl parsed(url);
    if (!parsed.ok()) return "(unreadable URL)";
    std::string text = parsed.Part(CURLUPART_SCHEME) + "://" + parsed.Part(CURLUPART_HOST);
    const std::string port = parsed.Part(CURLUPART_PORT);
    if (!port.empty()) text += ":" + port;
    return text + parsed.Part(CURLUPART_PATH);
}

void HttpLogFailure(const char* method, const std::string& url, int result, int status) {
    VESK_LOG(kHttpLogLevel, std::string(method) + " " + UrlForLog(url) +
                                " failed: " + curl_easy_strerror(static_cast<CURLcode>(result)) + " (" +
                                std::to_string(result) + "), status " + std::to_string(status));
}

void HttpLogRefusedRedirect(const std::string& from, const std::string& to) {
    VESK_LOG(kHttpLogLevel, "redirect from " + UrlForLog(from) + " to " + UrlForLog(to) +
                                " not followed: it leaves the host or the secure scheme");
}
