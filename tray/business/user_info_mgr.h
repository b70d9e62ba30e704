// Request type 60005: the logged-in user's identity. At start-up and after every login change
// the user's record is fetched, the head image saved under Data\File and the hub's identity
// renewed; a request is answered at once from the hub through its callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

constexpr int32_t kUserInfoRequestType = 60005;

struct QZUserInfo {
    std::wstring nickName;
    std::string userName;
    std::string token;  // secret: never logged
    std::wstring orgCode;
    std::string headImageUrl;
    std::wstring headImagePath;
    std::string roomToken;
};

// Answered through the request's callback, so it carries no request.
struct UserInfoResponse : DataCoreResponse {
    bool flag = false;
    std::shared_ptr<QZUserInfo> userInfo;
};

class QZUserInfoMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}
    void OnUserChanged() override;

    bool OnUserInfoRequest(std::shared_ptr<DataCoreRequest> request);
    // Blocks for the GET and the head image; nothing without a token.
    void FetchUserInfo();
};

// The service's answer: `success` when its code is 1; the record from "data".
void ParseUserInfoAnswer(const char* body, unsigned length, QZUserInfo& record, bool& success);
// Data\File\<user name>; "" unless the name is a plain file name, so that nothing lands outside.
std::wstring HeadImagePath(const std::string& userName);
