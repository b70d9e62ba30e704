// Test support of the quantitative-strategy family (header only, so it stays out of the
// plug-in): a host with a real data manager and window, the registry initialised, the family's
// URL table and its report file in a temporary program folder.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/reader.h>

#include "datacom/core/test_host.h"
#include "datacom/strategy/puno.h"
#include "datacom/strategy/puno_url_table.h"
#include "datacom/strategy/strategy_test_fixture.h"
#include "platform/win/files.h"

namespace puno_testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // value, name

// The registry reads its URL table once per process: the folder's one table, which holds the
// family's group.
inline testing_support::TempProgramFolder& UseUrlTable() {
    return strategy_testing::ProgramFolder();
}

using datacom_testing::Submitted;

inline Json::Value ParseJson(const std::string& text) {
    Json::Value root;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, root, false)) << text;
    return root;
}

class PunoTest : public ::testing::Test {
protected:
    datacom_testing::TestHost host;
    testing_support::TempProgramFolder* folder = nullptr;

    void SetUp() override {
        folder = &UseUrlTable();
        WriteReports("");
        recorder_.Attach(host);
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }
    void TearDown() override { QZBaseData::SetUserToken(""); }

    QZPUNOMgr* Family() {
        return static_cast<QZPUNOMgr*>(
            QZSingleton<QZBusinessManager>::GetInstance()->Manager(QZBusinessManager::Slot_PUNO));
    }
    void WriteReports(const std::string& json) { folder->Write("Config/punoreport.json", json); }

    // Sends the request as the host does; the description the family submitted.
    Submitted Send(int requestId, void* params = nullptr) {
        QzRequest request = host.Request(requestId, params);
        EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
        return recorder_.Last();
    }

    // Runs the request's own response callback on `body`; the response the window received.
    template <class Req, class Resp>
    Resp* Answer(void (QZPUNOMgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&), int requestId,
                 const std::string& body, Req* params = nullptr) {
        using namespace std::placeholders;
        const size_t before = host.received().size();
        QzRequest r = host.Request(requestId, params);
        auto req = std::make_shared<DataComRequest<Req, Resp>>(std::bind(parse, Family(), _1, _2, _3), &r, 0);
        req->callback(req, body.c_str(), static_cast<unsigned>(body.size()));
        EXPECT_TRUE(host.WaitForMessages(before + 1));
        return host.Packaged<Resp>(before);
    }

private:
    datacom_testing::SubmitRecorder recorder_;
};

}  // namespace puno_testing
