/*
 * Requests the VIP level card, the unread count and the unread marker, and reads their answers.
 * Init maps the three ids to Request methods, which each post a request together with the Parse
 * method for its answer. ParsePowerMe picks a card by its level id but the rights by their
 * position in the list, both from the one level read at the start. A null info means that the
 * answer gave nothing usable, which differs from an info with default values.
 */
#include "datacom/services/gavvip.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// Run for its effect: the manager is installed in its slot during static initialization.
const bool kInstalled = QZBusinessManager::InstallManager<QZGAVVipMgr>(QZBusinessManager::Slot_GAVVip);

// Content kinds for the power-me and red-dot requests; the unread count request leaves the field
// at its default.
constexpr int32_t kPowerMeContent = 2;
constexpr int32_t kRedDotContent = 3;

}  // namespace

using namespace std::placeholders;

void QZGAVVipMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZGAVVipMgr> kHandlers[] = {
        {REQ_GAVVIP_POWERME, &QZGAVVipMgr::RequestPowerMe},
        {REQ_GAVVIP_UNREADCOUNT, &QZGAVVipMgr::RequestUnreadCount},
        {REQ_GAVVIP_REDDOT, &QZGAVVipMgr::RequestRedDot},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZGAVVipMgr::RequestPowerMe(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZGAVVipMgr::ParsePowerMe, request, "gavvip", "powerme");
    req->contentKind = kPowerMeContent;
    SendPostRequest(req);
}

void QZGAVVipMgr::RequestUnreadCount(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZGAVVipMgr::ParseUnreadCount, request, "gavvip", "unreadCount");
    // Added even when the token is empty, so "ukey" is then present with an empty value.
    req->AddParam("ukey", QZBaseData::GetUserToken());
    const std::shared_ptr<QZGAVVipUnreadCountRequest>& record = req->RequestRecord();
    // A request without a record is treated like sourceFlag 0. Another flag, such as 2, only drops
    // "source"; the flag's own value is not sent.
    if (!record || record->sourceFlag == 0) req->AddParam("source", "1");
    SendPostRequest(req);
}

void QZGAVVipMgr::RequestRedDot(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZGAVVipMgr::ParseRedDot, request, "gavvip", "redDot");
    req->contentKind = kRedDotContent;
    SendPostRequest(req);
}

// Read through const access only: an index the server chooses never grows an array. A card
// or right that is neither an object nor null, or a negative level id into a non-empty rights
// list, is a JSON error: the answer then carries no info.
void QZGAVVipMgr::ParsePowerMe(std::shared_ptr<QZDataComRequest>&, QZGAVVipPowerMeResponse& response,
                               const Json::Value& root) {
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    auto info = std::make_shared<QZGAVVipPowerMeInfo>();
    // A missing level, or one too large for an int such as 4000000000, becomes 1.
    info->levelId = QZJsonParseUtils::ParseIntData(data["my_level_id"], 1);
    const Json::Value& cards = data["cards"];
    if (cards.isArray()) {
        for (const Json::Value& card : cards) {
            // A card without "level_id" counts as level 0. The first match ends the search, so a
            // second card of the same level is ignored.
            if (QZJsonParseUtils::ParseIntData(card["level_id"], 0) != info->levelId) continue;
            info->title = QZJsonParseUtils::ParseStringWData(card["title"]);
            info->desc = QZJsonParseUtils::ParseStringWData(card["desc"]);
            const Json::Value& link = card["data"];
            // The link's "data" may be plain text; indexing that by name would be a JSON error and
            // lose the whole info, so such a card just has no link.
            if (link.isObject()) info->link = QZJsonParseUtils::ParseStringWData(link["url"]);
            break;
        }
    }
    const Json::Value& rights = data["rights"];
    // The empty test also lets a negative level pass when there are no rights, as the index below
    // is then not used.
    if (rights.isArray() && !rights.empty()) {
        // Level 2 takes the third list. An index past the end, such as 100000 in a list of one,
        // reads as null and gives no rights.
        const Json::Value& level = rights[info->levelId];
        if (level.isArray()) {
            for (const Json::Value& entry : level) {
                QZGAVVipRightItem item;
                item.name = QZJsonParseUtils::ParseStringWData(entry["name"]);
                item.icon = QZJsonParseUtils::ParseStringWData(entry["icon"]);
                item.status = QZJsonParseUtils::ParseIntData(entry["status"], 0) != 0;
                info->rights.push_back(std::move(item));
            }
        }
    }
    // Assigned last: an error thrown above leaves the response's info null instead of half filled.
    response.info = info;
}

void QZGAVVipMgr::ParseUnreadCount(std::shared_ptr<QZGAVVipUnreadCountRequest>& request,
                                   QZGAVVipUnreadCountResponse& response, const Json::Value& root) {
    // Set before the checks, so the window gets its request back even when the answer is unusable.
    response.request = request;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    // Missing and null data both end here with a null info, while an empty object goes on to a
    // count of 0.
    if (data.isNull()) return;
    auto info = std::make_shared<QZGAVVipUnreadCountInfo>();
    // The count comes bare, as in "data":7, or inside an object, as in "data":{"unreadCount":3}.
    // The text "9" reads as 0.
    info->count = QZJsonParseUtils::ParseIntData(data.isObject() ? data["unreadCount"] : data, 0);
    response.info = info;
}

void QZGAVVipMgr::ParseRedDot(std::shared_ptr<QZGAVVipRedDotRequest>& request,
                              QZGAVVipRedDotResponse& response, const Json::Value& root) {
    response.request = request;
    response.redDot = false;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    // Any number but 0 shows the marker, -1 included.
    response.redDot = QZJsonParseUtils::ParseIntData(data["totalUnreadCount"], 0) != 0;
}
