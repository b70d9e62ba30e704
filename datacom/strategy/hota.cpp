/*
 * Serves three requests: an asset distribution, a list of share offerings and the latest strategy
 * files. Init binds each id to a handler, which builds the request from the host's record and
 * sends it; the matching parse member later fills the response. Every parser begins with ReadHead,
 * then creates the info only if the data member has the expected kind, and leaves its list to a
 * helper. A window can therefore receive a code and message with a null info.
 */
#include "datacom/strategy/hota.h"

#include <functional>

#include "datacom/core/request_framework.h"

namespace {

// The initialiser is run for its effect of installing the manager during static initialisation.
const bool kInstalled = QZBusinessManager::InstallManager<QZHOTAMgr>(QZBusinessManager::Slot_HOTA);

// The start every answer shares: the request, and the service's code and message from the
// root under the names this request uses. False when the root is not an object.
template <class Req, class Resp>
bool ReadHead(std::shared_ptr<Req>& request, Resp& response, const Json::Value& root, const char* code,
              const char* message) {
    // Set before the root is checked, so even an unusable answer carries the request it belongs
    // to.
    response.request = request;
    if (!root.isObject()) return false;
    response.code = QZJsonParseUtils::ParseIntData(root[code], 0);
    response.message = QZJsonParseUtils::ParseStringWData(root[message]);
    return true;
}

// A date in seconds; missing, zero or negative leaves no date.
void ReadDate(const Json::Value& item, const char* key, QZTimeTD& date) {
    const Json::Value& v = item[key];
    // The date is left untouched here and for values not above 0, so a caller's default survives;
    // an unreadable value falls back to 0 and is treated likewise.
    if (v.isNull()) return;
    const int64_t seconds = QZJsonParseUtils::ParseInt64Data(v, 0);
    if (seconds > 0) date.Reset(seconds);
}

double ReadDouble(const Json::Value& item, const char* key) {
    return QZJsonParseUtils::ParseDoubleData(item[key]);
}

}  // namespace

using namespace std::placeholders;

void QZHOTAMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZHOTAMgr> kHandlers[] = {
        {REQ_HOTA_ASSETDISTRIBUTION, &QZHOTAMgr::OnAssetDistributionRequest},
        {REQ_HOTA_FINANCEIPO, &QZHOTAMgr::OnFinanceIPORequest},
        {REQ_HOTA_STRATEGYLATEST, &QZHOTAMgr::OnStrategyLatestRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZHOTAMgr::OnAssetDistributionRequest(QzRequest* request) {
    // A null request is dropped without sending anything.
    if (!request) return;
    auto req =
        NewFamilyRequest(this, &QZHOTAMgr::ParseAssetDistribution, request, "hota", "assetDistribution");
    req->signKind = ReqContent_Params;
    req->AddParam("courseNo", req->RequestRecord()->courseNo);
    SendGetRequest(req);
}

void QZHOTAMgr::OnFinanceIPORequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZHOTAMgr::ParseFinanceIPO, request, "hota", "financeIPO");
    // This request goes to the information centre, so its signing kind and its send call differ
    // from those of the two GET requests and must be changed together.
    req->signKind = ReqContent_InfoCenter;
    // As a compact JSON writer puts it: no blanks, a line feed at the end.
    req->body = "{\"Tp\":" + std::to_string(req->RequestRecord()->Tp) + "}\n";
    SendPostInfoCenter(req);
}

void QZHOTAMgr::OnStrategyLatestRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZHOTAMgr::ParseStrategyLatest, request, "hota", "strategyLatest");
    req->signKind = ReqContent_Params;
    // These two values are fixed for each call; only contentType comes from the host's record.
    req->AddInt64Param("materialServiceType", 5);
    req->AddInt64Param("materialType", 4);
    req->AddInt64Param("contentType", req->RequestRecord()->contentType);
    SendGetRequest(req);
}

void QZHOTAMgr::ParseAssetDistribution(std::shared_ptr<QZHOTAGetAssetDistributionRequest>& request,
                                       QZHOTAGetAssetDistributionResponse& response,
                                       const Json::Value& root) {
    // The key names are passed in because the services spell them differently: lower-case "code"
    // and "message" here, "Code" and "Msg" for the offerings.
    if (!ReadHead(request, response, root, "code", "message")) return;
    const Json::Value& data = root["data"];
    // The code just read is not consulted: data is parsed whatever the code says, and a missing or
    // non-object data leaves info null while code and message stay filled.
    if (!data.isObject()) return;
    auto info = std::make_shared<QZHOTAGetAssetDistributionInfo>();
    // The response shares this object from the start, so the fields filled in below show up in it
    // without a second assignment.
    response.info = info;
    const Json::Value& asset = data["asset"];
    // A missing asset leaves the ratios at their defaults but does not stop the industry list
    // below from being read.
    if (asset.isObject()) {
        info->planCode = QZJsonParseUtils::ParseStringData(asset["planCode"]);
        info->totalHold = ReadDouble(asset, "totalHold");
        info->stockRatio = ReadDouble(asset, "stockRatio");
        info->etfRatio = ReadDouble(asset, "etfRatio");
        info->ipoRatio = ReadDouble(asset, "ipoRatio");
        info->generalRatio = ReadDouble(asset, "generalRatio");
        info->hasAssetConfig = QZJsonParseUtils::ParseBoolData(asset["hasAssetConfig"], false);
    }
    ParseIndustryList(data["industry"], info->industry);
}

void QZHOTAMgr::ParseFinanceIPO(std::shared_ptr<QZHOTAFinanceIPORequest>& request,
                                QZHOTAFinanceIPOResponse& response, const Json::Value& root) {
    if (!ReadHead(request, response, root, "Code", "Msg")) return;
    const Json::Value& data = root["Data"];
    // An empty array passes this check, so an answer without offerings gives an info with an empty
    // list, whereas a missing or non-array Data gives no info.
    if (!data.isArray()) return;
    auto info = std::make_shared<QZHOTAFinanceIPOInfo>();
    response.info = info;
    // Expire stands beside Data at the root, not inside it.
    info->expire = QZJsonParseUtils::ParseInt64Data(root["Expire"], 0);
    ParseIPOList(data, *info);
}

void QZHOTAMgr::ParseStrategyLatest(std::shared_ptr<QZHOTAStrategyLatestRequest>& request,
                                    QZHOTAStrategyLatestResponse& response, const Json::Value& root) {
    if (!ReadHead(request, response, root, "code", "message")) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    auto info = std::make_shared<QZHOTAStrategyLatestInfo>();
    response.info = info;
    // If files is missing or not an array, the info is still delivered with an empty list.
    ParseFileList(data["files"], info->files);
}

void QZHOTAMgr::ParseIndustryList(const Json::Value& value, std::vector<QZHOTAIndustryItem>& out) {
    if (!value.isArray() || value.empty()) return;
    // Sized up front so that positions match the answer: for an object, a number and an object,
    // out holds three items and the middle one keeps its defaults.
    out.resize(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& e = value[i];
        if (!e.isObject()) continue;
        QZHOTAIndustryItem& item = out[i];
        item.sortNum = QZJsonParseUtils::ParseIntData(e["sortNum"], 0);
        item.plateCode = QZJsonParseUtils::ParseStringData(e["plateCode"]);
        item.plateName = QZJsonParseUtils::ParseStringWData(e["plateName"]);
        item.ratio = ReadDouble(e, "ratio");
    }
}

void QZHOTAMgr::ParseIPOList(const Json::Value& value, QZHOTAFinanceIPOInfo& out) {
    if (!value.isArray() || value.empty()) return;
    out.data.resize(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& e = value[i];
        // As in the industry list, an element that is no object keeps its slot with default
        // values, so data has as many items as the array.
        if (!e.isObject()) continue;
        QZHOTAIPOItem& item = out.data[i];
        item.CompanyCode = QZJsonParseUtils::ParseStringData(e["CompanyCode"]);
        item.CompanyName = QZJsonParseUtils::ParseStringWData(e["CompanyName"]);
        // Dates go through ReadDate so that an offering without one, or with 0, keeps an unset
        // date instead of one at time 0.
        ReadDate(e, "OnlineStartDate", item.OnlineStartDate);
        ReadDate(e, "OnlineEndDate", item.OnlineEndDate);
        item.Sponsor = QZJsonParseUtils::ParseStringWData(e["Sponsor"]);
        item.IssuePrice = ReadDouble(e, "IssuePrice");
        item.IssuePriceMax = ReadDouble(e, "IssuePriceMax");
        item.IssuePriceMin = ReadDouble(e, "IssuePriceMin");
        item.IssuePE = ReadDouble(e, "IssuePE");
        item.Industry = QZJsonParseUtils::ParseStringWData(e["Industry"]);
        item.IndustryPE = ReadDouble(e, "IndustryPE");
        ReadDate(e, "LotRatePubDate", item.LotRatePubDate);
        ReadDate(e, "ListDate", item.ListDate);
        item.Tag = QZJsonParseUtils::ParseStringWData(e["Tag"]);
        item.TagNum = QZJsonParseUtils::ParseIntData(e["TagNum"], 0);
        item.ProspectusURL = QZJsonParseUtils::ParseStringData(e["ProspectusURL"]);
        item.Exch = QZJsonParseUtils::ParseStringData(e["Exch"]);
        item.MarketID = QZJsonParseUtils::ParseIntData(e["MarketID"], 0);
        item.LotRateOnline = ReadDouble(e, "LotRateOnline");
    }
}

// Flattens the nested lists: the entries of each file's fileInfo are appended to out one after
// another, and which file an entry came from is not kept.
void QZHOTAMgr::ParseFileList(const Json::Value& value, std::vector<QZHOTAFileItem>& out) {
    if (!value.isArray() || value.empty()) return;
    for (const Json::Value& file : value) {
        // An outer element that is no object, or that has no entries, adds nothing, unlike the
        // inner elements below.
        if (!file.isObject()) continue;
        const Json::Value& entries = file["fileInfo"];
        if (!entries.isArray() || entries.empty()) continue;
        // Marks where this file's entries begin. With two entries in the first file and three in
        // the second, first is 0 and then 2, and out ends with five items.
        const size_t first = out.size();
        out.resize(first + entries.size());
        for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
            const Json::Value& e = entries[i];
            // The slot was already added, so an entry of the wrong kind stays in the list with an
            // empty name and content.
            if (!e.isObject()) continue;
            out[first + i].fileName = QZJsonParseUtils::ParseStringWData(e["fileName"]);
            out[first + i].fileContent = QZJsonParseUtils::ParseStringData(e["fileContent"]);
        }
    }
}
