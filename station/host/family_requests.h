// What the station knows of the families' requests: how to build a parameter record from
// "name=value" arguments and how to print a packaged result. A family adds a file
// <family>_requests.cpp with a function returning its entries, listed in family_requests.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/stock_id.h"
#include "common/text.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/req_info.h"
#include "platform/datamgr/time_td.h"
#include "platform/win/unknown.h"

using RequestArgs = std::map<std::string, std::string>;

struct FamilyRequest {
    int requestId = 0;
    const char* name = "";
    // The parameter record for the request (null: the request carries none).
    std::function<std::shared_ptr<void>(const RequestArgs&)> makeParams;
    // One line describing the packaged result; empty when it is not this request's type.
    std::function<std::string(win::IUnknown*)> describe;
};

// A synchronous name the station can ask: a message of the family's type, and one line
// describing the answer in it.
struct FamilySync {
    const char* name = "";
    std::function<std::shared_ptr<QZAsyncMessage>()> makeMessage;
    std::function<std::string(const std::shared_ptr<QZAsyncMessage>&)> describe;
};

// Null for a request id the station does not know.
const FamilyRequest* FindFamilyRequest(int requestId);
// Null for a name the station does not know.
const FamilySync* FindFamilySync(const std::string& name);

// Arguments of the form name=value; false with the offending argument otherwise.
bool ParseRequestArgs(const std::vector<std::string>& args, RequestArgs& out, std::string* bad);
// The number under `name`, or `fallback` when absent; false when it is not a whole number.
bool ArgInt64(const RequestArgs& args, const std::string& name, int64_t fallback, int64_t& out);
// ArgInt64 into a numeric field of a record, which keeps its value when the name is absent.
template <class T>
bool ArgField(const RequestArgs& args, const std::string& name, T& field) {
    int64_t v = 0;
    if (!ArgInt64(args, name, static_cast<int64_t>(field), v)) return false;
    field = static_cast<T>(v);
    return true;
}
// The text under `name`, or the empty text.
std::string ArgText(const RequestArgs& args, const std::string& name);
// ArgInt64 within the type's range.
bool ArgInt32(const RequestArgs& args, const char* name, int64_t fallback, int32_t& out);
bool ArgUInt32(const RequestArgs& args, const char* name, int64_t fallback, uint32_t& out);
// A number, true when not 0.
bool ArgBool(const RequestArgs& args, const char* name, bool fallback, bool& out);
// A stock as market=<byte> code=<text>; false when the market is not a number from 0 to 255 or
// the code does not fit the field.
bool ArgStock(const RequestArgs& args, StockID& out);
// A day given as "tradingDay" seconds; left invalid when absent.
bool ArgDay(const RequestArgs& args, QZTimeTD& out);
// A date under `name` as yyyy-mm-dd; left invalid when absent, false when given but no date.
bool ArgDate(const RequestArgs& args, const char* name, QZTimeTD& out);

// Printers of the result lines.
// market:code
std::string StockText(const StockID& stock);
// "%g", and "none" for a missing (NaN) number.
std::string NumberText(double x);
// "%g" whatever the number.
std::string PlainNumberText(double x);
// Seconds since 1970, or "none".
std::string TimeText(const QZTimeTD& t);
// The code and message of a service envelope.
template <class Resp>
std::string EnvelopeText(const Resp& r) {
    return "resCode=" + r.resCode + " resMessage=" + WideToUtf8(r.resMessage);
}

// One line for a notification: message id, request id and the packaged result or the value.
std::string DescribeNotification(uint32_t messageId, uint32_t requestId, long long value,
                                 win::IUnknown* packaged);

// describe() of a packaged Resp: `print` of its record, or "" for a result of another type.
template <class Resp>
std::function<std::string(win::IUnknown*)> DescribePackaged(std::string (*print)(const Resp&)) {
    return [print](win::IUnknown* packaged) {
        auto* p = dynamic_cast<CPackager<Resp>*>(packaged);
        return p ? print(p->data) : std::string();
    };
}

// A synchronous message that owns the record it asks with.
template <class Req, class Resp>
struct StationPost : QZPostStruct<Req, Resp> {
    Req record{};
    StationPost() { this->request = &record; }
};

template <class Req, class Resp>
FamilySync MakeFamilySync(const char* name, std::string (*print)(const Resp&)) {
    return {name, [] { return std::make_shared<StationPost<Req, Resp>>(); },
            [print](const std::shared_ptr<QZAsyncMessage>& message) {
                auto* post = dynamic_cast<QZPostStruct<Req, Resp>*>(message.get());
                return post && post->response ? print(*post->response) : std::string("response=none");
            }};
}

// The families' entries.
std::vector<FamilyRequest> RomuRequests();
std::vector<FamilyRequest> ColumnRequests();
std::vector<FamilyRequest> EduNavRequests();
std::vector<FamilyRequest> WoviAdvRequests();
std::vector<FamilyRequest> GavVipRequests();
std::vector<FamilyRequest> PcAdvRequests();
std::vector<FamilyRequest> SelfNoteRequests();
std::vector<FamilyRequest> JokuRequests();
std::vector<FamilyRequest> KufRequests();
std::vector<FamilyRequest> VelkRequests();
std::vector<FamilyRequest> HotaRequests();
std::vector<FamilyRequest> ZirRequests();
std::vector<FamilyRequest> FemoRequests();
std::vector<FamilyRequest> MolaRequests();
std::vector<FamilyRequest> PunoRequests();
std::vector<FamilyRequest> BexoRequests();
std::vector<FamilyRequest> TukaRequests();
std::vector<FamilyRequest> NarpRequests();
std::vector<FamilyRequest> PixuRequests();
std::vector<FamilyRequest> KudeRequests();
std::vector<FamilyRequest> MefuRequests();
std::vector<FamilySync> ColumnSyncRequests();
std::vector<FamilySync> PcAdvSyncRequests();
std::vector<FamilySync> VelkSyncRequests();
std::vector<FamilySync> PunoSyncRequests();
