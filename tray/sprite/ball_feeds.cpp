/*
 * Turns the ball's subscriptions into non-synchronous requests and supplies message ids and date
 * numbers. The quote feed counts the holders of each stock code, so a request goes out just for a
 * code's first holder and after its last; a keyed feed holds one key and cancels it before taking
 * another. Requests are stamped with workspace and subscriber key by Route, then leave through
 * SendBallRequest, where an installed sink stands in for the business manager. A feed without a
 * workspace refuses to subscribe, so SetWorkspace must come first.
 */
#include "tray/sprite/ball_feeds.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "common/stock_id.h"
#include "platform/win/clock.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/runtime/business_manager.h"
#include "tray/sprite/ball_carousel.h"

namespace {

void Route(DataCoreRequest& request, const VeskUICore::CWorkspace* workspace, int32_t key, int mode) {
    request.workspaceId = workspace->GetId();
    request.workspaceValue = workspace->GetSkinGeneration();
    request.subscriberKey = static_cast<int64_t>(key);
    request.mode = mode;
}

// One counter per message kind: the same number can occur in all three, so an id identifies a
// message only together with its kind.
uint64_t g_abnormalIds = 0, g_caseIds = 0, g_liveIds = 0;

// Built on first use, so a sink can be installed even while another file's statics are being
// initialised.
BallRequestSink& Sink() {
    static BallRequestSink sink;
    return sink;
}

}  // namespace

void SetBallRequestSink(BallRequestSink sink) {
    Sink() = std::move(sink);
}

bool SendBallRequest(std::shared_ptr<DataCoreRequest> request, bool sync) {
    if (const BallRequestSink& sink = Sink()) return sink(std::move(request), sync);
    return QZBusinessManager::GetInstance().DoRequest(std::move(request), sync);
}

uint64_t NextAbnormalMessageId() {
    return ++g_abnormalIds;
}
uint64_t NextCaseMessageId() {
    return ++g_caseIds;
}
uint64_t NextLiveMessageId() {
    return ++g_liveIds;
}

// ---- quotes

bool BallQuoteFeed::Subscribe(int32_t key) {
    if (!m_workspace) return false;
    std::vector<std::string> codes;
    SplitStockList(kBallQuoteList, codes);
    if (codes.empty()) return false;
    std::string fresh;
    for (const std::string& code : codes) {
        // If keys 5 and 6 subscribe in turn, key 5 takes each count from 0 to 1 and asks for the
        // six codes; key 6 takes them to 2 and sends nothing.
        if (m_counts[code]++ == 0) fresh += (fresh.empty() ? "" : ",") + code;
    }
    m_lists[key] = kBallQuoteList;
    if (!fresh.empty()) SendRequest(key, true, fresh);
    return true;
}

bool BallQuoteFeed::Unsubscribe(int32_t key) {
    auto list = m_lists.find(key);
    if (list == m_lists.end()) return false;
    std::vector<std::string> codes;
    SplitStockList(list->second.c_str(), codes);
    std::string gone;
    for (const std::string& code : codes) {
        auto count = m_counts.find(code);
        if (count == m_counts.end()) continue;
        // With two holders, the first cancel takes the count from 2 to 1 and the code stays; the
        // second reaches 0, erases the entry and puts the code on the cancel list.
        if (--count->second <= 0) {
            m_counts.erase(count);
            gone += (gone.empty() ? "" : ",") + code;
        }
    }
    m_lists.erase(list);
    if (!gone.empty()) SendRequest(key, false, gone);
    return true;
}

void BallQuoteFeed::SendRequest(int32_t key, bool subscribe, const std::string& list) {
    if (!m_workspace || list.empty()) return;
    auto request = std::make_shared<QuoteBriefRequest>();
    request->type = QZQuotePriceMgr::kRequestType;
    // Codes are counted across keys, so the key that cancels a code need not be the one that asked
    // for it. A non-zero m_requestKey puts both under one key and must not change while codes are
    // held.
    Route(*request, m_workspace, m_requestKey ? m_requestKey : key, subscribe ? 1 : 3);
    std::vector<std::string> pieces;
    SplitStockList(list.c_str(), pieces);
    for (const std::string& piece : pieces) {
        const size_t colon = piece.find(':');
        // "1:000001" has its colon at 1 and gives market 1, code "000001". A piece without a
        // colon, or with nothing after it, is skipped.
        if (colon == std::string::npos || colon + 1 >= piece.size()) continue;
        const int market = std::atoi(piece.substr(0, colon).c_str());
        request->stocks.emplace_back(static_cast<uint8_t>(market), piece.c_str() + colon + 1);
    }
    if (request->stocks.empty()) return;
    SendBallRequest(request, false);
}

// ---- abnormal movements and case stocks

bool BallKeyedFeed::Subscribe(int32_t key) {
    if (!m_workspace || key == 0) return false;
    // Repeating the current key succeeds without a second request, so a caller may subscribe again
    // at each start.
    if (m_key == key) return true;
    if (m_key != 0) SendRequest(m_key, 3);
    m_key = key;
    SendRequest(key, 1);
    return true;
}

bool BallKeyedFeed::Unsubscribe(int32_t key) {
    if (m_key == 0 || m_key != key) return false;
    m_key = 0;
    SendRequest(key, 3);
    return true;
}

void BallAbnormalFeed::SendRequest(int32_t key, int mode) {
    if (!m_workspace || key == 0) return;
    auto request = std::make_shared<StockABRequest>();
    request->type = QZStockAbnormalMgr::kRequestType;
    Route(*request, m_workspace, key, mode);
    request->startIndex = 0;
    request->count = 1;
    SendBallRequest(request, false);
}

void BallCaseFeed::SendRequest(int32_t key, int mode) {
    if (!m_workspace || key == 0) return;
    auto request = std::make_shared<InfomationRequest>();
    request->type = kInfomationRequestType;
    Route(*request, m_workspace, key, mode);
    request->topic = kCaseStockTopic;
    SendBallRequest(request, false);
}

// ---- dates

int32_t TodayAsNumber() {
    std::tm tm{};
    if (!win::LocalTime(win::Time(), &tm)) return 0;
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give 20240305.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

int64_t LiveStartTime(const std::string& date, const std::wstring& time) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return 0;
    int hour = 0, minute = 0, second = 0;
    // The seconds are optional: "20:30" fills two fields and leaves second at 0.
    if (std::swscanf(time.c_str(), L"%d:%d:%d", &hour, &minute, &second) < 2) return 0;
    // mktime would carry an hour of 25 over into the next day, so the ranges are checked before it
    // is called.
    if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out daylight saving for that date; the 0 left by the initialisation would
    // assert standard time.
    tm.tm_isdst = -1;
    const time_t start = std::mktime(&tm);
    return start > 0 ? static_cast<int64_t>(start) : 0;
}
