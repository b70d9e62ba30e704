/*
 * Fetches the advertised course and reports that its pop-up was closed. Both requests are GETs
 * bound in Init, but their answers travel differently: ParseHome fills a packaged response, while
 * ParseClose sets a code that is posted as a bare value.
 */
#include "datacom/services/woviadv.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager<QZWOVIAdvMgr>(QZBusinessManager::Slot_WOVIAdv);

// The close report's window learns only the server's code.
constexpr int kPlainResponse = 1;

}  // namespace

using namespace std::placeholders;

void QZWOVIAdvMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZWOVIAdvMgr> kHandlers[] = {
        {REQ_WOVIADV_HOME, &QZWOVIAdvMgr::RequestHome},
        {REQ_WOVIADV_CLOSE, &QZWOVIAdvMgr::RequestClose},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZWOVIAdvMgr::RequestHome(QzRequest* request) {
    // Without a user nothing is submitted, so the window gets no notification for this request
    // either.
    if (!UserLoggedIn()) return;
    SendGetRequest(NewFamilyRequest(this, &QZWOVIAdvMgr::ParseHome, request, "woviadv", "home"));
}

void QZWOVIAdvMgr::RequestClose(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZWOVIAdvMgr::ParseClose, request, "woviadv", "close", kPlainResponse);
    const std::shared_ptr<QZWOVIAdvCloseRequest>& record = req->RequestRecord();
    // The parameter is sent even without a host record, with an empty value.
    req->AddParam("courseNo", record ? record->courseNo : std::string());
    SendGetRequest(req);
}

void QZWOVIAdvMgr::ParseHome(std::shared_ptr<QZDataComRequest>&, QQZWOVIAdvResponse& response,
                             const Json::Value& root) {
    // Returning here leaves home null; from this point on a course is always delivered, with
    // default fields if data is missing or not an object.
    if (!root.isObject()) return;
    auto home = std::make_shared<QZWOVIAdvHome>();
    const Json::Value& data = root["data"];
    if (data.isObject()) {
        home->courseNo = QZJsonParseUtils::ParseStringData(data["courseNo"]);
        home->introductionImage = QZJsonParseUtils::ParseStringWData(data["introductionImage"]);
        home->refId = QZJsonParseUtils::ParseStringWData(data["refId"]);
        // Any non-zero number counts as true, so 2 does as well as 1.
        home->type = QZJsonParseUtils::ParseIntData(data["type"], 0) != 0;
    }
    response.home = home;
}

void QZWOVIAdvMgr::ParseClose(std::shared_ptr<QZWOVIAdvCloseRequest>&, QZDataComResponse& response,
                              const Json::Value& root) {
    if (root.isObject()) response.code = QZJsonParseUtils::ParseIntData(root["code"], 0);
}
