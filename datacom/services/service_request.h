// What every handler of the client-service families does first: the request for the host's
// QzRequest with the family's parse member, addressed from the URL table.
#pragma once

#include <memory>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

template <class Req, class Resp, class Mgr>
std::shared_ptr<DataComRequest<Req, Resp>> NewServiceRequest(
    Mgr* manager, void (Mgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&), QzRequest* request,
    const char* group, const char* key, int kind = 0) {
    auto req = std::make_shared<DataComRequest<Req, Resp>>(
        [manager, parse](std::shared_ptr<Req>& record, Resp& response, const Json::Value& root) {
            (manager->*parse)(record, response, root);
        },
        request, kind);
    req->url = QZSingleton<QZBusinessManager>::GetInstance()->GetUrl(group, key);
    return req;
}

// Handlers of requests that only a logged-in user may send.
inline bool UserLoggedIn() {
    return !QZBaseData::GetUserID().empty();
}

// The member of an object; the null value for anything else, so that an element of the wrong
// kind reads as an element with every field at its default.
inline const Json::Value& JsonMember(const Json::Value& value, const char* key) {
    return value.isObject() ? value[key] : Json::Value::nullSingleton();
}
