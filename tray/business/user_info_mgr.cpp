/*
 * Fetches the logged-in user's record with the hub's current token, saves the head image to disk
 * and writes the new name and token back to the hub. Init and OnUserChanged both lead to that
 * fetch, which hands the reply to the parser and goes on only when the parser reports success.
 * Requests never start a fetch: they are answered from what the hub holds at that moment, so a
 * renewed identity shows up in the next answer.
 */
#include "tray/business/user_info_mgr.h"

#include <functional>

#include <json/json.h>

#include "common/text.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/paths.h"
#include "tray/runtime/request_info.h"

std::wstring HeadImagePath(const std::string& userName) {
    const std::wstring name = Utf8ToWide(userName);
    return IsPlainFileName(name) ? GetUserFilePath(name) : std::wstring();
}

// A null, unparsable or non-object body leaves both outputs as they were, so the caller must start
// with success at false.
void ParseUserInfoAnswer(const char* body, unsigned length, QZUserInfo& record, bool& success) {
    if (body == nullptr) return;
    Json::Value root;
    if (!JsonParseText(std::string(body, length), root) || !root.isObject()) return;
    try {
        // Set before data is checked: code 1 without a data object is a success with an empty
        // record, while the string "1" falls back to 0 and fails.
        success = JsonGetInt(root["code"], 0) == 1;
        const Json::Value& data = root["data"];
        if (!success || !data.isObject()) return;
        record.userName = JsonGetString(data["username"]);
        record.nickName = JsonGetWString(data["nickname"]);
        record.token = JsonGetString(data["token"]);
        record.headImageUrl = JsonGetString(data["headImage"]);
        record.roomToken = JsonGetString(data["roomToken"]);
    } catch (const std::exception&) {
    }
}

void QZUserInfoMgr::Init() {
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    manager.RegisterRequestHandler(kUserInfoRequestType,
                                   std::bind(&QZUserInfoMgr::OnUserInfoRequest, this, std::placeholders::_1));
    manager.PostTask([this] { FetchUserInfo(); });
}

void QZUserInfoMgr::OnUserChanged() {
    FetchUserInfo();
}

bool QZUserInfoMgr::OnUserInfoRequest(std::shared_ptr<DataCoreRequest> request) {
    if (!request || !request->callback) return false;
    auto record = std::make_shared<QZUserInfo>();
    // Without a hub the request is still answered, with empty fields.
    if (QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter()) {
        record->nickName = hub->GetNickName();
        record->userName = hub->GetUserName();
        record->token = hub->GetToken();
        record->orgCode = hub->GetOrgCode();
    }
    record->headImagePath = HeadImagePath(record->userName);
    auto response = std::make_shared<UserInfoResponse>();
    response->userInfo = record;
    request->callback(response);
    return true;
}

void QZUserInfoMgr::FetchUserInfo() {
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    QZDataCenter* hub = manager.GetDataCenter();
    if (hub == nullptr) return;
    const std::string token = hub->GetToken();
    if (token.empty()) return;

    QZUserInfo record;
    bool success = false;
    auto info = std::make_shared<ParamReqInfo>();
    info->section = "userinfo";
    info->key = "token";
    info->signKind = 2;
    info->contentKind = 2;
    // Each pair is the value, then the name: the last one goes out as htchannel=pc.
    info->params = {{token, "token"}, {hub->GetServerId(), "serverId"}, {"pc", "htchannel"}};
    // Runs before the synchronous GET returns.
    info->callback = [&record, &success](std::shared_ptr<ParamReqInfo>, const char* body, unsigned length) {
        ParseUserInfoAnswer(body, length, record, success);
    };
    manager.HttpGet(info, true);
    // The callback refers to locals of this function, so it is dropped before they go.
    info->callback = nullptr;
    if (!success) return;

    record.headImagePath = HeadImagePath(record.userName);
    if (!record.headImagePath.empty() && !record.headImageUrl.empty()) {
        auto download = std::make_shared<ParamReqInfo>();
        download->url = record.headImageUrl;
        // For a download, body carries the target path in UTF-8.
        download->body = WideToUtf8(record.headImagePath);
        manager.HttpDownload(download, true);
    }
    // An answer without a name or token would log the user out of the tray program's view.
    if (!record.userName.empty() && !record.token.empty()) {
        hub->SetUserIdentity(record.userName, record.nickName, record.token);
    }
}
