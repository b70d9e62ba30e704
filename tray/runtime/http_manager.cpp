/*
 * Turns a request description into an HTTP transfer and reports the outcome through that
 * description. Get and Post resolve the URL, build the request, add signature headers and hand
 * over to Finish, which runs the transfer through Perform, records result and status and then
 * calls back, all before they return. Download shares the URL lookup and proxy settings but passes
 * on neither headers nor a callback. Identity, secrets, URLs and proxy come from the hub at each
 * call, so a reload takes effect with the next request. Signing can reorder the description's
 * parameters, which makes the order of steps in Get and Post matter.
 */
#include "tray/runtime/http_manager.h"

#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <exception>

#include "common/text.h"
#include "platform/win/clock.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_transport.h"
#include "tray/runtime/md5.h"
#include "tray/runtime/request_info.h"

namespace {

constexpr char kAppCode[] = "com.tkwo.corvax";
constexpr char kJson[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";

std::string Digest(const std::string& input) {
    Md5 md5;
    md5.Update(input.data(), static_cast<unsigned>(input.size()));
    return md5.HexDigest();
}

// Seconds of the platform clock, as milliseconds.
int64_t SignTimestamp() {
    return win::Time() * 1000;
}

// The whole text must be one JSON value: "123abc" stays a string instead of becoming 123.
bool ParseWholeValue(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["allowComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The parser can throw, for instance on values nested too deeply; such a text then counts as
    // no JSON and stays a string. The caller uses the value only after true, as a failed parse may
    // leave it half filled.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

Json::Value ParamObject(const QZParamList& params, bool typed) {
    Json::Value object(Json::objectValue);
    // Pairs hold the value first and the name second, here and wherever parameters or extra
    // headers are walked.
    for (const auto& [value, name] : params) {
        Json::Value parsed;
        if (typed && ParseWholeValue(value, parsed)) {
            object[name] = parsed;
        } else {
            object[name] = value;
        }
    }
    return object;
}

}  // namespace

// Only the values enter the digest, not the names. With secret "k", the pairs ("2", "b") and ("1",
// "a") and timestamp 5000, sorting puts "a" first and the digest is taken over "k125000". The
// caller's list stays sorted afterwards.
std::string MakeParamSignature(QZParamList& params, const std::string& secret, int64_t timestamp) {
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string input = secret;
    for (const auto& param : params) input += param.first;
    return Digest(input + std::to_string(timestamp));
}

std::string MakeBodySignature(const std::string& body, const std::string& secret, int64_t timestamp) {
    return Digest(secret + body + std::to_string(timestamp));
}

std::string JsonBodyCompact(const QZParamList& params) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // The pair ("1", "id") gives {"id":"1"} and a newline here, but {"id":1} in JsonBodyTyped. The
    // newline is part of the body, so a body signature covers it as well.
    return Json::writeString(builder, ParamObject(params, false)) + "\n";
}

std::string JsonBodyTyped(const QZParamList& params) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, ParamObject(params, true));
}

std::string FormBody(const QZParamList& params) {
    std::string body;
    for (const auto& [value, name] : params) {
        // After the first pair the body holds at least "=", so this test finds the separators
        // right even when a name and value are both empty.
        if (!body.empty()) body += '&';
        body += UrlEncode(name) + '=' + UrlEncode(value);
    }
    return body;
}

// Inside the initialisers the bracketed names mean the parameters, not the members. The hub has to
// outlive this object.
QZHttpManager::QZHttpManager(QZDataCenter* dataCenter, std::wstring downloadFolder)
    : dataCenter(dataCenter), downloadFolder(std::move(downloadFolder)) {}

std::string QZHttpManager::Config(const std::string& section, const std::string& key) const {
    return dataCenter ? dataCenter->GetConfig(section, key) : std::string();
}

std::string QZHttpManager::HubText(std::string (QZDataCenter::*getter)() const) const {
    // Without a hub each identity text is empty, and AddHeader then leaves the header out.
    return dataCenter ? (dataCenter->*getter)() : std::string();
}

void QZHttpManager::ResolveUrl(ParamReqInfo& info) const {
    // A URL given in the description wins over the configured one. The result is written back, so
    // a description used again keeps its first URL.
    if (info.url.empty()) info.url = Config(info.section, info.key);
}

void QZHttpManager::AddHeader(const char* name, const std::string& value,
                              const std::shared_ptr<WeHttpRequest>& request) {
    if (!name || value.empty() || !request) return;
    request->AppendHeader(name, value);
}

void QZHttpManager::AddSignatureSet(const std::shared_ptr<WeHttpRequest>& request,
                                    const std::string& signature, int64_t timestamp, bool withUser) {
    AddHeader("appcode", kAppCode, request);
    AddHeader("token", HubText(&QZDataCenter::GetToken), request);
    AddHeader("serverId", HubText(&QZDataCenter::GetServerId), request);
    // The user name and channel are sent beside the signature but are not part of what it digests.
    if (withUser) {
        AddHeader("username", HubText(&QZDataCenter::GetUserName), request);
        AddHeader("channel", "pc", request);
    }
    AddHeader("timestamp", std::to_string(timestamp), request);
    AddHeader("signature", signature, request);
}

void QZHttpManager::AddParamSignatureSet(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request,
                                         const char* secretKey, bool withUser) {
    // Read once, because the digest and the "timestamp" header must carry the same number; a
    // second reading could fall into the next second and the signature would no longer match.
    const int64_t timestamp = SignTimestamp();
    AddSignatureSet(request, MakeParamSignature(info.params, Config("urldata", secretKey), timestamp),
                    timestamp, withUser);
}

void QZHttpManager::AddSignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    AddParamSignatureSet(info, request, "sign", false);
}

void QZHttpManager::AddSignV1Headers(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    AddParamSignatureSet(info, request, "signv1", false);
}

// Signs the body as it stands in the description, so the body must be complete before this call.
void QZHttpManager::AddBodySignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    const int64_t timestamp = SignTimestamp();
    AddSignatureSet(request, MakeBodySignature(info.body, Config("urldata", "signv1"), timestamp), timestamp,
                    false);
}

void QZHttpManager::AddUserSignHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    AddParamSignatureSet(info, request, "sign", true);
}

void QZHttpManager::AddContentMd5Headers(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    AddHeader("charset", "UTF-8", request);
    // The value is the description's requestKey as supplied; no digest of the body is worked out
    // here.
    AddHeader("Content-Md5", info.requestKey, request);
}

void QZHttpManager::AddCommonHeaders(const std::shared_ptr<WeHttpRequest>& request) {
    AddHeader("clientType", HubText(&QZDataCenter::GetClientType), request);
    AddHeader("appVersion", HubText(&QZDataCenter::GetAppVersion), request);
    AddHeader("softName", HubText(&QZDataCenter::GetSoftName), request);
    AddHeader("deviceid", HubText(&QZDataCenter::GetDeviceId), request);
    AddHeader("agent", HubText(&QZDataCenter::GetOsName), request);
    AddHeader("device", HubText(&QZDataCenter::GetComputerName), request);
    // Needs a request that is not null: AddHeader tolerates null, this line does not.
    request->followRedirects = true;
}

// Makes a new settings object at each call, so a caller such as Download may change its copy
// without touching other transfers.
std::shared_ptr<WeHttpPublic> QZHttpManager::MakeHttpPublic() const {
    auto settings = std::make_shared<WeHttpPublic>();
    settings->timeoutSeconds = GetHttpLimits().timeoutSeconds;
    // Holding the shared pointer keeps this record alive and consistent while it is read, even if
    // the hub takes a new one.
    const std::shared_ptr<const QZProxyData> proxy = dataCenter ? dataCenter->GetProxyData() : nullptr;
    if (!proxy) return settings;
    switch (proxy->proxyType) {
        case 1:
            settings->proxyType = CURLPROXY_HTTP;
            break;
        case 2:
            settings->proxyType = CURLPROXY_SOCKS5;
            break;
        case 3:
            settings->proxyType = CURLPROXY_SOCKS4;
            break;
        default:
            // Any type outside 1 to 3 means a direct connection; host and port are then ignored.
            return settings;
    }
    settings->useProxy = true;
    settings->proxy = proxy->host + ":" + std::to_string(proxy->port);
    // A password without a user name is not passed on.
    if (!proxy->userName.empty()) settings->proxyUserPwd = proxy->userName + ":" + proxy->password;
    return settings;
}

std::shared_ptr<WeHttpResponse> QZHttpManager::Perform(std::shared_ptr<WeHttpRequest> request) {
    // Must come before Execute, which takes the request over and leaves this pointer null.
    AddCommonHeaders(request);
    return WeHttpTask::Execute(std::move(request), MakeHttpPublic());
}

void QZHttpManager::Finish(const std::shared_ptr<ParamReqInfo>& info,
                           std::shared_ptr<WeHttpRequest> request) {
    const std::shared_ptr<WeHttpResponse> response = Perform(std::move(request));
    // Result and status are stored before the callback runs, so it can read them from the
    // description. No response at all counts as CURLE_FAILED_INIT with status 0.
    info->transferResult = response ? response->result : CURLE_FAILED_INIT;
    info->httpStatus = response ? response->status : 0;
    if (!info->callback) return;
    if (response) {
        // The pointer goes into the response held by this function, so a callback that needs the
        // bytes later should copy them, going by the given length.
        info->callback(info, response->body.data(), static_cast<unsigned>(response->body.size()));
    } else {
        info->callback(info, nullptr, 0);
    }
}

void QZHttpManager::AddSignatureHeaders(ParamReqInfo& info, const std::shared_ptr<WeHttpRequest>& request) {
    switch (info.signKind) {
        case 1:
            AddSignHeaders(info, request);
            break;
        case 2:
            AddSignV1Headers(info, request);
            break;
        case 3:
            // The body is what kind 3 signs: a GET has none, so it goes unsigned.
            if (request->method == WeHttpRequest::kPost) AddBodySignHeaders(info, request);
            break;
        case 4:
            AddUserSignHeaders(info, request);
            break;
        case 6:
            AddContentMd5Headers(info, request);
            break;
        default:
            break;
    }
}

bool QZHttpManager::Get(std::shared_ptr<ParamReqInfo> info) {
    if (!info) return false;
    ResolveUrl(*info);
    auto request = WeHttpRequest::Create(info->url, WeHttpRequest::kGet);
    AddHeader("Content-Type", info->contentKind == 2 ? kForm : kJson, request);
    // Comes before the parameters are added to the URL: kinds 1, 2 and 4 sort them, so the query
    // then carries them in the order in which they were signed. For other kinds the caller's order
    // stays.
    AddSignatureHeaders(*info, request);
    for (const auto& [value, name] : info->headers) AddHeader(name.c_str(), value, request);
    for (const auto& [value, name] : info->params)
        request->AddParam(name.c_str(), value.c_str(), info->encodeFlag);
    Finish(info, std::move(request));
    return true;
}

// The body is built, copied into the request and then signed. Kind 3 needs that order, since it
// digests the finished body. Kinds 1, 2 and 4 sort the parameters only afterwards, so a form body
// keeps the caller's order while the signature uses the sorted one.
bool QZHttpManager::Post(std::shared_ptr<ParamReqInfo> info) {
    if (!info) return false;
    ResolveUrl(*info);
    auto request = WeHttpRequest::Create(info->url, WeHttpRequest::kPost);
    switch (info->contentKind) {
        case 0:
            // A body already present is sent as it is. Because the built body stays in the
            // description, using it again with changed parameters needs the body cleared first.
            if (info->body.empty()) info->body = JsonBodyCompact(info->params);
            AddHeader("Content-Type", kJson, request);
            break;
        case 1:
            if (info->body.empty()) info->body = JsonBodyTyped(info->params);
            break;
        case 2:
            if (info->body.empty()) info->body = FormBody(info->params);
            AddHeader("Content-Type", kForm, request);
            break;
        default:
            break;
    }
    request->body = info->body;
    AddSignatureHeaders(*info, request);
    Finish(info, std::move(request));
    return true;
}

bool QZHttpManager::Download(std::shared_ptr<ParamReqInfo> info) {
    // An empty body means there is no target path, so this returns before any URL lookup or
    // transfer.
    if (!info || info->body.empty()) return false;
    ResolveUrl(*info);
    std::shared_ptr<WeHttpPublic> settings = MakeHttpPublic();
    settings->timeoutSeconds = 0;  // files may be large: only the stall limit applies
    // Finish is not involved, so the description's transferResult and httpStatus keep their
    // earlier values; the return value is the one report of success.
    return WeHttpDownload(info->url, Utf8ToWide(info->body), std::move(settings));
}
