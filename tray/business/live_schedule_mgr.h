// Request type 60006: the live broadcasts of the coming days, each with a display status and a
// jump link into the main client. A request is answered at once from the last schedule that held a
// day (through its callback), and again with a fresh one once it has been fetched (posted).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

class ParamReqInfo;
class QZDataCenter;

constexpr int32_t kLiveScheduleRequestType = 60006;

struct LiveProgramInfo {
    std::string periodNo;
    std::wstring programIntro;
    std::string roomNo;
    std::wstring roomName;
    std::string authorId;
    std::wstring authorName;
    std::string coverUrl;
    std::wstring startTime;
    std::wstring endTime;
    std::wstring statusText;
    int periodStatus = 0;  // 0 not yet started, 1 live now, 2 ended with a replay, 3 ended
    int appointmentFlag = 0;
    int64_t reportBeginTime = 0;
    int64_t hot = 0;
    bool hotFlag = false;
    bool today = false;
    std::string jumpLink;
    int segmentKind = 0;  // 2 live now, else 1 for the mid-market segment, else 0
};

struct LiveDayInfo {
    std::string date;
    int weekday = 0;
    std::string currentSession;
    int programCount = 0;
    bool today = false;
    std::vector<LiveProgramInfo> programs;  // of every segment, by start time
};

// Never changed once kept: shared with the user interface without a lock.
struct LiveScheduleData {
    std::vector<LiveDayInfo> days;
};

struct LiveScheduleRequest : DataCoreRequest {
    int32_t dayCount = 7;  // not sent; the service decides
};

struct LiveScheduleResponse : DataCoreResponse {
    bool hasSchedule = false;
    std::wstring message;  // the service's, when it refused
    std::shared_ptr<LiveScheduleData> schedule;
};

class QZLiveScheduleMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    // Any request of type 60006.
    bool OnLiveScheduleRequest(std::shared_ptr<DataCoreRequest> request);
    void OnScheduleAnswer(std::shared_ptr<DataCoreRequest> request, std::shared_ptr<ParamReqInfo> info,
                          const char* body, unsigned length);

private:
    std::mutex lock_;
    std::shared_ptr<LiveScheduleData> keptSchedule_;
    bool scheduleKept_ = false;
};

// The days of the answer's "data" object. Links come from the hub's jump templates (none
// without a hub).
void ParseLiveSchedule(const Json::Value& data, std::vector<LiveDayInfo>& days, const QZDataCenter* hub);
