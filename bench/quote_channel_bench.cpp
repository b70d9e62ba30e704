// Quote frames per second through the quote channel's receive path (parse, match the pending
// subscription, parse the quote briefs, post the response to a window) against a bare parse of the
// same frames with the same JSON reader, measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/win/messages.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/channels/quote_core.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFramesPerRound = 2000;
constexpr uint64_t kSubscription = 1000;

// An answer for the six indexes of the ball's quote line, as the quote server sends it.
std::string BriefFrame(int variant) {
    const char* codes[] = {"000001", "399001", "399006", "000300", "000688", "899050"};
    std::string data;
    for (int i = 0; i < 6; ++i) {
        const int price = 300000 + variant * 7 + i * 1111;
        data += std::string(i ? "," : "") + R"({"base":{"code":")" + codes[i] + R"(","marketid":)" +
                std::to_string(i % 2) + R"(,"oldmarketcode":"","status":0,"name":"\u6307\u6570)" +
                std::to_string(i) + R"(","precise":2},"newprice":")" + std::to_string(price) +
                R"(","yclose":"301234"})";
    }
    return R"({"Header":{"FrameId":0,"GroupId":0,"ModelId":0,"Length":0,"RawLength":0,"No":)" +
           std::to_string(kSubscription) + R"(,"MsgType":2001,"Info":0},"Body":{"data":[)" + data + "]}}";
}

// With the argument 1 the window takes the responses after each round: freeing them is the user
// interface's work, and doing it during the round adds the allocator's contention between two
// threads that a flood of frames causes (argument 0 measures that too).
constexpr win::UINT kHold = win::WM_USER + 1;
std::atomic<int>* g_received = nullptr;
std::atomic<bool> g_held{false};
std::atomic<bool> g_holding{false};

win::LRESULT ReceiverProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kResponseNotifyMessage) {
        delete reinterpret_cast<NotifyEnvelope*>(lParam);
        g_received->fetch_add(1, std::memory_order_release);
        return 0;
    }
    if (message == kHold) {
        g_holding = true;
        while (g_held.load(std::memory_order_acquire)) std::this_thread::yield();
        g_holding = false;
        return 0;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

template <class Receive>
double Round(const std::vector<std::string>& frames, Receive receive) {
    const auto start = Clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) receive(frames[static_cast<size_t>(i) % frames.size()]);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_QuoteReceiveAgainstBareParse(benchmark::State& state) {
    const bool holdWindow = state.range(0) != 0;
    std::atomic<int> received{0};
    g_received = &received;
    BenchWindow receiver(L"BenchQuoteReceiver", ReceiverProc);
    win::HWND window = receiver.Handle();
    QZBusinessManager::GetInstance().SetUiWindowSlot(&window);

    // The channel is never started: frames go straight into its listener, as the read loop hands
    // them over. The subscription answers through the quote-brief object, as its own would.
    QZQuotePriceMgr briefs;
    QuoteCore channel(nullptr);
    auto request = std::make_shared<QuoteBriefRequest>();
    request->type = QZQuotePriceMgr::kRequestType;
    request->mode = 1;
    auto info = std::make_shared<ParamReqInfo>();
    info->requestNo = kSubscription;
    info->mode = 1;
    info->key = QZQuotePriceMgr::kMsgType;
    info->request = request;
    info->jsonCallback = [&briefs](std::shared_ptr<ParamReqInfo> answered,
                                   std::shared_ptr<Json::Value> frame) {
        briefs.OnQuoteAnswer(std::move(answered), std::move(frame));
    };
    channel.SendRequest(info);

    std::vector<std::string> frames;
    for (int v = 0; v < 16; ++v) frames.push_back(BriefFrame(v));
    double parseSeconds = 0;
    double channelSeconds = 0;
    int posted = 0;
    for (auto _ : state) {
        const double p = Round(frames, [](const std::string& text) {
            Json::Value root;
            benchmark::DoNotOptimize(JsonParseText(text, root));
        });
        if (holdWindow) {
            g_held = true;
            win::PostMessageW(window, kHold, 0, 0);
            while (!g_holding.load()) std::this_thread::yield();
        }
        const double c = Round(
            frames, [&](const std::string& text) { channel.OnText(nullptr, text.data(), text.size()); });
        g_held = false;
        posted += kFramesPerRound;
        while (received.load(std::memory_order_acquire) != posted) std::this_thread::yield();
        parseSeconds += p;
        channelSeconds += c;
        state.SetIterationTime(c);
    }
    const double total = static_cast<double>(state.iterations()) * kFramesPerRound;
    // target: under 2
    SetRatioCounters(state, total, "frames", "parse", parseSeconds, "channel", channelSeconds);

    QZBusinessManager::GetInstance().SetUiWindowSlot(nullptr);
}
BENCHMARK(BM_QuoteReceiveAgainstBareParse)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
