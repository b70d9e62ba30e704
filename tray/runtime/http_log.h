// What the HTTP layer tells the log, and the URL pieces it may tell: never a user, password,
// query or fragment, so that no token, signature or key in a URL reaches a log line.
#pragma once

#include <string>

struct UrlOrigin {
    bool valid = false;
    std::string scheme;  // lower case
    std::string host;
};
UrlOrigin OriginOfUrl(const std::string& url);

// "scheme://host[:port]/path"; "(unreadable URL)" when it does not parse.
std::string UrlForLog(const std::string& url);

// A transfer that did not complete (libcurl's result code and its fixed text).
void HttpLogFailure(const char* method, const std::string& url, int result, int status);
// A redirect answer that stays the result because it leaves the host or the secure scheme.
void HttpLogRefusedRedirect(const std::string& from, const std::string& to);
