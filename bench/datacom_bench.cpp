// An answer of 10,000 AI stock-selection records taken through the request framework (parse,
// records, packaged result, notification of a window) against a bare jsoncpp parse of the same
// text. Target: under 2x.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <json/reader.h>

#include "bench/ratio_reporter.h"
#include "datacom/core/request_framework.h"
#include "datacom/market/romu.h"
#include "platform/datamgr/data_mgr.h"
#include "platform/datamgr/global_env.h"
#include "platform/win/messages.h"

namespace {

const std::string& Answer() {
    // Built on the first call and kept. Both benchmarks fetch it before their loops, so building
    // it is not timed.
    static const std::string text = [] {
        std::string s = R"({"code":0,"data":{"dataKey":"kelvoro_aiSelect","tradingDay":1704153600000,)"
                        R"("status":"ready_scanned","updateTime":1704160000000,"aiList":[)";
        for (int i = 0; i < 10000; ++i) {
            if (i) s += ',';
            // Record 0 is symbol 600000 in market sz and record 1 is 600001 in sh; the last is
            // 609999, so no symbol repeats.
            s += R"({"symbol":")" + std::to_string(600000 + i) + R"(","market":")" + (i % 2 ? "sh" : "sz") +
                 R"(","name":"股票)" + std::to_string(i) +
                 R"(","analysisDetails":"量价齐升，资金持续流入，技术形态良好","currentTime":)" +
                 std::to_string(1704160000000LL + i) + "}";
        }
        return s + "]}}";
    }();
    return text;
}

void BM_BareJsonParse(benchmark::State& state) {
    const std::string& text = Answer();
    for (auto _ : state) {
        // Builder and reader are made anew in each iteration, so the baseline pays for their setup
        // as well as for the parse.
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

// Needed to register the class. The posted results never get here, because the benchmark takes
// them from the queue without dispatching them.
win::LRESULT Quiet(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return win::DefWindowProcW(h, m, w, l);
}

void BM_FrameworkAnswer(benchmark::State& state) {
    // A host: environment, data manager and a window that takes the results.
    auto env = std::make_shared<CGlobalEnv>();
    auto* mgr = new CDataMgr;
    env->SetDataMgr(mgr);
    CGlobalEnv::SetGlobalEnv(env);
    win::WNDCLASSEXW wc;
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = L"DataComBenchWindow";
    win::RegisterClassExW(&wc);
    const win::HWND window = win::CreateWindowExW(0, L"DataComBenchWindow", L"", 0, 0, 0, 0, 0, win::HWND(),
                                                  nullptr, nullptr, nullptr);
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    registry->Initialize();
    // Must outlive the requests: each one binds a plain pointer to it.
    QZROMUMgr family;

    const std::string& text = Answer();
    QzRequest request;
    request.window = window;
    request.requestId = REQ_ROMU_ENTRY;
    request.messageId = win::WM_USER + 1;
    size_t stocks = 0;
    for (auto _ : state) {
        using namespace std::placeholders;
        auto req = std::make_shared<DataComRequest<QZROMUEntryRequest, QZROMUEntryResponse>>(
            std::bind(&QZROMUMgr::ParseEntry, &family, _1, _2, _3), &request, 0);
        // Hands the text straight to the request's callback, as if an answer had arrived, so no
        // network time is measured.
        req->callback(req, text.c_str(), static_cast<unsigned>(text.size()));
        win::MSG msg;
        // Empties the queue in every iteration, so results do not pile up and the cost of freeing
        // them counts towards the measured path.
        while (win::PeekMessageW(&msg, window, 0, 0, win::PM_REMOVE)) {
            // lParam carries a handle, not a pointer, and the environment turns it into the
            // object. The handle and the object's reference are given back separately, and the
            // records are read before either goes.
            if (win::IUnknown* object = env->QueryObjectHandle(msg.lParam)) {
                // Gives null for a result of another type; stocks then keeps its value and the
                // check after the loop can catch it.
                auto* packaged = dynamic_cast<CPackager<QZROMUEntryResponse>*>(object);
                if (packaged && packaged->data.info) stocks = packaged->data.info->aiList.size();
                env->ReleaseObjectHandle(msg.lParam);
                object->Release();
            }
        }
    }
    // Guards against timing a path that dropped the answer: fewer than 10000 records, or none,
    // makes the run an error instead of a fast result.
    if (stocks != 10000) state.SkipWithError("the records did not arrive");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));

    // The registry goes first, while the environment and the data manager are still in place. The
    // manager is detached from the environment before its last use here, the Release.
    registry->UnInitialize();
    mgr->Shutdown();
    win::DestroyWindow(window);
    CGlobalEnv::SetGlobalEnv(nullptr);
    env->SetDataMgr(nullptr);
    mgr->Release();
}
// Uses the baseline's unit, because the reporter divides times that are expressed in each run's
// own unit.
BENCHMARK(BM_FrameworkAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The measured name comes first, then the baseline. Both must match the registered names
    // exactly; a pair with an unknown name prints no ratio.
    RatioReporter reporter({{"BM_FrameworkAnswer", "BM_BareJsonParse"}}, "target: under 2");
    return RunRatioBenchmarks(argc, argv, reporter);
}
