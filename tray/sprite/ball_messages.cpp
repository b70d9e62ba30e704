// The ball's answers and messages: the four business answers, the live reminders, the message
// ring on the ball's line and the carousel's timer.
#include <cstdio>
#include <cwchar>

#include "common/text.h"
#include "platform/win/clock.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/shell/track_events.h"
#include "tray/sprite/ball_wnd.h"

namespace {

constexpr size_t kMaxQuotes = 16;
constexpr size_t kMaxReminders = 32;
// Measured in BallTickNow ticks from queuing. It matters when a reminder waits behind a hidden
// ball, since its text names a number of minutes that soon stops being true.
constexpr uint64_t kLiveReminderLifeMs = 60000;

// Null when there is no payload, when the payload carries a request instead of an answer, or when
// the answer is of another type, which the dynamic cast detects. The caller has to check the
// result, and notify itself must not be null.
template <class Response>
std::shared_ptr<Response> ResponseOf(const VeskUICore::WorkspaceNotify* notify) {
    if (!notify->payload || notify->payload->carriesRequest) return nullptr;
    return std::dynamic_pointer_cast<Response>(notify->payload->response);
}

// The answer of the abnormal container's subscriptions, or null after the drop trace.
template <class Response>
std::shared_ptr<Response> PushOf(const VeskUICore::WorkspaceNotify* notify,
                                 const CBallAbnormalContainer* abnormal, const wchar_t* tag) {
    // The push feeds subscribe under the container's tag, so an answer belongs here only if its
    // key equals that tag. An answer that passes both tests but has the wrong type still comes
    // back null, without a trace.
    const bool forUs = abnormal && notify->key == abnormal->GetTag();
    const bool hasData = notify->payload && !notify->payload->carriesRequest && notify->payload->response;
    if (!forUs || !hasData) {
        BallTrace(L"[%ls] drop: ctn=%d expect=%d pAbn=%d pData=%d\n", tag, notify->key,
                  abnormal ? abnormal->GetTag() : -1, abnormal != nullptr, notify->payload != nullptr);
        return nullptr;
    }
    return ResponseOf<Response>(notify);
}

// Null means the kind is not reported: ShowNextMessage tracks an exposure only when it gets a
// name, which leaves abnormal movements out.
const char* ContentTypeOf(uint8_t kind) {
    switch (kind) {
        case kBallMessageLive:
            return "live";
        case kBallMessageCase:
            return "case_stock";
        default:
            return nullptr;
    }
}

}  // namespace

// The callback gets the ball through user and drops answers for another workspace. The request
// type picks the handler, which is needed because the abnormal, case and schedule requests share
// one subscriber key; each handler then checks the key itself.
void CBallWnd::OnBusinessNotify(const VeskUICore::WorkspaceNotify* notify, void* user) {
    auto* ball = static_cast<CBallWnd*>(user);
    if (!ball || !notify || notify->workspaceId != ball->m_workspace.GetId()) return;
    switch (notify->requestType) {
        case QZQuotePriceMgr::kRequestType:
            ball->OnQuotePush(notify);
            break;
        case QZStockAbnormalMgr::kRequestType:
            ball->OnAbnormalPush(notify);
            break;
        case kInfomationRequestType:
            ball->OnCasePush(notify);
            break;
        case kLiveScheduleRequestType:
            ball->OnLiveSchedule(notify);
            break;
        default:
            break;
    }
}

void CBallWnd::SubscribePushFeeds() {
    if (!m_pAbnormal) {
        BallTrace(L"[BallPush] subscribe skipped: abnormal container null\n");
        return;
    }
    const int32_t tag = m_pAbnormal->GetTag();
    const bool abnormal = m_abnormalFeed.Subscribe(tag);
    // The case feed is asked for only in standalone mode; otherwise the short circuit leaves it
    // untouched and the trace shows case=0.
    const bool cases = m_bStandalone && m_caseFeed.Subscribe(tag);
    BallTrace(L"[BallPush] subscribe: ctn=%d abn=%d case=%d\n", tag, abnormal, cases);
}

// A single request outside the feeds, so there is nothing to cancel later. It needs a live window
// and a non-zero tag, because OnLiveSchedule accepts the answer only under the container's current
// tag.
void CBallWnd::RequestLiveSchedule() {
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pAbnormal || m_pAbnormal->GetTag() == 0) return;
    auto request = std::make_shared<LiveScheduleRequest>();
    request->type = kLiveScheduleRequestType;
    request->mode = 2;
    request->workspaceId = m_workspace.GetId();
    request->workspaceValue = m_workspace.GetSkinGeneration();
    request->subscriberKey = static_cast<int64_t>(m_pAbnormal->GetTag());
    request->dayCount = 7;
    SendBallRequest(request, false);
}

void CBallWnd::OnQuotePush(const VeskUICore::WorkspaceNotify* notify) {
    if (!m_pPrice || notify->key != m_pPrice->GetTag()) return;
    auto response = ResponseOf<QuoteBriefResponse>(notify);
    if (!response || !response->request) return;
    const uint64_t now = BallTickNow();
    std::vector<BallQuoteEntry> quotes;
    for (const QuoteBriefInfo& item : response->items) {
        // Counts accepted quotes, not items: an item without a code uses up none of the sixteen
        // places.
        if (quotes.size() == kMaxQuotes) break;
        if (!item.stock.code[0]) continue;
        BallQuoteEntry q;
        q.workspaceId = response->request->workspaceId;
        q.workspaceValue = response->request->workspaceValue;
        q.subscriberKey = response->request->subscriberKey;
        char key[16];
        // Builds the same market:code form as kBallQuoteList, for example "1:000001".
        std::snprintf(key, sizeof key, "%u:%s", static_cast<unsigned>(item.stock.market), item.stock.code);
        q.key = key;
        const std::string name = WideToUtf8(item.name);
        // The two limits act differently: a name over 63 UTF-8 bytes is left empty, while a
        // shorter one is cut to 23 bytes.
        if (name.size() <= 63) q.name = CutUtf8(name, 23);
        q.lastPrice = std::wcstod(item.price.c_str(), nullptr);
        const double previous = std::wcstod(item.previousClose.c_str(), nullptr);
        q.change = q.lastPrice - previous;
        q.changePercent = std::wcstod(item.change.c_str(), nullptr);
        // Fills in a percentage that is missing or reads as zero: a last price of 3030 after a
        // close of 3000 gives 30 / 3000 * 100 = 1. A previous close of 0 is excluded because it
        // would be the divisor.
        if (q.changePercent == 0 && previous != 0) q.changePercent = q.change / previous * 100;
        q.tick = now;
        quotes.push_back(std::move(q));
    }
    // An answer with no usable item leaves the quotes already shown as they are.
    if (!quotes.empty()) m_pPrice->ApplyQuotes(quotes);
}

// Serves two displays. The container's row follows the first item of any answer but a snapshot,
// and is cleared by an empty one; the message ring gets only new items from answers that are not
// replays.
void CBallWnd::OnAbnormalPush(const VeskUICore::WorkspaceNotify* notify) {
    auto response = PushOf<StockABResponse>(notify, m_pAbnormal, L"BallAbn");
    if (!response || !response->request) return;
    if (response->isSnapshot) {
        BallTrace(L"[BallAbn] first snapshot skipped\n");
        return;
    }
    if (response->items.empty()) {
        m_pAbnormal->SetRow(nullptr, false);
    } else {
        const StockABItem& first = response->items.front();
        BallAbnormalRow row{first.name, first.text, first.price, first.change, first.typeName};
        m_pAbnormal->SetRow(&row, first.displayColor == 2);
    }
    BallTrace(L"[BallAbn] response: n=%u/%u name=\"%ls\" type=\"%ls\" key=\"%ls\"\n",
              static_cast<unsigned>(m_pAbnormal->GetRowCount()),
              static_cast<unsigned>(response->items.size()), m_pAbnormal->GetRow().name.c_str(),
              m_pAbnormal->GetRow().typeName.c_str(),
              response->items.empty() ? L"" : response->items.front().displayKey.c_str());
    if (response->items.empty() || response->isReplay) return;

    for (const StockABItem& item : response->items) {
        // The whole key: a cut one could make two movements equal.
        const std::wstring key = std::to_wstring(item.stock.market) + L":" + Utf8ToWide(item.stock.code) +
                                 L"|" + item.typeName + L"|" + item.date + L"|" + item.time;
        // The keys of recently queued movements are searched in full, so a movement sent again
        // under the same market, code, type, date and time makes no second message.
        bool seen = false;
        for (const std::wstring& recent : m_recentAbnormalKeys) seen = seen || recent == key;
        if (seen) continue;

        BallPushMessage message;
        message.id = NextAbnormalMessageId();
        message.state = 1;
        message.kind = kBallMessageAbnormal;
        message.line1 = item.name;
        if (!item.typeName.empty() && !item.displayKey.empty()) {
            message.line2 = item.typeName + L" " + item.displayKey;
        } else {
            // With one part missing the other stands alone, which avoids a stray space; with both
            // missing the line is empty.
            message.line2 = item.typeName.empty() ? item.displayKey : item.typeName;
        }
        message.colour = item.displayColor == 1   ? kBallRiseColour
                         : item.displayColor == 2 ? kBallFallColour
                                                  : kBallGreyColour;
        char url[512];
        if (BuildGoFenshiUrl(item.stock.market, item.stock.code, url, sizeof url)) message.target = url;
        message.queuedTick = BallTickNow();
        // The key is remembered only once the ring has taken the message, so a refused movement
        // can still be queued if it is sent again.
        if (m_ring.Push(message)) {
            m_recentAbnormalKeys[static_cast<size_t>(m_nNextAbnormalKey)] = key;
            // Wraps round the fixed set of keys, so the oldest is overwritten. A movement older
            // than that set would count as new.
            m_nNextAbnormalKey = (m_nNextAbnormalKey + 1) % static_cast<int>(m_recentAbnormalKeys.size());
            ShowQueuedMessages();
        }
    }
}

// Queues one message for each record with a heading; replays are ignored so that old news is not
// announced again. An empty tag gets a fixed label, so the first line is not blank.
void CBallWnd::OnCasePush(const VeskUICore::WorkspaceNotify* notify) {
    auto response = PushOf<InfomationResponse>(notify, m_pAbnormal, L"BallCase");
    if (!response || response->replay) return;
    for (const CaseStockInfo& record : response->records) {
        if (record.heading.empty()) continue;
        BallPushMessage message;
        message.id = NextCaseMessageId();
        message.state = 1;
        message.kind = kBallMessageCase;
        message.line1 = record.tag.empty() ? std::wstring(L"案例股") : record.tag;
        message.line2 = record.heading;
        message.target = record.clickUrl;
        message.queuedTick = BallTickNow();
        if (m_ring.Push(message)) ShowQueuedMessages();
    }
}

void CBallWnd::OnLiveSchedule(const VeskUICore::WorkspaceNotify* notify) {
    if (!m_pAbnormal || notify->key != m_pAbnormal->GetTag()) return;
    auto response = ResponseOf<LiveScheduleResponse>(notify);
    if (!response || !response->hasSchedule || !response->schedule) return;
    // The new schedule replaces the whole list. The old one is kept just long enough to copy its
    // reminded flags, without which a refresh could announce the same programme twice.
    const std::vector<BallLiveReminder> kept = std::move(m_reminders);
    m_reminders.clear();
    const int64_t now = win::Time();
    for (const LiveDayInfo& day : response->schedule->days) {
        for (const LiveProgramInfo& programme : day.programs) {
            if (m_reminders.size() == kMaxReminders) break;
            if (programme.periodStatus != 0) continue;
            const int64_t start = LiveStartTime(day.date, programme.startTime);
            // Keeps programmes starting within the next 24 hours. This also discards an unreadable
            // date or time, for which LiveStartTime returns 0.
            if (start <= now || start - now > 86400) continue;
            BallLiveReminder reminder;
            reminder.start = start;
            reminder.title =
                CutWide(programme.programIntro.empty() ? programme.roomName : programme.programIntro, 47);
            // A cut link would lead somewhere else: a link too long is none.
            if (programme.jumpLink.size() <= 511) reminder.jumpLink = programme.jumpLink;
            for (const BallLiveReminder& old : kept) {
                // Start and title together identify a programme. Both titles have been through the
                // same cut to 47 characters, so a long one still matches.
                if (old.start == reminder.start && old.title == reminder.title) {
                    reminder.remindedAt5 = old.remindedAt5;
                    reminder.remindedAt1 = old.remindedAt1;
                    break;
                }
            }
            m_reminders.push_back(std::move(reminder));
        }
    }
    // Arms the daily refresh: until a first schedule has arrived the date is 0 and
    // CheckLiveReminders requests nothing.
    m_nScheduleDate = TodayAsNumber();
}

void CBallWnd::CheckLiveReminders() {
    if (IsSpriteVisitActive()) TrackSpriteDateCheck();
    if (m_nScheduleDate != 0) {
        const int32_t today = TodayAsNumber();
        if (today != m_nScheduleDate) {
            // Set before the answer arrives, so later checks on the same day do not repeat the
            // request.
            m_nScheduleDate = today;
            RequestLiveSchedule();
        }
    }
    const int64_t now = win::Time();
    for (BallLiveReminder& reminder : m_reminders) {
        if (reminder.start <= now) continue;
        const int64_t seconds = reminder.start - now;
        // Each window is ten whole seconds wide, so checks further apart than that could step over
        // it. For a start at 10:00:00 the five-minute reminder is due from 9:55:00 to 9:55:09, and
        // the one-minute reminder from 9:59:00 to 9:59:09.
        if (!reminder.remindedAt5 && seconds >= 291 && seconds <= 300) {
            QueueLiveReminder(reminder, 5);
        } else if (!reminder.remindedAt1 && seconds >= 51 && seconds <= 60) {
            QueueLiveReminder(reminder, 1);
        }
    }
}

void CBallWnd::QueueLiveReminder(BallLiveReminder& reminder, int minutes) {
    // A reference into the stored reminder, so setting it lasts beyond this call. It is set before
    // the push: a reminder the ring refuses is not tried again, and later checks in the same
    // window do nothing.
    bool& given = minutes == 5 ? reminder.remindedAt5 : reminder.remindedAt1;
    if (given) return;
    given = true;
    BallPushMessage message;
    message.id = NextLiveMessageId();
    message.state = 1;
    message.kind = kBallMessageLive;
    message.line1 = L"直播即将开始";
    wchar_t line2[128];
    std::swprintf(line2, 128, L"%ls %d分钟后开始", reminder.title.c_str(), minutes);
    message.line2 = line2;
    message.target = reminder.jumpLink;
    message.queuedTick = BallTickNow();
    if (m_ring.Push(message)) ShowQueuedMessages();
}

// ---- the ring on the ball's line

void CBallWnd::ShowQueuedMessages() {
    // Hidden or snapped, the ball leaves messages in the ring; a later call finds them there.
    if (m_bManuallyHidden || m_bFullScreenHidden || m_bSnapped) {
        BallTrace(L"[BallMsg] queued while hidden: manual=%d fs=%d snap=%d unread=%d\n", m_bManuallyHidden,
                  m_bFullScreenHidden, m_bSnapped, m_ring.GetCount());
        return;
    }
    // Also runs while a message is on the line. The carousel timer is then started again with a
    // period chosen from the new count, so an arrival can shorten the current wait.
    if (m_ring.NextShowable() >= 0) {
        ShowNextMessage();
    } else if (m_bShowingMessage) {
        EndMessage();
    }
}

void CBallWnd::ShowNextMessage() {
    for (;;) {
        if (!m_pPrice || m_bManuallyHidden || m_bFullScreenHidden || m_bSnapped) return;
        const int slot = m_ring.NextShowable();
        if (slot < 0) return;
        // A copy, so its texts remain usable whatever happens to the ring. Showing does not remove
        // the message; EndMessage does that.
        const BallPushMessage message = m_ring.At(slot);
        // Only live reminders expire. One queued at tick 100000 is still shown at 160000 but
        // dropped at 160001, and the loop then tries the next message.
        if (message.kind == kBallMessageLive && BallTickNow() - message.queuedTick > kLiveReminderLifeMs) {
            // Too late to remind of anything.
            m_ring.DropNext();
            m_bShowingMessage = false;
            // The expired reminder may follow a message still on the line, so quote and tint are
            // put back before looking further.
            m_pPrice->RestoreQuote();
            if (m_pRoot) m_pRoot->SetTint(0);
            continue;
        }
        m_pPrice->ShowMessage(message.line1, message.line2, message.colour);
        m_bShowingMessage = true;
        if (m_pRoot) m_pRoot->SetTint(message.kind == kBallMessageLive ? 2 : 1);
        if (const char* type = ContentTypeOf(message.kind); type && IsSpriteVisitActive()) {
            std::wstring content;
            FormatMessageText(message, content);
            TrackMessageExposure(type, content.c_str());
        }
        // A backlog moves on every half second, while a message with no other waiting stays for
        // five seconds. The timer is started even when the carousel is paused, since it is what
        // ends the message.
        StartTimer(kTimerCarousel, m_ring.CountShowable() < 2 ? 5000 : 500);
        BallTrace(L"[BallPush] show: type=%d line1=\"%ls\" line2=\"%ls\"\n", message.kind,
                  message.line1.c_str(), message.line2.c_str());
        return;
    }
}

void CBallWnd::EndMessage() {
    m_bShowingMessage = false;
    // Must come before the search below, or the message just ended could be found and shown again.
    m_ring.DropNext();
    if (m_pPrice) m_pPrice->RestoreQuote();
    if (m_pRoot) m_pRoot->SetTint(0);
    if (m_ring.NextShowable() >= 0) {
        ShowNextMessage();
    } else if (m_nPauseMask != 0 || !m_bFeedRunning) {
        StopTimer(kTimerCarousel);
    }
}

// One timer serves both uses: a step that ends a message does not also advance the quotes.
void CBallWnd::OnCarouselStep() {
    if (m_bShowingMessage) {
        EndMessage();
        return;
    }
    if (m_pPrice) m_pPrice->Advance();
}

// Switching off cancels only the quotes. The abnormal and case subscriptions stay, so their
// messages can still arrive, and subscribing them again at the next start sends nothing while the
// tag is unchanged.
void CBallWnd::SetFeedRunning(bool on) {
    if (on == m_bFeedRunning || !m_pPrice) return;
    m_bFeedRunning = on;
    if (on) {
        StartTimer(kTimerPanelHover, 150);
        // If a pause is in force the timer stays off, and SetPause starts it when the last bit is
        // cleared.
        if (m_quoteFeed.Subscribe(m_pPrice->GetTag()) && m_nPauseMask == 0) StartTimer(kTimerCarousel, 5000);
        SubscribePushFeeds();
        return;
    }
    m_quoteFeed.Unsubscribe(m_pPrice->GetTag());
    StopTimer(kTimerCarousel);
    StopTimer(kTimerPanelHover);
    // Only the hover and menu pauses end with the feed; other bits hold over to the next start.
    m_nPauseMask &= ~(kPauseHover | kPauseMenu);
}

void CBallWnd::SetPause(bool set, int bits) {
    const int before = m_nPauseMask;
    m_nPauseMask = set ? (m_nPauseMask | bits) : (m_nPauseMask & ~bits);
    // Only a change between no pause and some pause matters. Hover stops the timer, adding the
    // menu changes nothing, and clearing hover alone changes nothing; clearing the menu as well
    // starts it again.
    if (!m_bFeedRunning || (before == 0) == (m_nPauseMask == 0)) return;
    if (m_nPauseMask == 0) {
        StartTimer(kTimerCarousel, 5000);
    } else if (!m_bShowingMessage) {
        StopTimer(kTimerCarousel);
    }
}
