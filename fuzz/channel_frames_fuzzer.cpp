// Quote and push frames through the channels' receive path into the business objects: the
// business manager started with the real hub, quote and push channels (never connected) and the
// quote-brief, stock-movement and information objects. The quote channel holds a brief
// subscription (No 1000) and the movement subscription (No 1001); the push channel holds the
// information topic "case_topic_x". Every input is one text frame given to both channels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/encrypted_testing.h"
#include "fuzz/fuzz_support.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/channels/push_core.h"
#include "tray/channels/quote_core.h"
#include "tray/runtime/business_factory.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/hub_testing.h"
#include "tray/runtime/request_info.h"
#include "tray/runtime/track_reporter.h"

namespace {

// Decodes the JSON in __json, sets isCaseStock to 1 where it is absent and returns the text
// encoded again. CDATA lets the script stand in the XML without escaping.
constexpr char kPromoteScript[] =
    "<root><lypromote><![CDATA[local m = cjson.decode(__json)\n"
    "if m.isCaseStock == nil then m.isCaseStock = 1 end\n"
    "return cjson.encode(m)]]></lypromote></root>";

// Factory that builds the objects under test and keeps a plain pointer to each, while ownership
// goes to the caller through the unique_ptr. The pointers are valid only as long as that owner
// keeps the objects. Kinds this target does not exercise are returned as null.
struct Objects : IBusinessFactory {
    void InitializeWebSocketClient() override {}
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override { return Keep(price); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override { return Keep(abnormal); }
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override { return Keep(information); }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return nullptr; }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override { return nullptr; }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override { return nullptr; }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub, const std::wstring& folder) override {
        return std::make_unique<QZHttpManager>(hub, folder);
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) override {
        auto made = std::make_unique<PushCore>(hub);
        made->SetHttpPost([](std::shared_ptr<ParamReqInfo>) { return false; });  // stays unconnected
        // Taken before the return hands ownership over, since made is empty afterwards.
        push = made.get();
        return made;
    }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) override {
        auto made = std::make_unique<QuoteCore>(hub);
        quote = made.get();
        return made;
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter*) override { return nullptr; }

    // Records the new object in out before giving it away. T is deduced from the member passed in,
    // so the type of that member decides which class is built.
    template <class T>
    static std::unique_ptr<QZBusinessObject> Keep(T*& out) {
        auto made = std::make_unique<T>();
        out = made.get();
        return made;
    }
    // Null until the matching Create call has run.
    QZQuotePriceMgr* price = nullptr;
    QZStockAbnormalMgr* abnormal = nullptr;
    QZInfomationMgr* information = nullptr;
    PushCore* push = nullptr;
    QuoteCore* quote = nullptr;
};

// Brings the whole set up once, in a fixed order: files, factory, Initialize, then the
// subscriptions. The subscriptions give later frames a callback to reach, so parsing can go beyond
// the channels into the business objects.
struct Running {
    Running() {
        auto& folder = fuzz_support::Folder();
        // The files have to be on disk before Initialize starts the objects that may read them.
        hub_fixtures::WriteHubFiles(folder, keys);
        folder.Write("Config/promotescript.xml", kPromoteScript);
        auto owned = std::make_unique<Objects>();
        // Saved first because SetFactory takes the unique_ptr, and the pointers inside are needed
        // for the rest of the run.
        objects = owned.get();
        QZBusinessManager& manager = QZBusinessManager::GetInstance();
        manager.SetFactory(std::move(owned));
        // The code below dereferences the data center, quote and push, so it must come after this
        // call.
        manager.Initialize();
        manager.GetDataCenter()->ReloadSelfStock();

        auto brief = std::make_shared<ParamReqInfo>();
        // The two quote subscriptions need different numbers, 1000 here and 1001 below, to stay
        // distinguishable.
        brief->requestNo = 1000;
        brief->key = QZQuotePriceMgr::kMsgType;
        brief->mode = 1;
        brief->request = std::make_shared<QuoteBriefRequest>();
        // Captures this and looks up price when a frame arrives. That holds because the one
        // Running object is never destroyed.
        brief->jsonCallback = [this](std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame) {
            objects->price->OnQuoteAnswer(std::move(info), std::move(frame));
        };
        objects->quote->SendRequest(brief);
        auto movements = std::make_shared<ParamReqInfo>();
        movements->requestNo = 1001;
        movements->key = QZStockAbnormalMgr::kMsgType;
        movements->mode = 1;
        movements->jsonCallback = [this](std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame) {
            objects->abnormal->OnQuotePush(std::move(info), std::move(frame));
        };
        objects->quote->SendRequest(movements);

        auto request = std::make_shared<InfomationRequest>();
        request->topic = "case_topic_x";
        auto topic = std::make_shared<ParamReqInfo>();
        // The topic is given both as the body and inside the request record; keep the two equal.
        topic->body = request->topic;
        topic->mode = 1;
        topic->request = request;
        // Parses into a local response that is then dropped, as the parsing itself is what is
        // exercised. A null frame is skipped because ParsePushMessage takes a reference.
        topic->jsonCallback = [this](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> frame) {
            InfomationResponse response;
            if (frame) objects->information->ParsePushMessage(*frame, response);
        };
        objects->push->Subscribe(topic);
    }
    // Initialised before the constructor body, which passes it to WriteHubFiles, and kept for as
    // long as Running lives.
    kq_fixtures::ScopedKeys keys;
    Objects* objects = nullptr;
};

}  // namespace

// The objects persist between inputs, so what one frame leaves behind can affect the next, and a
// failure may need the earlier inputs to repeat.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Running* running = new Running();  // for the whole run
    const char* text = reinterpret_cast<const char*>(data);
    // The input has no terminating zero, so the size must go with the pointer. The quote channel
    // gets the frame first, then the push channel gets the same bytes.
    running->objects->quote->OnText(nullptr, text, size);
    running->objects->push->OnText(nullptr, text, size);
    return 0;
}
