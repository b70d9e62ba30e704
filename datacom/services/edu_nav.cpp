#include "datacom/services/edu_nav.h"

#include <functional>

#include "datacom/services/service_request.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager(QZBusinessManager::Slot_EDUNav, new QZEDUNavMgr);

}  // namespace

using namespace std::placeholders;

void QZEDUNavMgr::Init() {
    QZSingleton<QZBusinessManager>::GetInstance()->RegisterRequestHandler(
        REQ_EDUCATION_NAVLIST, std::bind(&QZEDUNavMgr::RequestNavList, this, _1));
}

void QZEDUNavMgr::RequestNavList(QzRequest* request) {
    if (!UserLoggedIn()) return;
    SendGetRequest(NewServiceRequest(this, &QZEDUNavMgr::ParseNavList, request, "education", "navlist"));
}

void QZEDUNavMgr::ParseNavList(std::shared_ptr<QZDataComRequest>&, QZEDUNavigationListResponse& response,
                               const Json::Value& root) {
    if (!root.isObject()) return;
    response.code = QZJsonParseUtils::ParseIntData(root["code"], 0);
    response.message = QZJsonParseUtils::ParseStringWData(root["message"]);
    const Json::Value& data = root["data"];
    if (!data.isArray()) return;
    for (const Json::Value& element : data) {
        QZEDUNavigationGroup group;
        group.code = QZJsonParseUtils::ParseStringWData(JsonMember(element, "code"));
        group.groupName = QZJsonParseUtils::ParseStringWData(JsonMember(element, "groupName"));
        const Json::Value& entries = JsonMember(element, "groupLists");
        if (entries.isArray()) {
            for (const Json::Value& entry : entries) {
                QZEDUNavigationItem item;
                item.code = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "code"));
                item.name = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "name"));
                item.url = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "url"));
                group.items.push_back(std::move(item));
            }
        }
        response.data.push_back(std::move(group));
    }
}
