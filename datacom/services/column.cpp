/*
 * Fetches column bars and the column menu tree, and rebuilds that tree from stored text when a
 * window asks for it synchronously. Init ties the request ids to the Request methods; each of
 * those hands its Parse method to NewFamilyRequest and then sends the request. The tree can come
 * from the network through ParseColumnDyna or from the text under kCacheKey through
 * OnColumnDynaSync. Both paths end in ParseColumnDynaNodes, so the same JSON gives the same tree
 * either way.
 */
#include "datacom/services/column.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// The constant exists for its initializer: InstallManager runs during static initialization and
// ties the manager to its slot.
const bool kInstalled = QZBusinessManager::InstallManager<QZColumnMgr>(QZBusinessManager::Slot_Column);

// Both lists write their login flag as the same lower-case text, whichever key they read.
std::wstring LoginParam(const Json::Value& flag) {
    // A missing flag counts as 1, so only an explicit value such as 0 yields "needlogin=0;".
    return L"needlogin=" + std::to_wstring(QZJsonParseUtils::ParseIntData(flag, 1)) + L";";
}

}  // namespace

using namespace std::placeholders;

void QZColumnMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    // Windows ask by this exact string. The handler binds a bare `this`, so it must not be called
    // once the manager is gone.
    registry->RegisterSyncRequest("QZColumnDynaRequest",
                                  MakeSyncHandler<QZColumnDynaRequest, QZColumnDynaResponse>(
                                      std::bind(&QZColumnMgr::OnColumnDynaSync, this, _1, _2)));
    static constexpr QZBusinessManager::Binding<QZColumnMgr> kHandlers[] = {
        {REQ_COLUMN_COLUMNINFO, &QZColumnMgr::RequestColumnInfo},
        {REQ_COLUMN_COLUMNDYNA, &QZColumnMgr::RequestColumnDyna},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZColumnMgr::RequestColumnInfo(QzRequest* request) {
    SendGetRequest(NewFamilyRequest(this, &QZColumnMgr::ParseColumnInfo, request, "column", "columnInfo"));
}

void QZColumnMgr::RequestColumnDyna(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZColumnMgr::ParseColumnDyna, request, "column", "columndyna");
    req->AddParam("version", QZBaseData::GetVersion());
    req->signKind = ReqContent_Params;
    // Must be set before sending. OnColumnDynaSync reads the same key; if the two differed, the
    // synchronous request would not find this answer.
    req->SetCache(CacheMode_InternalData, kCacheKey);
    SendPostRequest(req);
}

void QZColumnMgr::ParseColumnInfo(std::shared_ptr<QZDataComRequest>&, RspLiveStreamBarData& response,
                                  const Json::Value& root) {
    // JsonCpp raises an error when a const value that is neither object nor null is indexed by
    // name, so the type is tested first.
    if (!root.isObject()) return;
    const Json::Value& list = root["resObject"];
    // A missing "resObject" reads as null and stops here too, leaving the items empty.
    if (!list.isArray()) return;
    // An element that is not an object still adds an item with default fields, so positions match
    // the answer.
    for (const Json::Value& element : list) {
        RspLiveStreamBarItem item;
        item.relName = QZJsonParseUtils::ParseStringWData(JsonMember(element, "relName"));
        item.jumpUrl = QZJsonParseUtils::ParseStringData(JsonMember(element, "teacherIpColumnPageJumpUrl"));
        item.loginParam = LoginParam(JsonMember(element, "needlogin"));
        response.items.push_back(std::move(item));
    }
}

void QZColumnMgr::ParseColumnDyna(std::shared_ptr<QZDataComRequest>&, QZColumnDynaResponse& response,
                                  const Json::Value& root) {
    if (root.isObject()) ParseColumnDynaNodes(root["resObject"], response.menus);
}

void QZColumnMgr::ParseColumnDynaNodes(const Json::Value& value,
                                       std::vector<std::shared_ptr<QZColumnDyna>>& out, int depth) {
    // The top array is depth 1 and the array at depth 64 is the last one read. The call for depth
    // 65 returns with `out` untouched, so the deepest nodes simply have no children.
    if (!value.isArray() || depth > kMaxDepth) return;
    for (const Json::Value& element : value) {
        auto node = std::make_shared<QZColumnDyna>();
        node->menuCode = QZJsonParseUtils::ParseStringWData(JsonMember(element, "menuCode"));
        node->menuName = QZJsonParseUtils::ParseStringWData(JsonMember(element, "menuName"));
        node->pageUrl = QZJsonParseUtils::ParseStringWData(JsonMember(element, "pageUrl"));
        node->iconUrl = QZJsonParseUtils::ParseStringWData(JsonMember(element, "iconUrl"));
        node->showName = QZJsonParseUtils::ParseStringWData(JsonMember(element, "showName"));
        // Must follow both reads. With menuName "A" and an empty showName the node shows "A"; with
        // both missing it stays empty.
        if (node->showName.empty()) node->showName = node->menuName;
        // These three numbers are only passed on: nodes are not reordered by sort, and children
        // are read even when showChild is 0.
        node->sort = QZJsonParseUtils::ParseUIntData(JsonMember(element, "sort"), 0);
        node->level = QZJsonParseUtils::ParseUIntData(JsonMember(element, "level"), 0);
        node->showChild = QZJsonParseUtils::ParseUIntData(JsonMember(element, "showChild"), 0);
        node->loginParam = LoginParam(JsonMember(element, "needLogin"));
        node->primaryColor = QZJsonParseUtils::ParseStringWData(JsonMember(element, "primaryColor"));
        node->secondaryColor = QZJsonParseUtils::ParseStringWData(JsonMember(element, "secondaryColor"));
        // The children are filled in before the move below, which leaves `node` null.
        ParseColumnDynaNodes(JsonMember(element, "children"), node->children, depth + 1);
        out.push_back(std::move(node));
    }
}

bool QZColumnMgr::OnColumnDynaSync(QZColumnDynaRequest& request, QZColumnDynaResponse& response) {
    std::string text;
    CDataComFun::GetInternalData(kCacheKey, text);
    Json::Value root;
    // Without cached text root stays null, which ParseColumnDynaSync turns into false.
    if (!text.empty()) datacom_detail::ParseBody(text.data(), static_cast<unsigned>(text.size()), root);
    return ParseColumnDynaSync(request, response, root);
}

bool QZColumnMgr::ParseColumnDynaSync(QZColumnDynaRequest&, QZColumnDynaResponse& response,
                                      const Json::Value& root) {
    if (!root.isObject()) return false;
    ParseColumnDynaNodes(root["resObject"], response.menus);
    // True means that an object was cached, not that it held menus: {"code":0} gives true and an
    // empty list.
    return true;
}
