/*
 * Turns pushed case-stock messages into records for the subscriber and keeps recent ones for
 * replay. A request enters at OnInfomationRequest, which may first post the cached records, and
 * goes on to Subscribe, which updates the remembered list and hands it to the manager's push
 * channel. Pushes return through the callback made in MakePushRequest to OnPush, where a Lua
 * script converts the message text, ParseCaseStockInfo reads the script's JSON and AddToCache
 * stores the record. The list and the cache have a lock each. Init has to load the script table
 * before a push can be converted.
 */
#include "tray/business/infomation_mgr.h"

#include <algorithm>
#include <cwchar>
#include <functional>

#include "platform/win/clock.h"
#include "tray/business/lua_script_runner.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

constexpr char kCaseStockMsgType[] = "3001";
constexpr char kPromoteScriptName[] = "lypromote";
constexpr size_t kIdTextLimit = 200;
constexpr uint8_t kUnknownMarket = 255;

std::wstring LocalHourMinute() {
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    wchar_t text[16];
    // The size argument counts wide characters, not bytes, hence the division. Five past nine
    // gives 09:05.
    std::swprintf(text, sizeof text / sizeof text[0], L"%02d:%02d", now.wHour, now.wMinute);
    return text;
}

// Between the first 【 and the first 】 when the closing mark stands at least two places after.
std::wstring TagOfTitle(const std::wstring& title) {
    const size_t open = title.find(L'\u3010');
    const size_t close = title.find(L'\u3011');
    // For 【A】 the marks are at 0 and 2, which yields A; for 【】 they are at 0 and 1, which is too
    // close and yields nothing. A closing mark ahead of the opening one fails the same test.
    if (open == std::wstring::npos || close == std::wstring::npos || close < open + 2) return std::wstring();
    return title.substr(open + 1, close - open - 1);
}

// Reads the length from the high bits of the lead byte alone: 0xE3 masked with 0xF0 is 0xE0, so
// three bytes. The following bytes are not checked, and IdText cuts the length to what is left of
// the title.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray byte counts alone
}

// The course, "|" and as much of the title's UTF-8 as fits in the limit, whole characters only.
std::string IdText(const std::string& course, const std::string& title) {
    std::string id = course + "|";
    for (size_t i = 0; i < title.size();) {
        const size_t n = std::min(Utf8SequenceLength(static_cast<unsigned char>(title[i])), title.size() - i);
        // The limit is in bytes and includes the course and the bar. With a two-byte course, 3
        // bytes are taken, so 65 three-byte characters reach 198 and the next would make 201. A
        // course that is itself over the limit is kept whole and gets no title.
        if (id.size() + n > kIdTextLimit) break;
        id.append(title, i, n);
        i += n;
    }
    return id;
}

std::wstring FirstNonEmpty(std::initializer_list<std::wstring> texts) {
    for (const std::wstring& text : texts) {
        if (!text.empty()) return text;
    }
    return std::wstring();
}

}  // namespace

// Reads the script's JSON into the record. Text that is not an object with isCaseStock equal to 1
// returns false before kind or record is touched.
bool ParseCaseStockInfo(const std::string& text, int& kind, CaseStockInfo& record, const QZDataCenter* hub) {
    Json::Value root;
    if (!JsonParseText(text, root) || !root.isObject() || JsonGetInt(root["isCaseStock"], 0) != 1)
        return false;
    kind = 3;
    const std::wstring title = JsonGetWString(root["title"]);
    record.heading =
        FirstNonEmpty({JsonGetWString(root["stockinfo"]), JsonGetWString(root["show_title"]), title});
    record.title = title;
    record.brief = FirstNonEmpty({JsonGetWString(root["briefdesc"]), JsonGetWString(root["show_content"])});
    const std::wstring audited = MsTimeToHourMinute(JsonGetString(root["auditTime"]));
    // Without a usable audit time the record keeps the time its caller put there, which is the
    // local arrival time in ParsePushMessage.
    if (!audited.empty()) record.timeText = audited;
    record.tag = JsonGetWString(root["tag"]);
    if (record.tag.empty()) record.tag = TagOfTitle(title);
    record.clickUrl = JsonGetString(root["click_url"]);
    int32_t market = kUnknownMarket;
    // A failed lookup sets the value again, so whatever the call may have left in market is not
    // used.
    if (hub == nullptr || !hub->LookupMarket(JsonGetString(root["stockMarket"]), market))
        market = kUnknownMarket;
    record.stock = StockID(static_cast<uint8_t>(market), JsonGetString(root["stockCode"]).c_str());
    record.idText = IdText(JsonGetString(root["course"]), JsonGetString(root["title"]));
    return true;
}

void QZInfomationMgr::Init() {
    QZBusinessManager::GetInstance().RegisterRequestHandler(
        kInfomationRequestType,
        std::bind(&QZInfomationMgr::OnInfomationRequest, this, std::placeholders::_1));
    scriptTable_ = std::make_unique<PromoteScriptTable>(L"Config//promotescript.xml");
    // A null table stands for a failed load; ParsePushMessage tests for it and then converts
    // nothing.
    if (!scriptTable_->Load()) scriptTable_.reset();
}

void QZInfomationMgr::UnInit() {
    scriptTable_.reset();
}

std::shared_ptr<ParamReqInfo> QZInfomationMgr::MakePushRequest(std::shared_ptr<InfomationRequest> request) {
    auto info = std::make_shared<ParamReqInfo>();
    QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter();
    if (hub != nullptr) info->requestNo = hub->NextRequestNo();
    info->mode = request->mode;
    info->request = request;
    info->key = kCaseStockMsgType;
    info->MakeRequestKey(kCaseStockMsgType);
    // The callback holds this object by plain pointer, so the object must outlive any push
    // delivered to it. It holds the request by shared pointer, which lets each answer name its
    // subscriber.
    info->jsonCallback = [this, request](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> frame) {
        OnPush(request, frame);
    };
    return info;
}

void QZInfomationMgr::OnPush(const std::shared_ptr<InfomationRequest>& request,
                             const std::shared_ptr<Json::Value>& frame) {
    auto response = std::make_shared<InfomationResponse>();
    response->request = request;
    // A missing frame becomes a null value, which the parser refuses. The parser's result is not
    // consulted, so a response goes out for every push.
    ParsePushMessage(frame ? *frame : Json::Value(), *response);
    BusinessPostResponse(response);
}

bool QZInfomationMgr::OnInfomationRequest(std::shared_ptr<DataCoreRequest> base) {
    auto request = std::dynamic_pointer_cast<InfomationRequest>(base);
    if (!request) return false;
    std::shared_ptr<ParamReqInfo> info = MakePushRequest(request);
    if (request->topic.empty()) return false;
    // Mode 1 on this topic gets the cached records first, marked as a replay, before the new
    // subscription can bring live ones.
    if (request->topic == kCaseStockTopic && request->mode == 1) {
        std::vector<CaseStockInfo> cached = CachedRecords();
        if (!cached.empty()) {
            auto replay = std::make_shared<InfomationResponse>();
            replay->request = request;
            replay->records = std::move(cached);
            replay->replay = true;
            BusinessPostResponse(replay);
        }
    }
    return Subscribe(request, info);
}

bool QZInfomationMgr::Subscribe(std::shared_ptr<InfomationRequest> request,
                                std::shared_ptr<ParamReqInfo> info) {
    // The list is updated before the topic is looked up, so a request refused for lack of
    // configuration is still remembered and tried again by OnStationStateChanged.
    UpdateSubscriptionList(request);
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    QZDataCenter* hub = manager.GetDataCenter();
    // Every subscription goes to the configured topic; the request's own only keys the list.
    info->body = hub != nullptr ? hub->GetConfig("pushcore", "usercase") : std::string();
    if (info->body.empty()) return false;
    manager.PushSubscribe(info);
    return true;
}

// An entry is identified by topic, workspace and subscriber together. Mode 3 removes it; any other
// mode replaces the stored request or appends a new one, so repeating a subscription does not add
// a second entry.
void QZInfomationMgr::UpdateSubscriptionList(std::shared_ptr<InfomationRequest> request) {
    if (request->topic.empty()) return;
    std::lock_guard<std::mutex> g(listLock_);
    const auto same =
        std::find_if(subscriptionList_.begin(), subscriptionList_.end(), [&](const auto& entry) {
            return entry->topic == request->topic && entry->workspaceId == request->workspaceId &&
                   entry->subscriberKey == request->subscriberKey;
        });
    if (same != subscriptionList_.end()) {
        if (request->mode == 3) {
            subscriptionList_.erase(same);
        } else {
            *same = request;
        }
    } else if (request->mode != 3) {
        subscriptionList_.push_back(request);
    }
}

void QZInfomationMgr::OnStationStateChanged(bool running) {
    if (running) return;  // the manager stops the push channel itself
    // Iterates over a copy, because each Resubscribe changes the list and takes its lock.
    for (const auto& remembered : Subscriptions()) Resubscribe(remembered);
}

bool QZInfomationMgr::Resubscribe(std::shared_ptr<InfomationRequest> remembered) {
    // The copy keeps the sender's request unchanged while the mode is forced to 1. Its three
    // identifying fields are equal, so it takes the old entry's place. Going straight to Subscribe
    // also avoids replaying the cache.
    auto renewed = std::make_shared<InfomationRequest>(*remembered);
    renewed->mode = 1;
    return Subscribe(renewed, MakePushRequest(renewed));
}

bool QZInfomationMgr::ParsePushMessage(const Json::Value& frame, InfomationResponse& response) {
    Json::Value message;
    if (!frame.isObject() || !JsonToObject(frame["message"], message)) return false;
    // The record exists before the script runs, so when a later step fails the response still
    // carries it with its kind, state and local time.
    response.records.assign(1, CaseStockInfo());
    CaseStockInfo& record = response.records.front();
    record.kind = JsonGetString(frame["sendType"]) == "wc_stock_case_push" ? 3 : 0;
    record.state = 1;
    record.timeText = LocalHourMinute();

    const std::string text = JsonGetString(frame["message"]);
    std::string script;
    if (!scriptTable_ || text.empty() || !scriptTable_->IsLoaded() ||
        !scriptTable_->FindScript(kPromoteScriptName, script)) {
        return false;
    }
    std::string result;
    {
        LuaScriptRunner runner;
        std::string error;  // not shown: the message then simply yields no record
        if (!runner.RegisterCjson() || !runner.Run(script, text, result, error)) return false;
    }
    int kind = 0;
    if (!ParseCaseStockInfo(result, kind, record, QZBusinessManager::GetInstance().GetDataCenter()))
        return false;
    // The send type decides first. When it left 0, the kind comes from ParseCaseStockInfo, which
    // sets 3 on success.
    if (record.kind == 0) record.kind = kind;
    AddToCache(response.records);
    return true;
}

void QZInfomationMgr::AddToCache(const std::vector<CaseStockInfo>& records) {
    if (records.empty()) return;
    std::lock_guard<std::mutex> g(cacheLock_);
    for (const CaseStockInfo& record : records) {
        // Records with the same course and title text count as one, and the earlier copy stays. An
        // empty id is never treated as a repeat.
        const bool repeated = !record.idText.empty() &&
                              std::any_of(cache_.begin(), cache_.end(), [&](const CaseStockInfo& cached) {
                                  return cached.idText == record.idText;
                              });
        if (!repeated) cache_.push_back(record);
    }
    if (cache_.size() > kCacheSize)
        cache_.erase(cache_.begin(), cache_.end() - static_cast<std::ptrdiff_t>(kCacheSize));
}

std::vector<CaseStockInfo> QZInfomationMgr::CachedRecords() {
    std::lock_guard<std::mutex> g(cacheLock_);
    return cache_;
}

std::vector<std::shared_ptr<InfomationRequest>> QZInfomationMgr::Subscriptions() {
    std::lock_guard<std::mutex> g(listLock_);
    return subscriptionList_;
}
