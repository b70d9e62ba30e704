/*
 * Answers the course pages' requests by two routes. Page requests are bound by id in Init, carry
 * the course id to a configured URL, and have the answer's JSON read into a response by the parse
 * method chosen with the request. The course list comes instead from a local JSON file named in
 * the same URL table, read synchronously and filtered by the user's permissions. The methods keep
 * no state between requests.
 */
#include "datacom/strategy/velk.h"

#include <functional>

#include <json/reader.h>

#include "common/text.h"
#include "datacom/core/answer_readers.h"
#include "datacom/core/datacom_helpers.h"
#include "datacom/core/request_framework.h"
#include "platform/mfc/file.h"
#include "platform/win/files.h"

namespace {

// Exists for its initialiser, which installs the manager during static initialisation, in no fixed
// order against other source files' statics.
const bool kInstalled = QZBusinessManager::InstallManager<QZVELKMgr>(QZBusinessManager::Slot_VELK);

constexpr const char* kGroup = "velk";

// The pages' "course_id": the data manager's text for the course, sent even when empty.
template <class Req, class Resp>
bool AddCourse(DataComRequest<Req, Resp>& req) {
    const std::string& courseId = req.RequestRecord()->courseId;
    // An empty course id makes the caller drop the request, sending nothing.
    if (courseId.empty()) return false;
    req.AddParam("course_id", QueryUserGroupID(courseId));
    return true;
}

// The four requests on the page URL differ only in what their answer's parse takes.
template <class Req, class Resp>
void SendPageRequest(QZVELKMgr* mgr,
                     void (QZVELKMgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                     QzRequest* request) {
    // The record and response types follow from the parse method passed in; the record type must
    // have a courseId.
    if (!request) return;
    auto req = NewFamilyRequest(mgr, parse, request, kGroup, "home");
    if (!AddCourse(*req)) return;
    SendGetRequest(req);
}

// The program folder in the programs' notation, from the executable's path.
std::wstring ProgramFolderPath() {
    wchar_t module[win::MAX_PATH] = {};
    // The call returns the number of characters written, 0 on failure, which makes the result
    // empty too. C:\App\x.exe gives C:\App, without the closing separator, as VELKCourseFilePath
    // expects.
    const std::wstring path(module, win::GetModuleFileNameW(nullptr, module, win::MAX_PATH));
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

std::wstring VELKCourseFilePath(const std::string& configured) {
    if (configured.empty()) return std::wstring();
    auto full = [](const std::wstring& path) {
        wchar_t buffer[4 * win::MAX_PATH] = {};
        const win::DWORD n = win::GetFullPathNameW(path.c_str(), 4 * win::MAX_PATH, buffer, nullptr);
        // A result of 0 means failure, and one at or above the buffer size means the path did not
        // fit; both become empty.
        return n && n < 4 * win::MAX_PATH ? std::wstring(buffer, n) : std::wstring();
    };
    const std::wstring folder = full(ProgramFolderPath());
    const std::wstring path = full(Utf8ToWide(configured));
    if (folder.empty() || path.size() <= folder.size() + 1) return std::wstring();
    // The separator check keeps out siblings that share the prefix, such as C:\Apple\a for C:\App.
    // The comparison is case-sensitive, so c:\app\a is refused too.
    if (path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != L'\\') return std::wstring();
    return path;
}

namespace {

// The whole file, when it is at most `limit` bytes long.
bool ReadBoundedFile(const std::wstring& path, unsigned limit, std::string& out) {
    try {
        mfc::CFile file;
        if (!file.Open(path.c_str(),
                       mfc::CFile::modeRead | mfc::CFile::typeBinary | mfc::CFile::shareDenyNone))
            return false;
        const win::ULONGLONG length = file.GetLength();
        // Checked before the buffer is allocated; a length that passes fits in an unsigned, so the
        // casts below lose nothing.
        if (length > limit) return false;
        out.assign(static_cast<size_t>(length), '\0');
        const win::UINT read = length ? file.Read(out.data(), static_cast<win::UINT>(length)) : 0;
        file.Close();
        // A short read counts as failure, and its partial text is thrown away so that it is never
        // parsed.
        if (read != length) out.clear();
        return read == length;
    } catch (...) {
        out.clear();
        return false;
    }
}

}  // namespace

using namespace std::placeholders;

void QZVELKMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZVELKMgr> kHandlers[] = {
        {REQ_VELK_HOME, &QZVELKMgr::OnHomeRequest},         {REQ_VELK_HOLDER, &QZVELKMgr::OnHolderRequest},
        {REQ_VELK_RANK, &QZVELKMgr::OnRankRequest},         {REQ_VELK_INOUT, &QZVELKMgr::OnInoutRequest},
        {REQ_VELK_HISINOUT, &QZVELKMgr::OnHisInoutRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
    // The handler holds a bare pointer to this manager, which must therefore outlive the
    // registration.
    registry->RegisterSyncRequest("QZVELKRequest", std::bind(&QZVELKMgr::OnListNotification, this, _1));
}

void QZVELKMgr::OnHomeRequest(QzRequest* request) {
    SendPageRequest(this, &QZVELKMgr::ParseHome, request);
}

void QZVELKMgr::OnHolderRequest(QzRequest* request) {
    SendPageRequest(this, &QZVELKMgr::ParseHolder, request);
}

void QZVELKMgr::OnRankRequest(QzRequest* request) {
    SendPageRequest(this, &QZVELKMgr::ParseRank, request);
}

void QZVELKMgr::OnInoutRequest(QzRequest* request) {
    SendPageRequest(this, &QZVELKMgr::ParseInout, request);
}

void QZVELKMgr::OnHisInoutRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZVELKMgr::ParseHisInout, request, kGroup, "inout");
    const QZTimeTD& day = req->RequestRecord()->tradingDay;
    if (!day.isValid() || !AddCourse(*req)) return;
    // Seconds go out as milliseconds, 1700000000 as 1700000000000, the reverse of what
    // ReadMillisecondTime does.
    req->AddInt64Param("tradingDay", day.toTimeStamp() * 1000);
    SendGetRequest(req);
}

bool QZVELKMgr::OnListNotification(std::shared_ptr<QZAsyncMessage> message) {
    return MakeSyncHandler<QZVELKRequest, QZVELKList>(std::bind(&QZVELKMgr::FillList, this, _1, _2))(
        std::move(message));
}

bool QZVELKMgr::FillList(QZVELKRequest& request, QZVELKList& list) {
    // A file that cannot be read, or a path outside the program folder, reads as no text.
    std::string text;
    const std::wstring path =
        VELKCourseFilePath(QZSingleton<QZBusinessManager>::GetInstance()->GetUrl(kGroup, "list"));
    // The result can be ignored, because every failure leaves the text empty.
    if (!path.empty()) ReadBoundedFile(path, kMaxListFileBytes, text);
    // A text that does not parse whole leaves no root: the reader keeps what it read before
    // the fault.
    Json::Value root;
    if (!Json::Reader().parse(text, root)) root = Json::Value();
    // A missing, oversized, empty or broken file arrives here as a null root, which ParseList
    // refuses.
    return ParseList(&request, &list, root);
}

// Appends courses in file order without clearing the list first. False means there was no usable
// course array; true can still come with nothing added, when onlyPermitted drops every course.
bool QZVELKMgr::ParseList(QZVELKRequest* request, QZVELKList* list, const Json::Value& root) {
    if (!request || !list || !root.isObject()) return false;
    const Json::Value& courses = root["list"];
    if (!courses.isArray() || courses.empty()) return false;
    for (const Json::Value& course : courses) {
        // Only objects (and null, which reads as an empty course) have members to read.
        if (!course.isObject() && !course.isNull()) continue;
        QZVELKListItem item;
        item.title = QZJsonParseUtils::ParseStringWData(course["title"]);
        item.desc = QZJsonParseUtils::ParseStringWData(course["desc"]);
        item.power = QZJsonParseUtils::ParseStringData(course["power"]);
        QZUserPowerV2* power = nullptr;
        item.hasPower = QueryUserPower(item.power, &power);
        // The permission time needs both a granted permission and its record. If either is
        // lacking, the course takes the second branch and is kept only when onlyPermitted is off.
        if (item.hasPower && power) {
            item.powerTime.Reset(static_cast<int64_t>(static_cast<uint64_t>(power->powerTime)));
            list->list.push_back(std::move(item));
        } else if (!request->onlyPermitted) {
            list->list.push_back(std::move(item));
        }
    }
    return true;
}

void QZVELKMgr::ParseHome(std::shared_ptr<QZVELKHomeRequest>& request, QZVELKHomeResponse& response,
                          const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    info->courseName = QZJsonParseUtils::ParseStringWData(data["courseName"]);
    info->quantDesc = QZJsonParseUtils::ParseStringWData(data["quantDesc"]);
    // The flag is true for status 0, which is also the default for a missing value; status 1 gives
    // false.
    info->status = QZJsonParseUtils::ParseIntData(data["status"], 0) == 0;
    info->disclaimer = QZJsonParseUtils::ParseStringWData(data["disclaimer"]);
    info->currentReturns = QZJsonParseUtils::ParseDoubleData(data["currentReturns"]);
    info->maxRangeReturns = QZJsonParseUtils::ParseDoubleData(data["maxRangeReturns"]);
    const Json::Value& tags = data["quantTags"];
    if (tags.isArray() && !tags.empty()) {
        info->quantTags.resize(tags.size());
        for (Json::ArrayIndex i = 0; i < tags.size(); ++i)
            info->quantTags[i] = QZJsonParseUtils::ParseStringWData(tags[i]);
    }
    const Json::Value& fields = data["displayFields"];
    if (fields.isArray() && !fields.empty()) {
        // Sized once before filling, so the reference to each field stays valid while its members
        // are set.
        info->displayFields.resize(fields.size());
        for (Json::ArrayIndex i = 0; i < fields.size(); ++i) {
            const Json::Value& f = fields[i];
            QZVELKDisplayField& field = info->displayFields[i];
            field.name = QZJsonParseUtils::ParseStringWData(f["name"]);
            field.value = QZJsonParseUtils::ParseStringWData(f["value"]);
            field.color = QZJsonParseUtils::ParseStringWData(f["color"]);
            field.instructions = QZJsonParseUtils::ParseStringWData(f["instructions"]);
            field.unit = QZJsonParseUtils::ParseStringWData(f["unit"]);
        }
    }
}

void QZVELKMgr::ParseHolder(std::shared_ptr<QZVELKHolderRequest>& request, QZVELKHolderResponse& response,
                            const Json::Value& root) {
    response.request = request;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& hold = data["holdInfo"];
    if (!hold.isObject()) return;
    const Json::Value& list = hold["list"];
    if (!list.isArray() || list.empty()) return;
    // Created only once there is at least one entry, so an empty or malformed holding list sets no
    // info.
    auto info = std::make_shared<QZVELKHolderInfo>();
    response.info = info;
    info->list.resize(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        QZVELKHolderItem& item = info->list[i];
        item.stock = ReadStockID(e);
        item.inTime = ReadMillisecondTime(e["inTime"]);
        item.returns = QZJsonParseUtils::ParseDoubleData(e["returns"]);
        item.lastPx = QZJsonParseUtils::ParseDoubleData(e["lastPx"]);
    }
}

// Works as ParseHolder does, but the array sits directly under data. Entries keep the order of the
// answer.
void QZVELKMgr::ParseRank(std::shared_ptr<QZVELKRankRequest>& request, QZVELKRankResponse& response,
                          const Json::Value& root) {
    response.request = request;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& rank = data["historyRank"];
    if (!rank.isArray() || rank.empty()) return;
    auto info = std::make_shared<QZVELKRankInfo>();
    response.info = info;
    info->historyRank.resize(rank.size());
    for (Json::ArrayIndex i = 0; i < rank.size(); ++i) {
        const Json::Value& e = rank[i];
        QZVELKRankItem& item = info->historyRank[i];
        item.stock = ReadStockID(e);
        item.inTime = ReadMillisecondTime(e["inTime"]);
        item.outTime = ReadMillisecondTime(e["outTime"]);
        item.returns = QZJsonParseUtils::ParseDoubleData(e["returns"]);
    }
}

namespace {

// One in/out trade; its time is under `timeKey`.
void ReadTrade(const Json::Value& e, const char* timeKey, QZVELKTradeStock& stock) {
    stock.stock = ReadStockID(e);
    stock.time = ReadMillisecondTime(e[timeKey]);
    stock.returns = QZJsonParseUtils::ParseDoubleData(e["returns"]);
    stock.tradeWay = QZJsonParseUtils::ParseIntData(e["tradeWay"], 0);
}

}  // namespace

void QZVELKMgr::ParseInout(std::shared_ptr<QZVELKInoutRequest>& request, QZVELKInoutResponse& response,
                           const Json::Value& root) {
    response.request = request;
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& inout = data["inOutInfo"];
    if (!inout.isObject()) return;
    // Made as soon as inOutInfo is an object, so unlike in ParseHolder the info can be present
    // with both lists empty.
    auto info = std::make_shared<QZVELKInoutInfo>();
    response.info = info;
    const Json::Value& latest = inout["latestStock"];
    if (latest.isObject()) {
        // The single latest trade is kept as a list of at most one element, whose size tells
        // whether there was one.
        info->latestStock.resize(1);
        ReadTrade(latest, "inTime", info->latestStock[0]);
    }
    const Json::Value& tabs = inout["tabTradingDay"];
    if (tabs.isArray() && !tabs.empty()) {
        // Each element is a bare millisecond number. A day of 1700000000000 is kept as 1700000000,
        // and OnHisInoutRequest would send it as the original number again.
        info->tabTradingDay.resize(tabs.size());
        for (Json::ArrayIndex i = 0; i < tabs.size(); ++i)
            info->tabTradingDay[i] = ReadMillisecondTime(tabs[i]);
    }
}

void QZVELKMgr::ParseHisInout(std::shared_ptr<QZVELKHisInoutRequest>& request,
                              QZVELKHisInoutResponse& response, const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    const Json::Value& stocks = data["stocks"];
    // A day without trades ends here with info already set by StartInfo and no stocks added.
    if (!stocks.isArray() || stocks.empty()) return;
    info->stocks.resize(stocks.size());
    for (Json::ArrayIndex i = 0; i < stocks.size(); ++i) ReadTrade(stocks[i], "time", info->stocks[i]);
}
