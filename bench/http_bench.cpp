// Requests per second through the HTTP dispatcher (a signed GET of sign kind 4 with the hub's
// headers) against a bare libcurl easy transfer to the same loopback server, in the same run.
// Both open a fresh connection per request, as the dispatcher always does.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/request_info.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HttpReply;
using testing_support::HttpServer;

// One iteration runs a round of each kind, so it makes 400 requests.
constexpr int kRequestsPerRound = 200;
constexpr char kAnswer[] = R"({"code":0,"data":{"list":[1,2,3],"msg":"ok"}})";

// libcurl may deliver a body in several pieces, so each is appended. Returning any count other
// than the bytes offered would make it abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool BareGet(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Closes the connection after the transfer, to match the dispatcher's fresh connection per
    // request.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    // CURLE_OK covers the transfer only, and an HTTP error status would still pass it; comparing
    // the body catches that.
    return ok && body == kAnswer;
}

bool ManagerGet(QZHttpManager& http, const std::string& url) {
    auto info = std::make_shared<ParamReqInfo>();
    info->url = url;
    info->params = {{"600000", "code"}, {"1", "market"}, {"20", "count"}};
    bool ok = false;
    // The callback writes to a local variable by reference, so it has to run before Get returns.
    // The && below reads ok only after that call.
    info->callback = [&ok](std::shared_ptr<ParamReqInfo>, const char* body, unsigned size) {
        ok = body && std::string(body, size) == kAnswer;
    };
    return http.Get(info) && ok;
}

template <class Get>
double Round(Get get, benchmark::State& state) {
    // A steady clock, so that setting the system time cannot distort a round.
    const auto start = Clock::now();
    for (int i = 0; i < kRequestsPerRound; ++i) {
        // Marks the run as failed but does not leave the loop; the remaining requests of the round
        // are still made.
        if (!get()) state.SkipWithError("a request failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ManagerGetAgainstBareCurl(benchmark::State& state) {
    // Declared first so that it exists when the hub loads and is destroyed last. The manager comes
    // after the hub for the same reason: it holds a pointer to it.
    testing_support::TempProgramFolder prog;
    QZDataCenter hub;
    hub.Load();
    hub.SetUserIdentity("u100", L"nick", "tok-bench");
    QZHttpManager http(&hub, L"");
    HttpServer server;
    server.SetDefault(HttpReply::Text(200, kAnswer, "application/json"));
    const std::string url = server.Url("/api/quote");

    double bareSeconds = 0;
    double managerSeconds = 0;
    for (auto _ : state) {
        // The two rounds alternate within each iteration, so a slow spell of the machine tends to
        // hit both sides and disturbs the ratio less.
        const double b = Round([&] { return BareGet(url); }, state);
        const double m = Round([&] { return ManagerGet(http, url); }, state);
        bareSeconds += b;
        managerSeconds += m;
        // Only the manager's round counts as the iteration's time, so the minimum of 3 seconds is
        // filled by it and the bare rounds come on top.
        state.SetIterationTime(m);
    }
    // Each side made this many requests. With 5 iterations that is 1000; 0.5 s bare and 0.6 s
    // through the manager would give 2000 and about 1667 per second, and a cost ratio of 1.2.
    const double requests = static_cast<double>(state.iterations()) * kRequestsPerRound;
    // target: under 1.2
    SetRatioCounters(state, requests, "requests", "bare", bareSeconds, "manager", managerSeconds);
}
BENCHMARK(BM_ManagerGetAgainstBareCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
