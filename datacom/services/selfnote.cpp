/*
 * Asks the information centre when the user wrote notes on an instrument. Init binds the request
 * id to RequestHis, which posts the text HisBody builds; ParseHis later turns the answer's array
 * into times.
 */
#include "datacom/services/selfnote.h"

#include <cstring>
#include <functional>

#include <json/writer.h>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// Evaluated for its side effect: static initialisation installs the manager in its slot.
const bool kInstalled = QZBusinessManager::InstallManager<QZSelfNoteMgr>(QZBusinessManager::Slot_SelfNote);

}  // namespace

using namespace std::placeholders;

void QZSelfNoteMgr::Init() {
    static constexpr QZBusinessManager::Binding<QZSelfNoteMgr> kHandlers[] = {
        {REQ_SELFNOTE_HIS, &QZSelfNoteMgr::RequestHis}};
    QZSingleton<QZBusinessManager>::GetInstance()->BindRequestHandlers(this, kHandlers);
}

std::string QZSelfNoteMgr::HisBody(const QZSelfNoteHisRequest& record) {
    Json::Value body(Json::objectValue);
    body["Uid"] = QZBaseData::GetUserID();
    body["ProjectID"] = QZBaseData::GetSysProductID();
    body["Exch"] = QZBaseDataConvert::ConvertCodeToMarketName(record.market);
    // The length is capped at the array size, so a code filling all 32 bytes is taken whole
    // instead of being read past its end.
    body["Inst"] = std::string(record.code, strnlen(record.code, sizeof record.code));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, body) + "\n";
}

void QZSelfNoteMgr::RequestHis(QzRequest* request) {
    auto req = NewFamilyRequest(this, &QZSelfNoteMgr::ParseHis, request, "selfnote", "his");
    req->signKind = ReqContent_InfoCenter;
    const std::shared_ptr<QZSelfNoteHisRequest>& record = req->RequestRecord();
    req->body = HisBody(record ? *record : QZSelfNoteHisRequest());
    SendPostInfoCenter(req);
}

void QZSelfNoteMgr::ParseHis(std::shared_ptr<QZSelfNoteHisRequest>& request, QZSelfNoteHisResponse& response,
                             const Json::Value& root) {
    QZSelfNoteHisInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["Data"];
    if (!data.isArray()) return;
    info->times.resize(data.size());
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        // An unreadable element becomes time 0 rather than being skipped, so times[i] belongs to
        // element i.
        info->times[i].Reset(QZJsonParseUtils::ParseInt64Data(data[i], 0));
    }
}
