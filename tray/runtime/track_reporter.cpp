/*
 * Turns a usage event into an encoded form body and hands it to the manager to be posted. Device
 * facts are read once in the constructor, but the hub's values are read anew for each event, so a
 * changed user or configuration shows in the next one. Track reports an early failure through
 * `done` on the calling thread; once the request is queued, the request's callback takes over that
 * duty.
 */
#include "tray/runtime/track_reporter.h"

#include <json/json.h>

#include <memory>

#include "common/text.h"
#include "platform/win/clock.h"
#include "platform/win/profile.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/paths.h"
#include "tray/runtime/request_info.h"
#include "tray/runtime/system_facts.h"

namespace {

// A missing file or key yields the empty default, and BuildEventBody then leaves the property out.
// The buffer holds 255 characters and a terminator, so a longer value is cut.
std::string ReadInstallChannel() {
    const std::wstring file = GetCommonDataFilePath(L"channel_reffer.ini");
    wchar_t buffer[256] = {};
    win::GetPrivateProfileStringW(L"system", L"channel_reffer", L"", buffer, 256, file.c_str());
    return WideToUtf8(buffer);
}

}  // namespace

QZTrackReporter::QZTrackReporter(QZDataCenter* hub)
    : hub(hub), macText(GetMacText()), ipText(GetIpText()), channel(ReadInstallChannel()) {
    GetOsVersionText(osName, osVersion);
    int width = 0;
    int height = 0;
    GetScreenSize(width, height);
    screenWidth = width;
    screenHeight = height;
}

bool QZTrackReporter::BuildEventBody(const std::string& event,
                                     const std::map<std::string, std::string>& properties,
                                     std::string& body) const {
    if (!hub) return false;
    const std::string org = WideToUtf8(hub->GetOrgCode());
    const std::string appVersion = hub->GetAppVersion();

    Json::Value p(Json::objectValue);
    p["harddisksn"] = hub->GetDeviceId();
    p["$is_login_id"] = true;
    p["$app_version"] = appVersion;
    p["appverfull"] = appVersion;
    p["$wifi"] = false;
    p["$screen_width"] = static_cast<Json::UInt>(screenWidth);
    p["$screen_height"] = static_cast<Json::UInt>(screenHeight);
    p["org"] = org;
    p["$os"] = "Windows";
    p["app"] = org;
    p["projectid"] = hub->GetConfig("stat", "projectid");
    p["sid"] = hub->GetStatSid();
    p["reffer"] = hub->GetStatReffer();
    p["bid"] = hub->GetStatBid();
    p["ip"] = ipText;
    p["$os_version"] = osVersion;
    p["$lib"] = osName;
    p["$model"] = osVersion;
    p["$lib_version"] = osVersion;
    p["$device_id"] = macText;
    if (!channel.empty()) p["channel_reffer"] = channel;
    p["uid"] = hub->GetUserName();
    p["user_type"] = hub->GetToken().empty() ? "1" : "2";
    // Merged last, so a caller's property replaces a built-in one of the same name.
    for (const auto& [name, value] : properties) {
        if (!name.empty()) p[name] = value;
    }

    Json::Value object(Json::objectValue);
    const std::string distinctId = hub->GetDistinctId();
    // Without a stored id each event gets a new GUID, so two such events carry different ids.
    object["distinct_id"] = distinctId.empty() ? MakeGuidText() : distinctId;
    object["time"] = static_cast<Json::UInt>(static_cast<uint32_t>(win::Time()));
    object["type"] = "track";
    object["event"] = event;
    object["project"] = hub->GetStatProject();
    object["time_free"] = true;
    object["properties"] = p;

    Json::StreamWriterBuilder writer;
    // Empty indentation makes the writer put everything on one line; the closing line feed is
    // added by hand below.
    writer["indentation"] = "";
    std::string base64;
    std::string encoded;
    // Base64 may contain "+", which a form decoder reads as a space, so the form encoding has to
    // come second.
    if (!Base64Encode(Json::writeString(writer, object) + "\n", base64) ||
        !FormEncode(base64.c_str(), encoded)) {
        return false;
    }
    // Assigned only on success; a failed build leaves the caller's string as it was.
    body = "data=" + encoded;
    return true;
}

bool QZTrackReporter::Track(const std::string& event, const std::map<std::string, std::string>& properties,
                            std::function<void(bool)> done) {
    // Captures `done` by reference, which works because it is only called before Track returns.
    // The request callback outlives this call and therefore copies it.
    const auto fail = [&done] {
        if (done) done(false);
        return false;
    };
    if (event.empty() || !hub) return fail();
    const std::string url = hub->GetConfig("stat", "url");
    if (url.empty()) return fail();
    std::string body;
    if (!BuildEventBody(event, properties, body)) return fail();

    auto info = std::make_shared<ParamReqInfo>();
    info->url = url;
    info->body = body;
    info->signKind = 0;
    info->contentKind = 0;
    // The request arrives as an argument; capturing `info` instead would make the request own
    // itself through its callback and never be freed.
    info->callback = [done](std::shared_ptr<ParamReqInfo> answered, const char*, unsigned) {
        if (done) done(answered->transferResult == 0 && answered->httpStatus == 200);
    };
    // From here on `done` belongs to the callback, and calling it here as well would report twice.
    if (QZBusinessManager::GetInstance().HttpPost(info, false)) return true;
    return fail();  // not queued: the callback will never run
}
