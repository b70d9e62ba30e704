/*
 * Performs one HTTP request with a fresh libcurl handle and returns the curl code, the status, the
 * headers and the body. Both response parts are collected by the same callback into strings of the
 * result, and nothing is kept between calls but the one-time library setup.
 */
#include "testing/curl_fetch.h"

#include <curl/curl.h>

#include <mutex>

namespace testing_support {
namespace {

size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // curl takes any number other than the one it passed in as a failure and aborts the transfer.
    return size * count;
}

}  // namespace

FetchResult Fetch(const std::string& url, const FetchOptions& o) {
    static std::once_flag init;
    // The global setup must not run twice at once when tests fetch from several threads.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    FetchResult r;
    CURL* curl = curl_easy_init();
    // The result keeps its initial -1, which no curl code uses.
    if (!curl) return r;
    curl_slist* headers = nullptr;
    for (const auto& h : o.headers) headers = curl_slist_append(headers, h.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, o.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
    if (o.method == "POST") {
        // curl keeps only the pointer, so `o.body` has to live until the transfer is done. The
        // explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, o.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(o.body.size()));
    } else if (o.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, o.method.c_str());
    }
    if (!o.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str());
    // Set even when empty: an empty string turns off proxies named in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, o.proxy.c_str());
    if (!o.proxyUserPwd.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, o.proxyUserPwd.c_str());
    if (o.tunnel) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);

    r.result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    // The list is only referenced by the handle, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

}  // namespace testing_support
