/*
 * Asks for the education navigation list and turns the answer into groups that each hold their
 * entries. Init binds the request id to RequestNavList, which passes ParseNavList along as the
 * reader of the answer. The code and message are read before the list, so they reach the window
 * even when the list is missing.
 */
#include "datacom/services/edu_nav.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// Initializing this constant installs the manager in its slot at static initialization.
const bool kInstalled = QZBusinessManager::InstallManager<QZEDUNavMgr>(QZBusinessManager::Slot_EDUNav);

}  // namespace

using namespace std::placeholders;

void QZEDUNavMgr::Init() {
    static constexpr QZBusinessManager::Binding<QZEDUNavMgr> kHandlers[] = {
        {REQ_EDUCATION_NAVLIST, &QZEDUNavMgr::RequestNavList}};
    QZSingleton<QZBusinessManager>::GetInstance()->BindRequestHandlers(this, kHandlers);
}

void QZEDUNavMgr::RequestNavList(QzRequest* request) {
    // Without a user nothing is sent and the window gets no answer at all, not even an empty one.
    if (!UserLoggedIn()) return;
    SendGetRequest(NewFamilyRequest(this, &QZEDUNavMgr::ParseNavList, request, "education", "navlist"));
}

void QZEDUNavMgr::ParseNavList(std::shared_ptr<QZDataComRequest>&, QZEDUNavigationListResponse& response,
                               const Json::Value& root) {
    if (!root.isObject()) return;
    // A missing code and the text "7" both read as 0, so 0 alone does not prove that the server
    // sent it.
    response.code = QZJsonParseUtils::ParseIntData(root["code"], 0);
    response.message = QZJsonParseUtils::ParseStringWData(root["message"]);
    const Json::Value& data = root["data"];
    if (!data.isArray()) return;
    for (const Json::Value& element : data) {
        QZEDUNavigationGroup group;
        group.code = QZJsonParseUtils::ParseStringWData(JsonMember(element, "code"));
        group.groupName = QZJsonParseUtils::ParseStringWData(JsonMember(element, "groupName"));
        const Json::Value& entries = JsonMember(element, "groupLists");
        // A group whose "groupLists" is missing or not an array is kept, with no entries.
        if (entries.isArray()) {
            for (const Json::Value& entry : entries) {
                QZEDUNavigationItem item;
                item.code = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "code"));
                item.name = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "name"));
                item.url = QZJsonParseUtils::ParseStringWData(JsonMember(entry, "url"));
                group.items.push_back(std::move(item));
            }
        }
        // Moved only once its entries are complete, since the move gives up the group's contents.
        response.data.push_back(std::move(group));
    }
}
