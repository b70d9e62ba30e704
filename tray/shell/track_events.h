// Usage events of the desktop sprite (the ball and its detail panel): the visits that tie
// events together, every event's properties, and the exit report that a system shutdown
// stores in tray.ini for delivery at the next start. Events go to the business manager's
// statistics reporter; all of this runs on the user-interface thread, except the exit
// report's completion, which arrives from a pool worker.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

using TrackProps = std::map<std::string, std::string>;

// Session ids are at most 39 characters.
constexpr size_t kTraySessionIdSize = 40;
// A new lower-case GUID text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (from the tick count,
// the process id and the performance counter when no GUID can be made).
void GetTraySessionId(char (&buffer)[kTraySessionIdSize]);
// The process's id, made once (at start or on first use).
const std::string& GetProcessSessionId();

// Add or replace one property; an absent value is an empty text.
void AddTrackProp(TrackProps& props, const char* name, const char* value);
void AddTrackPropW(TrackProps& props, const char* name, const wchar_t* value);
// Hands the event to the business manager; an absent name is empty. Returns its result.
bool SendTrackEvent(const char* event, const TrackProps& props, std::function<void(bool)> done = {});

// The sprite visit: begins with the first start (source "self_starting", "pc_client_open",
// "tray_open" or "pc_client_close"), later starts change nothing.
void TrackSpriteStart(const char* startSource);
// The ball's one-second check: a visit that reaches a new local date reports "cross_date".
void TrackSpriteDateCheck();
// Ends the visit with the "user_exit" event; nothing without a visit.
void TrackSpriteExit();
// At the program's exit: waits (at most `waitMs`, real time) for the reporter's answer to the
// last live exit event; one not delivered by then goes to tray.ini as a stored report with its
// own reason, for the next start. True when there was none or it was delivered.
bool AwaitSpriteExitDelivery(unsigned waitMs);
// The session ends: the visit's exit goes to tray.ini for the next start instead of being sent.
void StoreExitReport();
bool IsSpriteVisitActive();

void TrackContextMenuClick(const char* item, const std::string& nativeCommand);
void TrackMessageExposure(const char* contentType, const wchar_t* content);
void TrackMessageClick(const char* contentType, const wchar_t* content, const std::string& nativeCommand);
// Always sent, with the process's id when no visit is active.
void TrackTrayMenuClick(const char* item, const std::string& nativeCommand);

// The panel visit: from the panel becoming visible (open source "hover") to its hiding
// (close source "close_button", also for an absent one, or "mouse_leave").
void TrackPanelOpen(const char* openSource);
void TrackPanelClose(const char* closeSource);
// Sent only when the module and page state differ from the last view of this opening.
bool TrackPanelView(const char* module, const char* pageState);
void TrackPanelClick(const wchar_t* clickName, const std::string& nativeCommand);
void TrackPanelContentClick(const char* contentType, const wchar_t* content,
                            const std::string& nativeCommand);

// The dialog's timer that polls a pending exit report.
constexpr int kExitReportTimerId = 101;
constexpr unsigned kExitReportPollMs = 60000;

// The exit report at start: when tray.ini holds one, it becomes pending and is sent; the
// caller then polls on its timer while it stays pending. Returns whether it is pending.
bool BeginExitReport();
// Sends the stored report (cleared instead when it misses its reason, date or session).
void ResendExitReport();
// Empties the stored report.
void ClearExitReport();
// Gives up after the fourth failed delivery.
void AbandonExitReport();
// The stored report's exit properties; false when reason, date or session is empty.
bool LoadExitReport(TrackProps& props);
// One poll: waits for an answer, clears on delivery, resends up to three times on failure.
// Returns whether the report is still pending.
bool PollExitReport();
bool IsExitReportPending();

// Tests only: forgets both visits and the exit report's state.
void ResetTrackStateForTesting();
