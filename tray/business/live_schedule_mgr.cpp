/*
 * Answers live-schedule requests in two steps. OnLiveScheduleRequest first hands the kept
 * schedule, if there is one, to the request's callback, then starts a signed GET in every case.
 * OnScheduleAnswer parses the body through ParseLiveSchedule, keeps the result if it holds a day,
 * and posts a response whether or not that worked. The kept pointer and its flag are shared
 * between the two steps under lock_; the schedule behind the pointer is replaced, not edited.
 */
#include "tray/business/live_schedule_mgr.h"

#include <algorithm>
#include <functional>

#include "common/text.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

// An unknown status shows the bare start time, so status 7 with "09:30" gives "09:30".
std::wstring StatusText(int periodStatus, const std::wstring& startTime) {
    switch (periodStatus) {
        case 0:
            return startTime + L" 开播";
        case 1:
            return L"直播中";
        case 2:
        case 3:
            return L"已结束";
        default:
            return startTime;
    }
}

// Room and period numbers come from the service: encoded, so they stay one query value.
std::string QueryValue(const std::string& text) {
    std::string out;
    FormEncode(text.c_str(), out);
    return out;
}

// A program without a period number links to its room instead; without a hub the link stays empty.
std::string JumpLink(const QZDataCenter* hub, const std::string& roomNo, const std::string& periodNo) {
    if (hub == nullptr) return std::string();
    if (!periodNo.empty()) return hub->GetJumpPageUrl("liveperiod", QueryValue(roomNo), QueryValue(periodNo));
    return hub->GetJumpPageUrl("live", QueryValue(roomNo));
}

LiveProgramInfo ParseProgram(const Json::Value& p, bool today, const std::string& sessionType,
                             const QZDataCenter* hub) {
    LiveProgramInfo program;
    program.periodNo = JsonGetString(p["periodNo"]);
    program.programIntro = JsonGetWString(p["programIntro"]);
    program.roomNo = JsonGetString(p["roomNo"]);
    program.roomName = JsonGetWString(p["roomName"]);
    program.authorId = JsonGetString(p["authorId"]);
    program.authorName = JsonGetWString(p["authorName"]);
    program.coverUrl = JsonGetString(p["coverUrl"]);
    program.startTime = JsonGetWString(p["startTime"]);
    program.endTime = JsonGetWString(p["endTime"]);
    program.periodStatus = JsonGetInt(p["periodStatus"], 0);
    program.statusText = StatusText(program.periodStatus, program.startTime);
    program.appointmentFlag = JsonGetInt(p["appointmentFlag"], 0);
    program.reportBeginTime = JsonGetInt64(p["reportBeginTime"]);
    program.hot = JsonGetInt64(p["hot"]);
    program.hotFlag = JsonGetBool(p["hotFlag"]);
    program.today = today;
    program.jumpLink = JumpLink(hub, program.roomNo, program.periodNo);
    // Live wins over the session: a running program in MID_MARKET gets 2, not 1.
    if (program.periodStatus == 1) {
        program.segmentKind = 2;
    } else if (sessionType == "MID_MARKET") {
        program.segmentKind = 1;
    }
    return program;
}

// An answer without a code is read as 0 and so accepted.
bool IsAcceptedCode(int code) {
    return code == 0 || code == 1 || code == 200;
}

}  // namespace

// The data must be an object, which the caller checks, because JsonCpp does not allow a lookup by
// name on an array, number or string. The isObject tests in the loops are there for the same
// reason: a bad entry is skipped and its neighbours are kept.
void ParseLiveSchedule(const Json::Value& data, std::vector<LiveDayInfo>& days, const QZDataCenter* hub) {
    days.clear();
    const Json::Value& dayList = data["days"];
    if (!dayList.isArray()) return;
    for (const Json::Value& d : dayList) {
        if (!d.isObject()) continue;
        LiveDayInfo day;
        day.date = JsonGetString(d["date"]);
        day.weekday = JsonGetInt(d["weekday"], 0);
        day.currentSession = JsonGetString(d["currentSession"]);
        day.programCount = JsonGetInt(d["programCount"], 0);
        day.today = JsonGetBool(d["today"]);
        const Json::Value& sessions = d["sessions"];
        if (sessions.isArray()) {
            for (const Json::Value& session : sessions) {
                if (!session.isObject()) continue;
                const std::string sessionType = JsonGetString(session["sessionType"]);
                const Json::Value& programs = session["programs"];
                if (!programs.isArray()) continue;
                for (const Json::Value& p : programs) {
                    if (p.isObject()) day.programs.push_back(ParseProgram(p, day.today, sessionType, hub));
                }
            }
        }
        // Start times are compared as text, so "09:30" comes before "11:00" and "11:00" before
        // "11:00:30"; this relies on two-digit hours. Equal times keep the order in which the
        // service sent them.
        std::stable_sort(
            day.programs.begin(), day.programs.end(),
            [](const LiveProgramInfo& a, const LiveProgramInfo& b) { return a.startTime < b.startTime; });
        days.push_back(std::move(day));
    }
}

void QZLiveScheduleMgr::Init() {
    QZBusinessManager::GetInstance().RegisterRequestHandler(
        kLiveScheduleRequestType,
        std::bind(&QZLiveScheduleMgr::OnLiveScheduleRequest, this, std::placeholders::_1));
}

bool QZLiveScheduleMgr::OnLiveScheduleRequest(std::shared_ptr<DataCoreRequest> request) {
    if (!request) return false;
    std::shared_ptr<LiveScheduleData> kept;
    {
        // Only the pointer is copied under the lock. The callback runs after it is released, so it
        // may ask again without a deadlock, and the copy keeps this schedule alive if a new answer
        // replaces it meanwhile.
        std::lock_guard<std::mutex> g(lock_);
        if (scheduleKept_) kept = keptSchedule_;
    }
    if (kept && request->callback) {
        auto response = std::make_shared<LiveScheduleResponse>();
        response->request = request;
        response->hasSchedule = true;
        response->schedule = kept;
        request->callback(response);
    }

    auto info = std::make_shared<ParamReqInfo>();
    info->section = "live";
    info->key = "schedule";
    info->signKind = 2;
    info->contentKind = 0;
    info->request = request;
    info->callback = [this, request](std::shared_ptr<ParamReqInfo> answered, const char* body,
                                     unsigned length) {
        OnScheduleAnswer(request, std::move(answered), body, length);
    };
    BusinessHttpGet(info, false);
    return true;
}

void QZLiveScheduleMgr::OnScheduleAnswer(std::shared_ptr<DataCoreRequest> request,
                                         std::shared_ptr<ParamReqInfo>, const char* body, unsigned length) {
    auto response = std::make_shared<LiveScheduleResponse>();
    response->request = request;
    auto schedule = std::make_shared<LiveScheduleData>();
    Json::Value root;
    // The body is taken by its length, not up to a terminating zero. A missing or unreadable one
    // skips the parsing and is still answered, with hasSchedule false.
    if (body != nullptr && JsonParseText(std::string(body, length), root) && root.isObject()) {
        try {
            const int code = JsonGetInt(root["code"], 0);
            if (IsAcceptedCode(code)) {
                const Json::Value& data = root["data"];
                if (data.isObject()) {
                    ParseLiveSchedule(data, schedule->days, QZBusinessManager::GetInstance().GetDataCenter());
                }
                // An accepted answer without days counts as no schedule, so it cannot push out the
                // kept one.
                response->hasSchedule = !schedule->days.empty();
            } else {
                response->message = JsonGetWString(root["message"]);
            }
        } catch (const std::exception&) {
            response->hasSchedule = false;
        }
    }
    if (response->hasSchedule) {
        response->schedule = schedule;
        // Kept before the response is posted, so whoever has seen the response finds this schedule
        // on the next request. The lock ends with this block and is not held while posting.
        std::lock_guard<std::mutex> g(lock_);
        keptSchedule_ = schedule;
        scheduleKept_ = true;
    }
    BusinessPostResponse(response);
}
