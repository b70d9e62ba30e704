// Test support of the strategy families (header only, so it stays out of the plug-in): a host
// with a real data manager and window, the registry initialised with this folder's URL table,
// and copies of the descriptions the families submit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/test_host.h"
#include "datacom/strategy/puno_url_table.h"
#include "platform/win/files.h"

namespace strategy_testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // value, name

using datacom_testing::Submitted;

// The course file the URL table names, relative to the program folder.
constexpr const char* kCourseFile = "Config/velk_courses.json";

// The registry reads its URL table once per process: this one, for every test of the folder.
// Port 1 of the loopback address refuses at once, so every transfer fails quickly.
inline testing_support::TempProgramFolder& ProgramFolder() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        folder.Write(
            "Config/urlcom.xml",
            "<root>" + puno_testing::PunoUrlGroup("http://127.0.0.1:1") +
                "<velk><home>http://127.0.0.1:1/velk/home</home><inout>http://127.0.0.1:1/velk/inout</inout>"
                "<list>Config\\velk_courses.json</list></velk>"
                "<hota><assetDistribution>http://127.0.0.1:1/hota/asset</assetDistribution>"
                "<financeIPO>http://127.0.0.1:1/hota/ipo</financeIPO>"
                "<strategyLatest>http://127.0.0.1:1/hota/latest</strategyLatest></hota>"
                "<zir><poolQuery>http://127.0.0.1:1/zir/query</poolQuery>"
                "<poolList>http://127.0.0.1:1/zir/list</poolList></zir>"
                "</root>");
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
    return folder;
}

class StrategyTest : public ::testing::Test {
protected:
    datacom_testing::TestHost host;

    void SetUp() override {
        ProgramFolder();
        recorder_.Attach(host);
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }

    // Sends the request as the host does and waits until its (failing) transfer has answered;
    // the description the family submitted, if it submitted one.
    std::optional<Submitted> Send(int requestId, void* params = nullptr) {
        const size_t before = recorder_.Count();
        QzRequest request = host.Request(requestId, params);
        EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
        EXPECT_TRUE(testing_support::WaitFor([&] { return host.mgr()->PendingTransfers() == 0; }));
        host.Pump();
        if (recorder_.Count() == before) return std::nullopt;
        return recorder_.Last();
    }

    // Answers a request of the family with `body` as the data manager does; the response the
    // window received in its packaged result.
    template <class Req, class Resp, class Mgr>
    Resp* Packaged(Mgr* manager, void (Mgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                   const std::string& body, void* params = nullptr) {
        using namespace std::placeholders;
        const size_t before = host.received().size();
        QzRequest q = host.Request(0, params);
        auto req = std::make_shared<DataComRequest<Req, Resp>>(std::bind(parse, manager, _1, _2, _3), &q, 0);
        req->callback(req, body.empty() ? nullptr : body.c_str(), static_cast<unsigned>(body.size()));
        EXPECT_TRUE(host.WaitForMessages(before + 1));
        return host.Packaged<Resp>(before);
    }

    template <class Mgr>
    static Mgr* Family(QZBusinessManager::Slot slot) {
        return static_cast<Mgr*>(QZSingleton<QZBusinessManager>::GetInstance()->Manager(slot));
    }

private:
    datacom_testing::SubmitRecorder recorder_;
};

}  // namespace strategy_testing
