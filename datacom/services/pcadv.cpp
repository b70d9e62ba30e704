/*
 * Fetches the advert display record and the market entry lists, with two ways in. Requests bound
 * by id are sent as GETs, and their answers reach the Parse methods as parsed JSON. The call
 * registered by name blocks, and its callback parses the raw body itself. Both ways read the
 * display record with the same function but treat a missing "resObject" differently: the bound
 * request yields a default record, the blocking call fails.
 */
#include "datacom/services/pcadv.h"

#include <functional>
#include <mutex>

#include <json/reader.h>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// Initialising this constant is what installs the manager in its slot, before any request can be
// bound by Init.
const bool kInstalled = QZBusinessManager::InstallManager<QZPcAdvMgr>(QZBusinessManager::Slot_PcAdv);

// Shared by the bound and the blocking request, so a field added here reaches both.
void ReadDisplay(const Json::Value& object, QZPcAdvDisplayInfo& info) {
    info.displayFlag = QZJsonParseUtils::ParseIntData(object["displayFlag"], 0);
    info.displayUrl = QZJsonParseUtils::ParseStringWData(object["displayUrl"]);
}

// The fields advert and icon entries share.
template <class Entry>
Entry ReadEntry(const Json::Value& v) {
    // The two entry types have no common base; the template relies on equal member names, so a
    // field read here must exist in both.
    Entry entry;
    entry.id = QZJsonParseUtils::ParseIntData(v["id"], 0);
    entry.title = QZJsonParseUtils::ParseStringWData(v["title"]);
    entry.jumpType = QZJsonParseUtils::ParseIntData(v["jumpType"], 0);
    entry.jumpUrl = QZJsonParseUtils::ParseStringWData(v["jumpUrl"]);
    entry.jumpCommand = QZJsonParseUtils::ParseStringWData(v["jumpCommand"]);
    entry.sort = QZJsonParseUtils::ParseIntData(v["sort"], 0);
    return entry;
}

QZPcTopAdvIcon ReadIcon(const Json::Value& v) {
    // Starts from the shared fields and adds the four images that only icons have.
    QZPcTopAdvIcon icon = ReadEntry<QZPcTopAdvIcon>(v);
    icon.imgWhiteNormal = QZJsonParseUtils::ParseStringWData(v["imgWhiteNormal"]);
    icon.imgWhiteHover = QZJsonParseUtils::ParseStringWData(v["imgWhiteHover"]);
    icon.imgBlackNormal = QZJsonParseUtils::ParseStringWData(v["imgBlackNormal"]);
    icon.imgBlackHover = QZJsonParseUtils::ParseStringWData(v["imgBlackHover"]);
    return icon;
}

// The object entries of `list`, in answer order; other entries are skipped.
template <class Entry>
void ReadEntries(const Json::Value& list, std::vector<Entry>& out, Entry (*read)(const Json::Value&)) {
    // A list that is missing or not an array leaves `out` empty and does not fail the answer.
    if (!list.isArray()) return;
    // This is an upper bound, since entries that are not objects are dropped.
    out.reserve(list.size());
    for (const Json::Value& v : list) {
        if (v.isObject()) out.push_back(read(v));
    }
}

// What the synchronous GET's callback fills, shared with it by pointer: an answer that comes
// after the call has returned finds the call closed and writes nothing the call still reads.
struct DisplayAnswer {
    // Guards the three fields below, as the callback may run while the caller is reading them.
    std::mutex m;
    bool closed = false;
    bool success = false;
    QZPcAdvDisplayInfo info;
};

// The display record of an answer body; false unless it holds a "resObject" object.
bool ReadDisplayAnswer(const char* body, unsigned length, QZPcAdvDisplayInfo& info) {
    if (!body || length == 0) return false;
    Json::Value root;
    Json::CharReaderBuilder builder;
    // newCharReader hands over ownership of a raw pointer, so it is wrapped at once.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The end pointer bounds the parse, so the body needs no terminator. The root's type is
    // checked before the lookup because JsonCpp allows lookup by name only on an object or null.
    if (!reader->parse(body, body + length, &root, nullptr) || !root.isObject()) return false;
    const Json::Value& object = root["resObject"];
    if (!object.isObject()) return false;
    ReadDisplay(object, info);
    return true;
}

}  // namespace

using namespace std::placeholders;

void QZPcAdvMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZPcAdvMgr> kHandlers[] = {
        {REQ_PCADV_GETDISPLAY, &QZPcAdvMgr::RequestGetDisplay},
        {REQ_PCADV_TOPMARKETENTRYLIST, &QZPcAdvMgr::RequestTopMarketEntryList},
    };
    registry->BindRequestHandlers(this, kHandlers);
    // The handler holds a plain `this`, so the manager must stay alive for as long as the name can
    // be called.
    registry->RegisterSyncRequest("QZPcAdvDisplayRequest",
                                  MakeSyncHandler<QZPcAdvDisplayRequest, QZPcAdvDisplayResponse>(
                                      std::bind(&QZPcAdvMgr::GetDisplaySync, this, _1, _2)));
}

void QZPcAdvMgr::RequestGetDisplay(QzRequest* request) {
    SendGetRequest(NewFamilyRequest(this, &QZPcAdvMgr::ParseGetDisplay, request, "pcadv", "getDisplay"));
}

void QZPcAdvMgr::RequestTopMarketEntryList(QzRequest* request) {
    SendGetRequest(
        NewFamilyRequest(this, &QZPcAdvMgr::ParseTopMarketEntryList, request, "pcadv", "topMarketEntryList"));
}

void QZPcAdvMgr::ParseGetDisplay(std::shared_ptr<QZPcAdvDisplayRequest>&, QZPcAdvDisplayResponse& response,
                                 const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZPcAdvDisplayInfo>();
    const Json::Value& object = root["resObject"];
    // Without the object the info still goes out, with flag 0 and an empty address; only a root
    // that is not an object leaves it null.
    if (object.isObject()) ReadDisplay(object, *info);
    response.info = info;
}

void QZPcAdvMgr::ParseTopMarketEntryList(std::shared_ptr<QZPcTopAdvRequest>&, QZPcTopAdvResponse& response,
                                         const Json::Value& root) {
    if (!root.isObject()) return;
    const Json::Value& object = root["resObject"];
    // Stricter than the display parser: no "resObject" means no info. With the object present,
    // missing lists simply come out empty.
    if (!object.isObject()) return;
    auto info = std::make_shared<QZPcTopAdvInfo>();
    ReadEntries(object["adList"], info->adList, &ReadEntry<QZPcTopAdvItem>);
    ReadEntries(object["iconList"], info->iconList, &ReadIcon);
    response.info = info;
}

bool QZPcAdvMgr::GetDisplaySync(QZPcAdvDisplayRequest&, QZPcAdvDisplayResponse& response) {
    auto answer = std::make_shared<DisplayAnswer>();
    auto req = std::make_shared<ParamReqInfo>();
    req->url = QZSingleton<QZBusinessManager>::GetInstance()->GetUrl("pcadv", "getDisplay");
    req->signKind = ReqContent_Params;
    // The callback holds its own reference to the answer, so a late call still finds valid memory
    // after this method has returned.
    req->callback = [answer](std::shared_ptr<ReqInfo>, const char* body, unsigned length) {
        try {
            // Parsing into a local keeps the lock short and means a failed parse leaves the shared
            // answer untouched.
            QZPcAdvDisplayInfo info;
            if (!ReadDisplayAnswer(body, length, info)) return;
            std::lock_guard<std::mutex> lock(answer->m);
            // The first good answer stays; a failed one does not set the flag, so it would not
            // block a later good one.
            if (answer->closed || answer->success) return;
            answer->info = std::move(info);
            answer->success = true;
        } catch (...) {
        }
    };
    SendGetRequestSync(req);
    // Closing and reading happen under one lock: a callback has either stored its whole record
    // before this point or will see the call closed and store nothing.
    std::lock_guard<std::mutex> lock(answer->m);
    answer->closed = true;
    // Moving the record out is fine once the call is closed, since the callback no longer writes
    // to it.
    if (answer->success) response.info = std::make_shared<QZPcAdvDisplayInfo>(std::move(answer->info));
    return answer->success;
}
