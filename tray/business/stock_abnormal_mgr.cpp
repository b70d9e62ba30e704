/*
 * Keeps one subscription for the whole process and shares its pushes among the user-interface
 * subscribers. Subscribe sends or cancels it, and mode 1 marks the next push as a snapshot.
 * OnQuotePush parses the frame, filters it by the current self-selected list, drops what
 * recentItems already holds and passes the rest to PostToSubscribers. OnRequest files a subscriber
 * and replays the cached movements to it.
 */
#include "tray/business/stock_abnormal_mgr.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "tray/business/quote_texts.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

// 20240131 splits into 2024, 1 and 31 and becomes 2024-01-31; 20241301 has month 13 and gives an
// empty text.
std::wstring DateText(unsigned date) {
    const unsigned month = date / 100 % 100, day = date % 100;
    if (date < 19000101 || month < 1 || month > 12 || day < 1 || day > 31) return std::wstring();
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u", date / 10000, month, day);
    return text;
}

// 93005 splits into 9, 30 and 5 and is padded to 09:30:05. Zero counts as no time, and so does
// 240000 or more.
std::wstring TimeText(unsigned time) {
    const unsigned minutes = time / 100 % 100, seconds = time % 100;
    if (time == 0 || time >= 240000 || minutes > 59 || seconds > 59) return std::wstring();
    wchar_t text[16];
    std::swprintf(text, 16, L"%02u:%02u:%02u", time / 10000, minutes, seconds);
    return text;
}

}  // namespace

// Price, change and text are left out, so a movement sent again with a newer price still counts as
// a repeat.
bool StockABItem::operator==(const StockABItem& other) const {
    return stock == other.stock && date == other.date && time == other.time && typeName == other.typeName &&
           displayKey == other.displayKey;
}

std::string MakeAbnormalBody(const std::vector<StockID>& stocks) {
    Json::Value body(Json::objectValue);
    body["marketid"] = 12;
    body["num"] = 5;
    body["stockid"] = StockIdArray(stocks);
    body["type"] = 0;
    return Json::FastWriter().write(body);
}

StockABItem ParseStockABItem(const Json::Value& e) {
    StockABItem item;
    item.stock = ReadStock(JsonMember(e, "marketid"), JsonMember(e, "code"));
    item.date = DateText(JsonGetUInt(JsonMember(e, "date")));
    item.time = TimeText(JsonGetUInt(JsonMember(e, "time")));
    item.oldMarketCode = JsonGetString(JsonMember(e, "oldmarketcode"));
    item.name = JsonGetWString(JsonMember(e, "name"));
    item.displayColor = static_cast<int>(JsonGetUInt(JsonMember(e, "displaycolor")));
    item.price = FormatScaledNumber(JsonGetWString(JsonMember(e, "price")),
                                    ReadPriceDecimals(JsonMember(e, "precise")));
    // The number is in hundredths of a percent: -150 gives direction -1 and the text -1.50%.
    const int change = JsonGetInt(JsonMember(e, "zdf"), 0);
    item.changeDirection = static_cast<int8_t>(change > 0 ? 1 : (change < 0 ? -1 : 0));
    item.change = FormatPercentHundredths(change);
    item.refStock = ReadStock(JsonMember(e, "refmarketid"), JsonMember(e, "refcode"));
    // Signed, like the stock's own change: a falling reference shows its minus.
    item.refChange = FormatPercentHundredths(JsonGetInt(JsonMember(e, "refzdf"), 0));
    item.typeName = JsonGetWString(JsonMember(e, "typename"));
    item.displayKey = JsonGetWString(JsonMember(e, "displaykey"));
    item.text = JsonGetWString(JsonMember(e, "text"));
    item.displayRate = static_cast<int>(JsonGetUInt(JsonMember(e, "displayrate")));
    // The fallback joins two fields read above, so it has to stay behind them.
    if (item.text.empty()) item.text = item.name + item.typeName;
    return item;
}

void QZStockAbnormalMgr::Init() {
    QZBusinessManager::GetInstance().RegisterRequestHandler(
        kRequestType,
        [this](std::shared_ptr<DataCoreRequest> request) { return OnRequest(std::move(request)); });
}

void QZStockAbnormalMgr::OnUserChanged() {
    {
        // The lock is released before Subscribe is called, because Subscribe takes cacheLock
        // itself and a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> g(cacheLock);
        recentItems.reset();
        snapshotPending = true;
    }
    // The cancel goes first: both calls use the same key, so in the other order it would end the
    // new subscription.
    Subscribe(3);
    Subscribe(1);
}

void QZStockAbnormalMgr::OnEvent(int event, int) {
    if (event == QZBusinessManager::kSelfStockChangedEvent) OnUserChanged();
}

// The cache is kept until the next push arrives as a snapshot and replaces it, so a subscriber
// that comes in between still gets a replay.
void QZStockAbnormalMgr::OnQuoteConnected() {
    Subscribe(1);
}

bool QZStockAbnormalMgr::OnRequest(std::shared_ptr<DataCoreRequest> request) {
    if (!request) return false;
    // The subscriber is filed before the cache is read. In the other order a push between the two
    // steps would reach it neither as a push nor in the replay; this way it may see the same
    // movement in both.
    UpdateSubscription(request);
    if (request->mode != 1) return true;
    std::shared_ptr<StockABResponse> replay;
    {
        std::lock_guard<std::mutex> g(cacheLock);
        if (recentItems) {
            replay = std::make_shared<StockABResponse>();
            replay->request = request;
            // The items are copied under the lock because OnQuotePush changes that list in place.
            // A cache that exists but is empty still gives a replay, without items.
            replay->items = recentItems->items;
            replay->isReplay = true;
        }
    }
    if (replay) BusinessPostResponse(replay);
    return true;
}

bool QZStockAbnormalMgr::Subscribe(int mode) {
    QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter();
    if (!hub) return false;
    auto info = std::make_shared<ParamReqInfo>();
    info->requestNo = hub->NextRequestNo();
    info->mode = mode;
    info->key = kMsgType;
    // Without a request the key is the same for every subscription of this object, so each new
    // one replaces the one before in the channel.
    info->MakeRequestKey(kMsgType);
    info->jsonCallback = [this](std::shared_ptr<ParamReqInfo> answered, std::shared_ptr<Json::Value> frame) {
        OnQuotePush(std::move(answered), std::move(frame));
    };
    const std::shared_ptr<const std::vector<StockID>> list = hub->GetSelfStockList();
    // The cancel names the subscription by its key alone, so it needs no list.
    if (!list && mode != 3) return false;
    info->body = MakeAbnormalBody(list ? *list : std::vector<StockID>());
    // The mark is set before the request is handed on, since the first push runs on the channel's
    // thread and may come before this method returns.
    if (mode == 1) {
        std::lock_guard<std::mutex> g(cacheLock);
        snapshotPending = true;
    }
    BusinessQuoteRequest(info);
    return true;
}

void QZStockAbnormalMgr::OnQuotePush(std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> frame) {
    // The early returns all lie ahead of the point where snapshotPending is cleared, so an
    // unusable frame leaves the mark for the next push.
    if (!frame) return;
    const Json::Value& body = JsonMember(*frame, "Body");
    if (!body.isObject()) return;
    QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter();
    const std::shared_ptr<const std::vector<StockID>> list = hub ? hub->GetSelfStockList() : nullptr;
    if (!list) return;
    const Json::Value& data = JsonMember(body, "data");
    if (!data.isArray()) return;

    StockABResponse result;
    for (const Json::Value& element : data) {
        StockABItem item = ParseStockABItem(element);
        // The list is the one valid now, not the one sent with the subscription, so a stock
        // removed since then is dropped.
        if (std::find(list->begin(), list->end(), item.stock) == list->end()) continue;
        result.items.push_back(std::move(item));
    }

    std::vector<StockABItem> fresh;
    {
        std::lock_guard<std::mutex> g(cacheLock);
        result.isSnapshot = snapshotPending;
        snapshotPending = false;
        // A snapshot replaces the cache. With it emptied, movements announced before count as new
        // and are posted again.
        if (result.isSnapshot && recentItems) recentItems->items.clear();
        if (!recentItems) recentItems = std::make_shared<StockABResponse>();
        auto& recent = recentItems->items;
        for (StockABItem& item : result.items) {
            if (std::find(recent.begin(), recent.end(), item) != recent.end()) continue;
            if (std::find(fresh.begin(), fresh.end(), item) != fresh.end()) continue;
            // The copy into the cache comes before the move into fresh; the other way round the
            // cache would receive an emptied item.
            recent.push_back(item);
            fresh.push_back(std::move(item));
        }
        // Trimming waits until the loop is done: a push with eight new movements posts all eight,
        // and the cache keeps the last five.
        if (recent.size() > kRecentItems) recent.erase(recent.begin(), recent.end() - kRecentItems);
    }
    result.items = std::move(fresh);
    // A snapshot goes out even without items, which tells subscribers that there is nothing at
    // present; an ordinary push of mere repeats is not posted.
    if (!result.items.empty() || result.isSnapshot) PostToSubscribers(kRequestType, result);
}

void QZStockAbnormalMgr::PostToSubscribers(int type, const StockABResponse& response) {
    std::vector<std::shared_ptr<DataCoreRequest>> subscribers;
    {
        std::lock_guard<std::mutex> g(subscriptionLock);
        const auto it = subscriptions.find(type);
        if (it == subscriptions.end() || it->second.empty()) return;
        // The list is copied so that posting runs without the lock. A subscriber removed in the
        // meantime can still get this one response.
        subscribers = it->second;
    }
    for (const auto& subscriber : subscribers) {
        if (!subscriber) continue;
        // Subscribers need separate objects because the request field differs for each.
        auto posted = std::make_shared<StockABResponse>();
        posted->request = subscriber;
        posted->isSnapshot = response.isSnapshot;
        posted->items = response.items;
        posted->isReplay = response.isReplay;
        BusinessPostResponse(posted);
    }
}
