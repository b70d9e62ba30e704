// Test support of the screening-pool families (header only): a host with the registry
// initialised, the descriptions the families submit (copied as the data manager sees them) and
// answers fed straight through a request's response callback.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/test_host.h"
#include "platform/win/files.h"

namespace screening_testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // value, name

inline bool IsMissingDouble(double d) {
    return std::bit_cast<uint64_t>(d) == 0xFFF8000000000000ull;
}

// The registry reads its URL table once per process, so this one serves every test of the
// folder (the other market families' entries included). Port 1 of the loopback address
// refuses at once, so every transfer fails quickly.
inline void UseUrlTable() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        const std::pair<const char*, std::vector<const char*>> groups[] = {
            {"femo", {"top", "index", "cluePool", "stockDetail", "stockPool"}},
            {"mola", {"getStockPool", "getLatestStockPoolTime"}},
            {"kuf",
             {"top", "incomeStat", "stockAll", "stockList", "stockDetail", "review", "stockChangeHistory",
              "estimationChannel"}},
            {"romu", {"entry", "scanned"}},
            {"narp", {"hotDetail"}},
            {"pixu", {"list", "detail", "constituent", "peakScout"}},
            {"kude", {"filterOptions", "stockPool"}},
            {"mefu", {"etfMemberList"}},
            {"bexo", {"list", "latestTradeDate", "getDetail", "activeStockList"}},
            {"tuka", {"calendar", "monitor", "mainPlate", "rank", "statGroup", "statList", "compare"}},
        };
        std::string xml = "<root>";
        for (const auto& [group, keys] : groups) {
            xml += std::string("<") + group + ">";
            for (const char* key : keys)
                xml += std::string("<") + key + ">http://127.0.0.1:1/" + group + "/" + key + "</" + key + ">";
            xml += std::string("</") + group + ">";
        }
        folder.Write("Config/urlcom.xml", xml + "</root>");
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
}

using datacom_testing::Submitted;

class ScreeningTest : public ::testing::Test {
protected:
    datacom_testing::TestHost host;

    void SetUp() override {
        UseUrlTable();
        recorder_.Attach(host);
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }

    // The description the request handed to the data manager.
    Submitted Send(int id, void* params) {
        QzRequest request = host.Request(id, params);
        EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
        return recorder_.Last();
    }

    template <class Mgr>
    Mgr* Family(QZBusinessManager::Slot slot) {
        return static_cast<Mgr*>(QZSingleton<QZBusinessManager>::GetInstance()->Manager(slot));
    }

    // The response the window receives when `body` answers a request of `id` with `params`.
    template <class Req, class Resp, class Mgr>
    Resp* Answer(void (Mgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&), Mgr* mgr, int id,
                 const std::string& body, Req* params = nullptr) {
        using namespace std::placeholders;
        const size_t before = host.received().size();
        QzRequest q = host.Request(id, params);
        auto req = std::make_shared<DataComRequest<Req, Resp>>(std::bind(parse, mgr, _1, _2, _3), &q, 0);
        req->callback(req, body.c_str(), static_cast<unsigned>(body.size()));
        if (!host.WaitForMessages(before + 1)) return nullptr;
        return host.Packaged<Resp>(before);
    }

private:
    datacom_testing::SubmitRecorder recorder_;
};

}  // namespace screening_testing
