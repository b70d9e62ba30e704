/*
 * Requests strategy course data as GET calls and turns the JSON answers into response records.
 * Init ties each request id to a handler, and each handler passes through SendPunoRequest, which
 * pairs the request with its Parse method. The course list joins entries from a local report file
 * with the courses of the server's answer, and ParseStrategyList then stores the result in cache_
 * under mutex_. Detail notifications search that cache, so they find nothing until a list answer
 * has been parsed, whereas list notifications read the file again and leave the cache alone.
 */
#include "datacom/strategy/puno.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include <json/reader.h>

#include "common/text.h"
#include "datacom/core/answer_readers.h"
#include "datacom/core/datacom_helpers.h"
#include "platform/datamgr/base_data.h"
#include "platform/win/files.h"

namespace {

// The initialiser does the work: it installs the manager in its slot during static initialisation.
// Nothing here reads the constant, but removing it would also remove the installing call.
const bool kInstalled = QZBusinessManager::InstallManager<QZPUNOMgr>(QZBusinessManager::Slot_PUNO);

using Utils = QZJsonParseUtils;

// Courses of strategy type 0 that the list leaves out.
const char* const kDroppedCourses[] = {
    "b8438b10b83844b7ae6a868f03ced2b8",
    "8937a7d6ae894a828c99cdf8d2a85bbc",
    "592057266ca64eb8b89cffd6adf471af",
    "e66803df0fd343efa6b9da2a1c6a7ba0",
};

QZBusinessManager* Registry() {
    return QZSingleton<QZBusinessManager>::GetInstance();
}

// The URL of `key`, or of its ETF page for kind 201.
std::string PageUrl(int kind, const char* key) {
    // Kind 201 with key "strategyhome" looks up "etfstrategyhome"; any other kind looks up the key
    // as it is.
    return Registry()->GetUrl("puno", kind == PUNOKind_Etf ? std::string("etf") + key : std::string(key));
}

// Milliseconds as whole seconds.
void ResetFromMs(QZTimeTD& time, const Json::Value& value) {
    // Integer division drops the fraction, so 1704153600999 becomes 1704153600. Dividing before
    // the cast also brings any unsigned 64-bit value into the signed range.
    time.Reset(static_cast<int64_t>(Utils::ParseUInt64Data(value) / 1000));
}

// The marks of "returnCurve" (1, 2) and "historyGrade" (1), shared by courses and home pages.
template <class Record>
void ReadMarks(const Json::Value& object, Record& record) {
    // Flags are only ever switched on, so the record must start with them false. Other marks, such
    // as 3, are ignored.
    const Json::Value& curve = object["returnCurve"];
    if (curve.isArray() && !curve.empty()) {
        for (const Json::Value& v : curve) {
            const unsigned n = Utils::ParseUIntData(v, 0);
            if (n == 1) record.returnCurveHas1 = true;
            if (n == 2) record.returnCurveHas2 = true;
        }
    }
    const Json::Value& grade = object["historyGrade"];
    if (grade.isArray() && !grade.empty()) {
        for (const Json::Value& v : grade) {
            if (Utils::ParseUIntData(v, 0) == 1) record.historyGradeHas1 = true;
        }
    }
}

template <size_t N>
void CopyBounded(wchar_t (&field)[N], const std::wstring& text) {
    // Leaves room for the terminator: with N = 8, a text of 7 characters is copied whole and one
    // of 8 is cut to 7, with the terminator at index 7.
    const size_t n = text.size() < N ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = L'\0';
}

// The symbol scrambled with the token when one is given.
StockID ReadStock(const Json::Value& object, const std::string* token) {
    // A null token means the symbol is plain text and is used as it stands; otherwise it is
    // decoded before the stock is built from it and the market.
    std::string symbol = Utils::ParseStringData(object["symbol"]);
    if (token) symbol = HexXorDecode(*token, symbol);
    return StockFromMarketText(Utils::ParseStringData(object["market"]), symbol);
}

// The path comes from the registry's "list" entry. A file that cannot be read gives empty text,
// which does not parse, so the caller gets a null value and ParseList returns false.
Json::Value ParseReportFile() {
    Json::Value root;
    Json::Reader reader;
    const std::string text = ReadPunoReportFile(Registry()->GetUrl("puno", "list"));
    // A text that does not parse gives no entries, whatever the reader had read of it.
    if (!reader.parse(text, root, false)) return Json::Value();
    return root;
}

// Both bounds are exclusive, so 0.00001 itself does not count. A weight that is absent and read as
// 0 does.
bool Tiny(double v) {
    return v > -0.00001 && v < 0.00001;
}

}  // namespace

using namespace std::placeholders;

// Returns the bytes of a file below the program folder, or an empty string for every refusal: an
// empty or unresolvable path, a place outside the folder, a file that does not open or one over
// the size limit. Callers cannot tell these apart from an empty file.
std::string ReadPunoReportFile(const std::string& utf8Path) {
    const std::wstring path = Utf8ToWide(utf8Path);
    if (path.empty()) return std::string();
    wchar_t full[4096];
    const win::DWORD n = win::GetFullPathNameW(path.c_str(), 4096, full, nullptr);
    // The call returns 0 on failure and the needed size when the buffer is too small. In both
    // cases full holds no usable path, so it must not be read.
    if (n == 0 || n >= 4096) return std::string();
    const std::wstring resolved(full, n);
    // The closing backslash makes the prefix test stop at a folder boundary; without it a sibling
    // folder whose name merely begins with the program folder's name would match. The comparison
    // runs on the resolved path, after any ".." parts are gone, and is exact in letter case.
    const std::wstring folder = win::NormalizePath(win::ProgramFolder()) + L"\\";
    if (resolved.compare(0, folder.size(), folder) != 0) return std::string();
    FILE* file = win::_wfopen(resolved.c_str(), L"rb");
    if (!file) return std::string();
    std::string text;
    char chunk[65536];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
        // Checked before appending, so text never grows past the limit; a file of exactly the
        // limit is accepted. Going over drops everything, as a cut JSON text would be of no use,
        // and the break still reaches fclose.
        if (text.size() + got > kPunoReportFileLimit) {
            text.clear();
            break;
        }
        text.append(chunk, got);
    }
    std::fclose(file);
    return text;
}

// Fills one brief from an entry of the report file. A null entry works too: jsoncpp answers member
// lookups on null with null, so the fields take their fallback values.
void ParseReportEntry(const Json::Value& entry, QZPUNOBrief& brief) {
    brief.kind = static_cast<int>(Utils::ParseUIntData(entry["type"], 0));
    brief.title = Utils::ParseStringWData(entry["title"]);
    brief.desc = Utils::ParseStringWData(entry["desc"]);
    brief.notice = Utils::ParseStringWData(entry["notice"]);
    brief.zjph = Utils::ParseUIntData(entry["zjph"], 0) != 0;
    brief.jzqx = Utils::ParseUIntData(entry["jzqx"], 0) != 0;
    brief.reportName = Utils::ParseStringWData(entry["reportname"]);
    brief.reportUrl = Utils::ParseStringWData(entry["reporturl"]);
    // The course number is stored under "power", and the same number is the key for the permission
    // query below.
    brief.courseNo = Utils::ParseStringData(entry["power"]);
    const Json::Value& custom = entry["custom"];
    if (custom.isArray() && !custom.empty()) {
        for (const Json::Value& pair : custom) {
            std::wstring value = Utils::ParseStringWData(pair["value"]);
            // When a key occurs twice, the later value replaces the earlier one.
            brief.custom[Utils::ParseStringWData(pair["key"])] = std::move(value);
        }
    }
    // Starts as null so that powerTime keeps its default when the query supplies no record. The
    // time is used undivided, unlike the millisecond fields that go through ResetFromMs.
    QZUserPowerV2* power = nullptr;
    brief.hasPower = QueryUserPower(brief.courseNo, &power);
    if (power) brief.powerTime.Reset(static_cast<int64_t>(static_cast<uint64_t>(power->powerTime)));
}

// Appends to out without clearing it; a missing, empty or wrongly typed array leaves it as it was.
void ParseDisplayFields(const Json::Value& array, std::vector<QZPUNODisplayField>& out) {
    if (!array.isArray() || array.empty()) return;
    for (const Json::Value& e : array) {
        QZPUNODisplayField field;
        field.code = Utils::ParseStringData(e["code"]);
        field.name = Utils::ParseStringWData(e["name"]);
        field.instructions = Utils::ParseStringWData(e["instructions"]);
        // The flag arrives as a number, and any value other than 0 counts as chosen.
        field.chose = Utils::ParseDoubleData(e["chose"], 0) != 0;
        field.value = Utils::ParseStringWData(e["value"]);
        field.color = Utils::ParseStringWData(e["color"]);
        field.unit = Utils::ParseStringWData(e["unit"]);
        out.push_back(std::move(field));
    }
}

// Appends like ParseDisplayFields. The keys "report_type" and "report_url" use underscores, unlike
// the camel-case names elsewhere in the same answer.
void ParseStrategyReports(const Json::Value& array, std::vector<QZPUNOStrategyReport>& out) {
    if (!array.isArray() || array.empty()) return;
    for (const Json::Value& e : array) {
        QZPUNOStrategyReport report;
        report.reportType = Utils::ParseIntData(e["report_type"], 0);
        report.title = Utils::ParseStringWData(e["title"]);
        report.description = Utils::ParseStringWData(e["description"]);
        report.reportUrl = Utils::ParseStringWData(e["report_url"]);
        out.push_back(std::move(report));
    }
}

// Separates an absent series from an empty one. Null or an empty object gives a null pointer; an
// empty array, or a plain value such as 5, gives a series without points. Callers therefore have
// to check the pointer before the points.
std::shared_ptr<QZPUNOLineReturns> ParseLineReturns(const Json::Value& series) {
    if (series.isNull() || (series.isObject() && series.empty())) return nullptr;
    auto returns = std::make_shared<QZPUNOLineReturns>();
    if (!series.isArray() && !series.isObject()) return returns;
    for (const Json::Value& e : series) {  // an object's members in ascending name order
        QZPUNOLinePoint point;
        ResetFromMs(point.tradingDay, e["tradingDay"]);
        // An absent return gets the missing marker instead of 0, which would look like a real flat
        // day.
        point.cumulativeReturn = Utils::ParseDoubleData(e["cumulativeReturn"], Utils::kMissingDouble);
        returns->points.push_back(point);
    }
    return returns;
}

QZPUNOMgr::~QZPUNOMgr() = default;

// The two named notifications are answered synchronously, while the table maps request ids to
// sending methods. The bound callbacks hold a plain this, so the manager must live as long as they
// can be called.
void QZPUNOMgr::Init() {
    QZBusinessManager* registry = Registry();
    registry->RegisterSyncRequest("QZPUNORequest", std::bind(&QZPUNOMgr::OnListNotification, this, _1));
    registry->RegisterSyncRequest("QZPUNORequestDetail",
                                  std::bind(&QZPUNOMgr::OnDetailNotification, this, _1));
    // A new kind of request needs a row here as well as its handler and parser.
    static constexpr QZBusinessManager::Binding<QZPUNOMgr> kHandlers[] = {
        {REQ_PUNO_STRATEGYLIST, &QZPUNOMgr::OnStrategyListRequest},
        {REQ_PUNO_STRATEGYHOME, &QZPUNOMgr::OnStrategyHomeRequest},
        {REQ_PUNO_STRATEGYHOLD, &QZPUNOMgr::OnStrategyHoldRequest},
        {REQ_PUNO_STRATEGYRANK, &QZPUNOMgr::OnStrategyRankRequest},
        {REQ_PUNO_STRATEGYTRADE, &QZPUNOMgr::OnStrategyTradeRequest},
        {REQ_PUNO_STRATEGYLINE, &QZPUNOMgr::OnStrategyLineRequest},
        {REQ_PUNO_STRATEGYVERSION, &QZPUNOMgr::OnStrategyVersionRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

// Copies the pointer under the lock, so the caller can walk the list after the lock is released.
// That works because ParseStrategyList replaces the cached pointer with a newly built list and
// does not refill the old one.
std::shared_ptr<QZPUNOList> QZPUNOMgr::CachedList() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_;
}

namespace {

// Every request of the family: a GET to the key's page (the ETF page for kind 201 when the
// record has a kind), with the parameters `add` takes from the record.
template <class Req, class Resp, class Add>
void SendPunoRequest(QZPUNOMgr* mgr,
                     void (QZPUNOMgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                     QzRequest* request, const char* key, Add add) {
    // The steps run in order: create the request with its parser, let add write the parameters,
    // settle the address, then send. Anything that changes req has to come before the send.
    if (!request) return;
    auto req = NewFamilyRequest(mgr, parse, request, "puno", key);
    const Req& record = *req->RequestRecord();
    add(record, *req);
    // Decided at compile time: a record type without a kind member skips this and keeps the
    // address it was created with.
    if constexpr (requires { record.kind; }) req->url = PageUrl(record.kind, key);
    SendGetRequest(req);
}

// Shared by the hold, rank and trade requests, which use the same record type.
void AddCourseId(const QZJWCommonRequest& record, ParamReqInfo& req) {
    req.AddParam("course_id", record.courseId);
}

}  // namespace

void QZPUNOMgr::OnStrategyListRequest(QzRequest* request) {
    if (!request) return;
    // Works on a copy so that the caller's request keeps its params. Clearing them stops a pointer
    // to some other record from being taken for the list's record type.
    QzRequest withoutRecord = *request;  // the list request carries no parameters
    withoutRecord.params = nullptr;
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyList, &withoutRecord, "strategylist",
                    [](const QZDataComRequest&, ParamReqInfo&) {});
}

void QZPUNOMgr::OnStrategyHomeRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyHome, request, "strategyhome",
                    [](const QZPUNOHomeRequest& record, ParamReqInfo& req) {
                        req.AddParam("course_id", record.courseId);
                    });
}

void QZPUNOMgr::OnStrategyHoldRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyHold, request, "strategyhold", &AddCourseId);
}

void QZPUNOMgr::OnStrategyRankRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyRank, request, "strategyrank", &AddCourseId);
}

void QZPUNOMgr::OnStrategyTradeRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyTrade, request, "strategytrade",
                    [](const QZJWCommonRequest& record, ParamReqInfo& req) {
                        AddCourseId(record, req);
                        req.AddInt64Param("pageNo", record.pageNo);
                        req.AddInt64Param("pageSize", record.pageSize);
                        req.AddParam("supportPositionAdjust", "true");
                        // Without a stock code the request is not narrowed to one stock, and
                        // market and symbol are both left out. A parameter meant for every trade
                        // request must be added above this return.
                        if (record.stock.code[0] == '\0') return;
                        req.AddParam("market",
                                     QZBaseDataConvert::ConvertCodeToMarketName(record.stock.market));
                        req.AddParam("symbol", StockCodeText(record.stock));
                    });
}

void QZPUNOMgr::OnStrategyLineRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyLine, request, "strategyline",
                    [](const QZPUNOLineRequest& record, ParamReqInfo& req) {
                        req.AddParam("course_id", record.courseId);
                        req.AddInt64Param("timePeriod", record.timePeriod);
                    });
}

// Versions are looked up by strategyCode, not by course_id; ParseStrategyHome reads a member of
// that name from the home answer.
void QZPUNOMgr::OnStrategyVersionRequest(QzRequest* request) {
    SendPunoRequest(this, &QZPUNOMgr::ParseStrategyVersion, request, "strategyversion",
                    [](const QZPUNOVersionRequest& record, ParamReqInfo& req) {
                        req.AddParam("strategyCode", record.strategyCode);
                    });
}

// Appends the permitted entries of the report file to list. True means a non-empty "list" array
// was found, even if no entry passed the permission test; the request argument is unused.
bool QZPUNOMgr::ParseList(QZPUNORequest*, QZPUNOList* list, const Json::Value& root) {
    if (!list || !root.isObject()) return false;
    const Json::Value& entries = root["list"];
    if (!entries.isArray() || entries.empty()) return false;
    for (const Json::Value& entry : entries) {
        // A stray number or text in the file is skipped rather than ending the list.
        if (!entry.isObject() && !entry.isNull()) continue;
        QZPUNOBrief brief;
        ParseReportEntry(entry, brief);
        // Entries the user has no permission for are left out here, so they reach neither the list
        // response nor the cache.
        if (brief.hasPower) list->list.push_back(brief);
    }
    return true;
}

// Builds a fresh list with file entries first and server courses after them. The response gets the
// list before anything is parsed, so it holds one even when the file is unusable or the server
// sent no courses.
void QZPUNOMgr::ParseStrategyList(std::shared_ptr<QZDataComRequest>&, QZPUNORequestResponse& response,
                                  const Json::Value& root) {
    auto list = std::make_shared<QZPUNOList>();
    response.list = list;
    // A failure in the file must not cost the user the server's courses. Entries appended before
    // the exception stay in the list.
    try {
        ParseList(nullptr, list.get(), ParseReportFile());
    } catch (...) {
    }
    if (root.isObject() && root["data"].isObject()) {
        const Json::Value& courses = root["data"]["list"];
        if (courses.isArray() && !courses.empty()) {
            const std::set<std::string> dropped(std::begin(kDroppedCourses), std::end(kDroppedCourses));
            for (const Json::Value& course : courses) {
                QZPUNOBrief brief;
                brief.isStrategyCourse = true;
                brief.courseNo = Utils::ParseStringData(course["courseNo"]);
                // A missing type reads as 0 and takes that branch. Type 0 is kept as
                // PUNOKind_Other unless its number is among the dropped ones, and an unknown type
                // such as 3 is skipped. The continue statements move on to the next course, so
                // courseNo has to be read before the switch.
                switch (Utils::ParseUIntData(course["strategyType"], 0)) {
                    case 1:
                        brief.kind = PUNOKind_Strategy;
                        break;
                    case 2:
                        brief.kind = PUNOKind_Etf;
                        break;
                    case 0:
                        brief.isStrategyCourse = false;
                        if (dropped.count(brief.courseNo)) continue;
                        brief.kind = PUNOKind_Other;
                        break;
                    default:
                        continue;
                }
                brief.title = Utils::ParseStringWData(course["courseName"]);
                brief.desc = Utils::ParseStringWData(course["desc"]);
                ReadMarks(course, brief);
                brief.countStrategyReport = Utils::ParseUIntData(course["countStrategyReport"], 0);
                // Server courses are added without the permission query that file entries go
                // through.
                list->list.push_back(std::move(brief));
            }
        }
    }
    // The lock covers just the pointer swap, after all parsing is done, so CachedList is not held
    // up by a long answer. The swap also happens when the server sent no courses, and the cache
    // then holds the file entries alone.
    std::lock_guard<std::mutex> lock(mutex_);
    cache_ = list;
}

// Reads the report file on each call and answers from it alone, so server courses do not appear
// and the cache is neither used nor changed.
bool QZPUNOMgr::OnListNotification(std::shared_ptr<QZAsyncMessage> message) {
    return MakeSyncHandler<QZPUNORequest, QZPUNOList>([this](QZPUNORequest& request, QZPUNOList& list) {
        return ParseList(&request, &list, ParseReportFile());
    })(std::move(message));
}

bool QZPUNOMgr::OnDetailNotification(std::shared_ptr<QZAsyncMessage> message) {
    return MakeSyncHandler<QZPUNORequestDetail, QZPUNOBrief>(
        [this](QZPUNORequestDetail& request, QZPUNOBrief& answer) { return FindCourse(&request, &answer); })(
        std::move(message));
}

// Copies the first brief whose courseNo matches. As file entries precede server courses, a file
// entry wins when both carry the same number. Returns false for null arguments, before the first
// list answer, or when nothing matches.
bool QZPUNOMgr::FindCourse(QZPUNORequestDetail* request, QZPUNOBrief* answer) {
    if (!request || !answer) return false;
    const std::shared_ptr<QZPUNOList> list = CachedList();
    if (!list) return false;
    for (const QZPUNOBrief& brief : list->list) {
        if (brief.courseNo == request->courseNo) {
            *answer = brief;
            return true;
        }
    }
    return false;
}

void QZPUNOMgr::ParseStrategyHome(std::shared_ptr<QZPUNOHomeRequest>& request, QZPUNOHomeResponse& response,
                                  const Json::Value& root) {
    QZPUNOHomeInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    // info already belongs to the response at this point, so an answer without a data object
    // leaves its fields at their defaults.
    if (!data.isObject()) return;
    info->strategyCode = Utils::ParseStringData(data["strategyCode"]);
    info->courseName = Utils::ParseStringWData(data["courseName"]);
    info->disclaimer = Utils::ParseStringWData(data["disclaimer"]);
    ResetFromMs(info->startTime, data["startTime"]);
    ReadMarks(data, *info);
    info->maxHolds = Utils::ParseUIntData(data["maxHolds"], 0);
    ParseDisplayFields(data["displayFields"], info->displayFields);
    ParseStrategyReports(data["strategyReport"], info->strategyReport);
    // The tags arrive as a string that itself holds JSON, so they are parsed a second time: the
    // text ["a","b"] gives two tags. They are read last because an empty string ends the method
    // here.
    const std::string tags = Utils::ParseStringData(data["strategyTags"]);
    if (tags.empty()) return;
    // Bad tag text costs only the tags; the fields read above stay as they are.
    try {
        Json::Value array;
        Json::Reader reader;
        if (reader.parse(tags, array, false) && array.isArray()) {
            for (const Json::Value& tag : array) info->strategyTags.push_back(Utils::ParseStringWData(tag));
        }
    } catch (...) {
    }
}

namespace {

// Hold and rank lists: one default item per element, then filled in order.
template <class List, class Read>
void ReadPositions(const Json::Value& root, const char* member, std::shared_ptr<List>& info, Read read) {
    // info stays null only when the answer is not an object. After that the list is set before any
    // check on data, so an answer without positions gives an empty list instead of a null one.
    if (!root.isObject()) return;
    auto list = std::make_shared<List>();
    info = list;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& array = data[member];
    if (!array.isArray() || array.empty()) return;
    // A raw array of exactly the element count. items and count must be set together, since the
    // array does not carry its own length.
    list->items = new std::remove_pointer_t<decltype(list->items)>[array.size()];
    list->count = static_cast<int>(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) read(array[i], list->items[i]);
}

}  // namespace

void QZPUNOMgr::ParseStrategyHold(std::shared_ptr<QZJWCommonRequest>& request, QZJWHoldResponse& response,
                                  const Json::Value& root) {
    response.request = request;
    // key points at this local string, which must outlive the ReadPositions call; the lambda
    // copies only the pointer.
    const std::string token = QZBaseData::GetUserToken();
    // Symbols are decoded for the ETF kind alone. For other kinds, or without a request record,
    // the null key makes ReadStock take them as plain text.
    const std::string* key = request && request->kind == PUNOKind_Etf ? &token : nullptr;
    ReadPositions(root, "holdInfo", response.info, [key](const Json::Value& e, QZJWHoldItem& item) {
        item.stock = ReadStock(e, key);
        item.weightFloat = Utils::ParseFloatData(e["weightFloat"]);
        item.longPriceNew = Utils::ParseDoubleData(e["longPriceNew"], 0);
        item.returns = Utils::ParseDoubleData(e["returns"], 0);
        CopyBounded(item.chainCode, Utils::ParseStringWData(e["ChainCode"]));
        CopyBounded(item.chainName, Utils::ParseStringWData(e["ChainName"]));
        CopyBounded(item.reason, Utils::ParseStringWData(e["reason"]));
        ResetFromMs(item.inTime, e["inTime"]);
        // Has to follow the copy of "ChainName": it supplies a label when the name is absent or
        // empty.
        if (item.chainName[0] == L'\0') CopyBounded(item.chainName, L"其它  ");
    });
}

// Works like ParseStrategyHold, with the same rule for decoding symbols, but reads "historyRank"
// and takes both an entry and an exit time.
void QZPUNOMgr::ParseStrategyRank(std::shared_ptr<QZJWCommonRequest>& request, QZJWRankResponse& response,
                                  const Json::Value& root) {
    response.request = request;
    const std::string token = QZBaseData::GetUserToken();
    const std::string* key = request && request->kind == PUNOKind_Etf ? &token : nullptr;
    ReadPositions(root, "historyRank", response.info, [key](const Json::Value& e, QZJWRankItem& item) {
        item.stock = ReadStock(e, key);
        ResetFromMs(item.inTime, e["inTime"]);
        ResetFromMs(item.outTime, e["outTime"]);
        item.returns = Utils::ParseFloatData(e["returns"]);
    });
}

// Flattens trades grouped by stock into one array. info stays null when there are no groups;
// groups that hold no records give a list without items.
void QZPUNOMgr::ParseStrategyTrade(std::shared_ptr<QZJWCommonRequest>& request, QZJWTradeResponse& response,
                                   const Json::Value& root) {
    response.request = request;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& groups = data["stockGroups"];
    if (!groups.isArray() || groups.empty()) return;
    const std::string token = QZBaseData::GetUserToken();
    auto list = std::make_shared<QZJWTradeList>();
    response.info = list;
    std::vector<QZJWTradeItem> items;
    for (const Json::Value& group : groups) {
        const Json::Value& records = group["tradeRecords"];
        if (!records.isArray() || records.empty()) continue;
        const StockID stock = ReadStock(group, &token);  // always scrambled here
        for (const Json::Value& r : records) {
            QZJWTradeItem item;
            // Numbering starts at 1 and runs on across groups, so after a first group of three
            // trades the next group begins at 4.
            item.index = static_cast<int>(items.size()) + 1;
            item.stock = stock;
            ResetFromMs(item.tradeTime, r["tradeTime"]);
            // Only 2 means a sale; every other type, including a missing one, is treated as a
            // purchase. The side then decides which price member is read.
            item.isSell = Utils::ParseUIntData(r["tradeType"], 0) == 2 ? 1 : 0;
            item.status = static_cast<int>(Utils::ParseUIntData(r["status"], 0));
            item.price =
                Utils::ParseDoubleData(r[item.isSell ? "selPrice" : "buyPrice"], Utils::kMissingDouble);
            item.beforeWeight = Utils::ParseDoubleData(r["beforeWeight"], 0);
            item.targetWeight = Utils::ParseDoubleData(r["targetWeight"], 0);
            // When neither weight was given, "positionRate" supplies the one that matters for the
            // side. With a rate of 0.2, a purchase goes from 0 to 0.2 and a sale from 0.2 to 0.
            if (Tiny(item.beforeWeight) && Tiny(item.targetWeight)) {
                (item.isSell ? item.beforeWeight : item.targetWeight) =
                    Utils::ParseDoubleData(r["positionRate"], 0);
            }
            item.returns = Utils::ParseDoubleData(r["returns"], Utils::kMissingDouble);
            items.push_back(item);
        }
    }
    if (items.empty()) return;
    // The total is known only after all groups have been walked, so trades are gathered in a
    // vector and then copied into an array of the exact size.
    list->items = new QZJWTradeItem[items.size()];
    std::copy(items.begin(), items.end(), list->items);
    list->count = static_cast<int>(items.size());
}

void QZPUNOMgr::ParseStrategyLine(std::shared_ptr<QZPUNOLineRequest>& request,
                                  QZPUNOLineInfoResponse& response, const Json::Value& root) {
    response.request = request;
    if (!root.isObject() || !root["data"].isObject()) return;
    const Json::Value& data = root["data"];
    auto info = std::make_shared<QZPUNOLineInfo>();
    response.info = info;
    // Each of the four series can end up null, since ParseLineReturns gives a null pointer for an
    // absent one.
    info->benchmarkDayReturns = ParseLineReturns(data["benchmarkDayReturns"]);
    info->totalReturns = ParseLineReturns(data["totalReturns"]);
    info->historyDrawDowns = ParseLineReturns(data["historyDrawDowns"]);
    info->totalNetValues = ParseLineReturns(data["totalNetValues"]);
    // Passing the field's own value as the fallback keeps its initial value when the member is
    // absent.
    info->maxDrawDownRepairDays =
        Utils::ParseIntData(data["maxDrawDownRepairDays"], info->maxDrawDownRepairDays);
    ResetFromMs(info->maxDrawDownRepairStartAt, data["maxDrawDownRepairStartAt"]);
    ResetFromMs(info->maxDrawDownRepairEndAt, data["maxDrawDownRepairEndAt"]);
    info->drawDownRepairStatus =
        Utils::ParseIntData(data["drawDownRepairStatus"], info->drawDownRepairStatus);
    info->maxDrawDown = Utils::ParseDoubleData(data["maxDrawDown"], Utils::kMissingDouble);
    ResetFromMs(info->maxDrawDownStartAt, data["maxDrawDownStartAt"]);
    ResetFromMs(info->maxDrawDownEndAt, data["maxDrawDownEndAt"]);
    // The nested repair record is optional; without it maxDrawDownRepair stays null and the flat
    // fields above still hold. Keep this part last, as the return ends the method.
    const Json::Value& repair = data["maxDrawDownRepair"];
    if (!repair.isObject()) return;
    auto r = std::make_shared<QZPUNOLineMaxDrawDownRepair>();
    r->repairDays = Utils::ParseIntData(repair["repairDays"], -1);
    ResetFromMs(r->startAt, repair["startAt"]);
    ResetFromMs(r->endAt, repair["endAt"]);
    ResetFromMs(r->drawDownAt, repair["drawDownAt"]);
    // Falls back to the status of the enclosing answer, so drawDownRepairStatus has to be read
    // before this.
    r->repairStatus = Utils::ParseIntData(repair["repairStatus"], info->drawDownRepairStatus);
    info->maxDrawDownRepair = r;
}

void QZPUNOMgr::ParseStrategyVersion(std::shared_ptr<QZPUNOVersionRequest>& request,
                                     QZPUNOVersionResponse& response, const Json::Value& root) {
    QZPUNOVersionList* info = StartInfo(request, response, root);
    if (!info) return;
    // Here data is the array of versions itself, not an object with a list inside.
    const Json::Value& data = root["data"];
    if (!data.isArray() || data.empty()) return;
    // Sized once before filling, so the references to elements taken in the loop stay valid.
    info->list.resize(data.size());
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& e = data[i];
        QZPUNOVersionItem& item = info->list[i];
        item.id = Utils::ParseStringData(e["id"]);
        item.versionName = Utils::ParseStringWData(e["versionName"]);
        ResetFromMs(item.effectiveDate, e["effectiveDate"]);
        item.description = Utils::ParseStringWData(e["description"]);
        // Kept as the text that was sent, whereas effectiveDate is converted from milliseconds.
        item.createdTime = Utils::ParseStringWData(e["createdTime"]);
    }
}
