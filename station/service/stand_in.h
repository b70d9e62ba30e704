// The local stand-in of the advisory service, for demonstrations and for measuring the tray
// program: on 127.0.0.1 with free ports, one HTTP server (push address, user information with a
// head image, live schedule, statistics) and two websocket servers (quotes and pushes) that
// speak what the tray program's channels and business objects expect.
//
//   stand_in::StandInService service(stand_in::Options{});
//   service.Start();
//   stand_in::WriteDemoFolder(folder, service.Urls());   // demo_folder.h
//   ... run VeskTray from the folder ...
//   service.Stop();
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace stand_in {

using Ms = std::chrono::milliseconds;

struct Options {
    // Quotes every few seconds, no movements and no case stocks.
    bool quiet = false;
    Ms quoteEvery{1500};  // with jitter up to half as much again
    Ms quietQuoteEvery{5000};
    Ms firstMovementAfter{4000};
    Ms movementMin{20000};
    Ms movementMax{40000};
    Ms firstCaseAfter{12000};
    Ms caseMin{60000};
    Ms caseMax{120000};
    // Start of the broadcast that begins soon after the service started.
    Ms soonBroadcastAfter{5 * 60000 + 20000};
    unsigned seed = 0;  // 0: from the clock
};

// Where the tray program finds the service.
struct Endpoints {
    std::string http;     // "http://127.0.0.1:<port>", the paths below it
    std::string quoteWs;  // "ws://127.0.0.1:<port>/quote"
    std::string pushWs;   // "ws://127.0.0.1:<port>/push"
};

// Paths of the HTTP service.
inline constexpr char kPushAddressPath[] = "/push/address";
inline constexpr char kUserInfoPath[] = "/user/token";
inline constexpr char kHeadImagePath[] = "/user/head/demo.png";
inline constexpr char kLiveSchedulePath[] = "/live/schedule";
inline constexpr char kStatisticsPath[] = "/stat/track";

// The demo user.
inline constexpr char kDemoUserName[] = "demo";
inline constexpr char kDemoToken[] = "demo-token-7f3a";
inline constexpr char kDemoNickname[] = "演示用户";
inline constexpr char kDemoOrganisation[] = "维斯克演示";
inline constexpr int64_t kDemoPushUserId = 10001;
// The push topic of case stocks ([pushcore] usercase).
inline constexpr char kCaseTopic[] = "vesk:pc:stock:case";

struct DemoStock {
    int market;  // 0 Shenzhen, 1 Shanghai
    const char* code;
    const char* name;
    int price;  // in hundredths
};
// The demo user's self-selected stocks, in list order.
const std::vector<DemoStock>& DemoStocks();
// The six indexes the ball shows, with their previous closes.
const std::vector<DemoStock>& Indexes();

class StandInService {
public:
    explicit StandInService(Options options = Options());
    ~StandInService();  // Stop
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    Endpoints Urls() const;
    // Starts answering the websockets; the HTTP routes answer from construction on.
    void Start();
    // Ends the driver threads and the servers' connections. A second Stop does nothing.
    void Stop();

    // Counts of what was sent, for tests and the log.
    struct Counts {
        size_t quoteFrames = 0;
        size_t movements = 0;
        size_t caseStocks = 0;
    };
    Counts Sent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stand_in
