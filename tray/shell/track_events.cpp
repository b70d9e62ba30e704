/*
 * Turns sprite and panel activity into tracking events, each tied to the session id of its visit,
 * and makes sure an exit event can outlive the process. A start call opens a visit, later calls
 * read its id and start tick, and the exit or close call sends the duration and resets it. An exit
 * that is not confirmed in time, or that happens at shutdown, is stored in the tray ini.
 * BeginExitReport picks the stored report up, and PollExitReport must then be called repeatedly to
 * act on the reporter's answer.
 */
#include "tray/shell/track_events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "platform/win/clock.h"
#include "platform/win/codepage.h"
#include "platform/win/system.h"
#include "tray/runtime/business_manager.h"
#include "tray/shell/tray_ini.h"

namespace {

constexpr size_t kViewChars = 64;
// Counts resends after the first send, so one BeginExitReport leads to at most four sends.
constexpr int kExitReportRetries = 3;

// Lives from TrackSpriteStart until TrackSpriteExit or StoreExitReport resets it. `startDate`
// moves on with each reported change of day, while `id` and `startTick` stay, so the duration
// covers the whole visit.
struct SpriteVisit {
    bool active = false;
    win::DWORD startTick = 0;
    std::string id;
    std::string startDate;
};

// `lastView` is the view sent last, which lets TrackPanelView drop repeats. Resetting the struct
// also empties `id`, and PanelSessionId then falls back to the process id.
struct PanelVisit {
    bool active = false;
    win::DWORD openTick = 0;
    std::string id;
    std::string lastView;
};

// Exit report states, written by the reporter's completion on a pool worker.
enum : int { kReportWaiting = 0, kReportDelivered = 1, kReportFailed = 2 };

// The last live exit event until the reporter answers it (the answer comes from a pool worker).
struct ExitDelivery {
    // Guards `state`, which the worker writes and AwaitSpriteExitDelivery reads; `props` is filled
    // before the event is sent and not changed afterwards.
    std::mutex lock;
    std::condition_variable answered;
    int state = kReportWaiting;
    TrackProps props;
};

SpriteVisit spriteVisit;
std::shared_ptr<ExitDelivery> lastExit;
PanelVisit panelVisit;
bool reportPending = false;
int reportResends = 0;
// Atomic because the reporter's completion sets it from a pool worker. The plain variables above
// have no lock, so the functions that use them need to be called from one thread.
std::atomic<int> reportState{kReportWaiting};

// Zero padding makes the text sort in date order (month 09 before month 10), which
// TrackSpriteDateCheck relies on.
std::string LocalDate(const win::SYSTEMTIME& t) {
    char text[24];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay});
    return text;
}

std::string LocalDateTime(const win::SYSTEMTIME& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
    return text;
}

std::string Today() {
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return LocalDate(now);
}

std::string NewSessionId() {
    char id[kTraySessionIdSize];
    GetTraySessionId(id);
    return id;
}

// An event sent outside a visit, such as a tray menu click, still carries a session this way.
const std::string& SpriteSessionId() {
    return spriteVisit.active && !spriteVisit.id.empty() ? spriteVisit.id : GetProcessSessionId();
}

const std::string& PanelSessionId() {
    return !panelVisit.id.empty() ? panelVisit.id : GetProcessSessionId();
}

// Duration in whole seconds and the local end time of the active visit.
void VisitEnd(std::string& duration, std::string& exitDate) {
    // Unsigned subtraction stays right when the tick counter wraps once: from 4294967000 to 1204
    // is 296 + 1204 = 1500 ms, reported as 1 second.
    duration =
        std::to_string(static_cast<unsigned long>((win::GetTickCount() - spriteVisit.startTick) / 1000));
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    exitDate = LocalDateTime(now);
}

void SendSessionEvent(const char* event, TrackProps props, const std::string& sessionId) {
    AddTrackProp(props, "session_id", sessionId.c_str());
    SendTrackEvent(event, props);
}

// Reads the visit's id directly, without the process fallback, so callers must have an active
// visit with its id set.
void SendSpriteStart(const char* source, bool firstShow) {
    TrackProps props;
    AddTrackProp(props, "start_source", source);
    AddTrackProp(props, "is_first_show", firstShow ? "true" : "false");
    SendSessionEvent("desktop_spirit_start", std::move(props), spriteVisit.id);
}

void SendClick(const char* event, const char* item, const std::string& nativeCommand) {
    TrackProps props;
    AddTrackProp(props, "item", item);
    AddTrackProp(props, "native_command", nativeCommand.c_str());
    SendSessionEvent(event, std::move(props), SpriteSessionId());
}

TrackProps ContentProps(const char* contentType, const wchar_t* content) {
    TrackProps props;
    AddTrackProp(props, "content_type", contentType);
    AddTrackPropW(props, "content", content);
    return props;
}

// Common end for a report that was delivered, given up or found incomplete. It clears the stored
// copy as well, so the same report is not picked up again.
void EndExitReport() {
    reportPending = false;
    reportResends = 0;
    reportState.store(kReportWaiting);
    ClearExitReport();
}

}  // namespace

void GetTraySessionId(char (&buffer)[kTraySessionIdSize]) {
    win::GUID guid;
    if (win::CoCreateGuid(&guid) == 0) {
        std::snprintf(buffer, sizeof buffer, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      static_cast<unsigned long>(guid.Data1), unsigned{guid.Data2}, unsigned{guid.Data3},
                      unsigned{guid.Data4[0]}, unsigned{guid.Data4[1]}, unsigned{guid.Data4[2]},
                      unsigned{guid.Data4[3]}, unsigned{guid.Data4[4]}, unsigned{guid.Data4[5]},
                      unsigned{guid.Data4[6]}, unsigned{guid.Data4[7]});
        return;
    }
    // Without a GUID the id is put together from the tick count, process id and performance
    // counter, in the same 8-4-4-4-12 layout of hex digits.
    const unsigned long tick = win::GetTickCount();
    const unsigned long pid = win::GetCurrentProcessId();
    win::LARGE_INTEGER counter;
    win::QueryPerformanceCounter(&counter);
    const unsigned long low = counter.LowPart;
    const unsigned long high = static_cast<unsigned long>(counter.HighPart);
    // The masks hold each short group to four digits: process id 0x12345 is written as 2345.
    std::snprintf(buffer, sizeof buffer, "%08lx-%04lx-%04lx-%04lx-%08lx%04lx", tick, pid & 0xFFFFul,
                  high & 0xFFFFul, (low >> 16) & 0xFFFFul, low, (tick ^ pid) & 0xFFFFul);
}

// Created on first use and then fixed for the life of the process; the static initialisation runs
// once even if threads arrive together.
const std::string& GetProcessSessionId() {
    static const std::string id = NewSessionId();
    return id;
}

// Null names and values become empty strings, and adding a name again replaces its value.
void AddTrackProp(TrackProps& props, const char* name, const char* value) {
    props[name ? name : ""] = value ? value : "";
}

void AddTrackPropW(TrackProps& props, const char* name, const wchar_t* value) {
    props[name ? name : ""] = value ? WideToUtf8(value) : std::string();
}

bool SendTrackEvent(const char* event, const TrackProps& props, std::function<void(bool)> done) {
    return QZBusinessManager::GetInstance().TrackEvent(event ? event : "", props, std::move(done));
}

void TrackSpriteStart(const char* startSource) {
    // A repeated start is ignored; it would otherwise replace the id and start tick of the running
    // visit.
    if (spriteVisit.active) return;
    spriteVisit.active = true;
    spriteVisit.startTick = win::GetTickCount();
    spriteVisit.id = NewSessionId();
    spriteVisit.startDate = Today();
    TrayIni ini;
    // A stored 0 means the sprite has not been shown before; writing 1 makes later starts report
    // "false".
    const bool firstShow = ini.ReadInt(L"firstshow") == 0;
    if (firstShow) ini.WriteInt(L"firstshow", 1);
    SendSpriteStart(startSource, firstShow);
}

void TrackSpriteDateCheck() {
    if (!spriteVisit.active || spriteVisit.id.empty()) return;
    const std::string today = Today();
    // Only a later day counts, so a clock set back sends nothing. Moving `startDate` on afterwards
    // limits the event to one for each new day.
    if (today <= spriteVisit.startDate) return;
    spriteVisit.startDate = today;
    SendSpriteStart("cross_date", false);
}

void TrackSpriteExit() {
    if (!spriteVisit.active) return;
    TrackProps props;
    std::string duration, exitDate;
    VisitEnd(duration, exitDate);
    AddTrackProp(props, "exit_reason", "user_exit");
    AddTrackProp(props, "duration", duration.c_str());
    AddTrackProp(props, "exit_date", exitDate.c_str());
    // Must be read before the visit is reset below, or the event would carry the process id
    // instead.
    AddTrackProp(props, "session_id", SpriteSessionId().c_str());
    auto delivery = std::make_shared<ExitDelivery>();
    // The record gets its own copy of the properties before sending, so AwaitSpriteExitDelivery
    // can store them if no delivery is confirmed.
    delivery->props = props;
    lastExit = delivery;
    // The callback holds a share of the record, so an answer that comes after the wait was given
    // up still writes to live memory.
    SendTrackEvent("desktop_spirit_exit", props, [delivery](bool delivered) {
        std::lock_guard<std::mutex> g(delivery->lock);
        delivery->state = delivered ? kReportDelivered : kReportFailed;
        delivery->answered.notify_all();
    });
    spriteVisit = SpriteVisit();
}

// Shutdown path: the exit is written to the ini instead of being sent, for BeginExitReport to pick
// up. Resetting the visit makes a later TrackSpriteExit do nothing.
void StoreExitReport() {
    if (!spriteVisit.active) return;
    std::string duration, exitDate;
    VisitEnd(duration, exitDate);
    TrayIni ini;
    ini.WriteString(L"statexit_reason", L"system_shutdown");
    ini.WriteString(L"statexit_duration", Utf8ToWide(duration));
    ini.WriteString(L"statexit_date", Utf8ToWide(exitDate));
    ini.WriteString(L"statexit_session", Utf8ToWide(spriteVisit.id));
    // The flag goes last, after the fields it announces; BeginExitReport looks at it before
    // anything else.
    ini.WriteInt(L"statexit_pending", 1);
    spriteVisit = SpriteVisit();
}

bool AwaitSpriteExitDelivery(unsigned waitMs) {
    // Taking the record out of `lastExit` means each exit is awaited once; a second call finds
    // nothing and returns true.
    const std::shared_ptr<ExitDelivery> delivery = std::move(lastExit);
    lastExit.reset();
    if (!delivery) return true;
    TrackProps props;
    {
        std::unique_lock<std::mutex> g(delivery->lock);
        // The state test covers an answer that came before the wait began as well as spurious
        // wake-ups. A failure ends the wait early, and is then stored just like a timeout.
        delivery->answered.wait_for(g, std::chrono::milliseconds(waitMs),
                                    [&] { return delivery->state != kReportWaiting; });
        if (delivery->state == kReportDelivered) return true;
        // Copied under the lock so that the ini can be written after it is released, without
        // holding up the worker's callback.
        props = delivery->props;
    }
    TrayIni ini;
    ini.WriteString(L"statexit_reason", Utf8ToWide(props["exit_reason"]));
    ini.WriteString(L"statexit_duration", Utf8ToWide(props["duration"]));
    ini.WriteString(L"statexit_date", Utf8ToWide(props["exit_date"]));
    ini.WriteString(L"statexit_session", Utf8ToWide(props["session_id"]));
    ini.WriteInt(L"statexit_pending", 1);
    return false;
}

bool IsSpriteVisitActive() {
    return spriteVisit.active;
}

void TrackContextMenuClick(const char* item, const std::string& nativeCommand) {
    if (spriteVisit.active) SendClick("desktop_spirit_context_menu_click", item, nativeCommand);
}

void TrackMessageExposure(const char* contentType, const wchar_t* content) {
    if (!spriteVisit.active) return;
    SendSessionEvent("desktop_spirit_message_exposure", ContentProps(contentType, content),
                     SpriteSessionId());
}

void TrackMessageClick(const char* contentType, const wchar_t* content, const std::string& nativeCommand) {
    if (!spriteVisit.active) return;
    TrackProps props = ContentProps(contentType, content);
    AddTrackProp(props, "native_command", nativeCommand.c_str());
    SendSessionEvent("desktop_spirit_message_click", std::move(props), SpriteSessionId());
}

// Unlike the context menu this needs no active visit, as the tray menu can be used without one;
// SpriteSessionId then supplies the process id.
void TrackTrayMenuClick(const char* item, const std::string& nativeCommand) {
    SendClick("desktop_spirit_tray_menu_click", item, nativeCommand);
}

// Starts a new visit even if one is open, without a close event for the old one. Clearing
// `lastView` lets the first view of the new visit through.
void TrackPanelOpen(const char* openSource) {
    panelVisit.active = true;
    panelVisit.openTick = win::GetTickCount();
    panelVisit.id = NewSessionId();
    panelVisit.lastView.clear();
    TrackProps props;
    AddTrackProp(props, "open_source", openSource);
    SendSessionEvent("desktop_spirit_panel_open", std::move(props), PanelSessionId());
}

void TrackPanelClose(const char* closeSource) {
    if (panelVisit.active) {
        TrackProps props;
        // A null or empty source is reported as "close_button".
        AddTrackProp(props, "close_source", closeSource && *closeSource ? closeSource : "close_button");
        AddTrackProp(
            props, "duration_ms",
            std::to_string(static_cast<unsigned long>(win::GetTickCount() - panelVisit.openTick)).c_str());
        SendSessionEvent("desktop_spirit_panel_close", std::move(props), PanelSessionId());
    }
    // Comes after the send, which still needs the panel's id and open tick.
    panelVisit = PanelVisit();
}

bool TrackPanelView(const char* module, const char* pageState) {
    if (!panelVisit.active) return false;
    char view[kViewChars];
    std::snprintf(view, sizeof view, "%s|%s", module ? module : "", pageState ? pageState : "");
    // Only repeats in a row are dropped: views A, A, B, A send three events. The result tells the
    // caller whether an event was sent.
    if (panelVisit.lastView == view) return false;
    panelVisit.lastView = view;
    TrackProps props;
    AddTrackProp(props, "module", module);
    AddTrackProp(props, "page_state", pageState);
    SendSessionEvent("desktop_spirit_panel_view", std::move(props), PanelSessionId());
    return true;
}

void TrackPanelClick(const wchar_t* clickName, const std::string& nativeCommand) {
    if (!panelVisit.active) return;
    TrackProps props;
    AddTrackPropW(props, "click_name", clickName);
    AddTrackProp(props, "native_command", nativeCommand.c_str());
    SendSessionEvent("desktop_spirit_panel_click", std::move(props), PanelSessionId());
}

void TrackPanelContentClick(const char* contentType, const wchar_t* content,
                            const std::string& nativeCommand) {
    if (!panelVisit.active) return;
    TrackProps props = ContentProps(contentType, content);
    AddTrackProp(props, "native_command", nativeCommand.c_str());
    SendSessionEvent("desktop_spirit_panel_content_click", std::move(props), PanelSessionId());
}

bool BeginExitReport() {
    if (TrayIni().ReadInt(L"statexit_pending") == 0) return false;
    reportPending = true;
    reportResends = 0;
    reportState.store(kReportWaiting);
    ResendExitReport();
    // ResendExitReport ends the report at once when the stored fields are incomplete, so the flag
    // is read again rather than assumed to be true.
    return reportPending;
}

bool LoadExitReport(TrackProps& props) {
    TrayIni ini;
    const std::string reason = ini.ReadString(L"statexit_reason", "");
    const std::string duration = ini.ReadString(L"statexit_duration", "");
    const std::string date = ini.ReadString(L"statexit_date", "");
    const std::string session = ini.ReadString(L"statexit_session", "");
    // The duration may be missing; without any of the other three the report is refused and
    // `props` is left untouched.
    if (reason.empty() || date.empty() || session.empty()) return false;
    AddTrackProp(props, "exit_reason", reason.c_str());
    AddTrackProp(props, "duration", duration.c_str());
    AddTrackProp(props, "exit_date", date.c_str());
    AddTrackProp(props, "session_id", session.c_str());
    return true;
}

void ResendExitReport() {
    TrackProps props;
    if (!LoadExitReport(props)) {
        EndExitReport();
        return;
    }
    // Set before sending: done afterwards, it could wipe out an answer that had already come in,
    // and PollExitReport would wait for good.
    reportState.store(kReportWaiting);
    SendTrackEvent("desktop_spirit_exit", props, [](bool delivered) {
        reportState.exchange(delivered ? kReportDelivered : kReportFailed);
    });
}

void ClearExitReport() {
    TrayIni ini;
    for (const wchar_t* key :
         {L"statexit_reason", L"statexit_duration", L"statexit_date", L"statexit_session"}) {
        ini.WriteString(key, L"");
    }
    // Lowered last, so a clearing that stops halfway leaves a flagged but incomplete report, which
    // ResendExitReport recognises and clears.
    ini.WriteInt(L"statexit_pending", 0);
}

void AbandonExitReport() {
    EndExitReport();
}

// Does one step per call and returns true while a report is still open, so the caller's polling
// also sets the pace of the retries.
bool PollExitReport() {
    if (!reportPending) return false;
    int state = kReportWaiting;
    // Swaps waiting for waiting, which changes nothing; when the swap fails, `state` receives the
    // answer that has arrived.
    if (reportState.compare_exchange_strong(state, kReportWaiting)) return true;
    if (state == kReportDelivered) {
        EndExitReport();
    } else if (reportResends < kExitReportRetries) {
        ++reportResends;
        ResendExitReport();
    } else {
        AbandonExitReport();
    }
    return reportPending;
}

bool IsExitReportPending() {
    return reportPending;
}

// Resets the variables only; stored ini values and the process session id stay as they are.
void ResetTrackStateForTesting() {
    lastExit.reset();
    spriteVisit = SpriteVisit();
    panelVisit = PanelVisit();
    reportPending = false;
    reportResends = 0;
    reportState.store(kReportWaiting);
}
