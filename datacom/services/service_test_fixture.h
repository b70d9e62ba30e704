// Test support of the client-service families (header only, so it stays out of the plug-in):
// a host with a real data manager and window, the registry initialised, a logged-in user,
// and the descriptions the families submit, copied as the data manager sees them.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "datacom/core/test_host.h"
#include "datacom/services/service_url_table.h"
#include "platform/win/files.h"

namespace services_testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // value, name

using datacom_testing::Submitted;

// The registry reads its URL table once per process: this one, for every test of the folder.
// Port 1 of the loopback address refuses at once, so every transfer fails quickly.
inline void UseUrlTable() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        folder.Write("Config/urlcom.xml",
                     ServiceUrlTable([](const std::string& path) { return "http://127.0.0.1:1" + path; },
                                     "https://pay.test/renew?group=%s&amp;a=%s&amp;b=%s&amp;x=%3D"));
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
}

class ServiceTest : public ::testing::Test {
protected:
    datacom_testing::TestHost host;

    void SetUp() override {
        UseUrlTable();
        QZBaseData::SetUserID("u1001");
        QZBaseData::SetUserToken("tok-secret");
        QZBaseData::SetVersion("8.1.0");
        QZBaseData::SetSysProductID("P7");
        recorder_.Attach(host);
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }
    void TearDown() override {
        QZBaseData::SetUserID("");
        QZBaseData::SetUserToken("");
        QZBaseData::SetVersion("");
        QZBaseData::SetSysProductID("");
    }

    // Sends the request as the host does and waits until its (failing) transfer has answered
    // the window; the description the family submitted, if it submitted one.
    std::optional<Submitted> Send(int requestId, void* params = nullptr) {
        const size_t before = recorder_.Count();
        QzRequest request = host.Request(requestId, params);
        EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
        EXPECT_TRUE(testing_support::WaitFor([&] { return host.mgr()->PendingTransfers() == 0; }));
        host.Pump();
        if (recorder_.Count() == before) return std::nullopt;
        return recorder_.Last();
    }

    // Answers a request of the family with `body` as the data manager does (an empty body as
    // none); the index of the notification it posted.
    template <class Req, class Resp, class Mgr>
    size_t Answer(Mgr* manager, void (Mgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                  const std::string& body, void* params = nullptr, int kind = 0) {
        const size_t before = host.received().size();
        QzRequest q = host.Request(0, params);  // the id only routes the notification
        auto req = NewFamilyRequest(manager, parse, &q, "", "", kind);
        req->callback(req, body.empty() ? nullptr : body.c_str(), static_cast<unsigned>(body.size()));
        EXPECT_TRUE(host.WaitForMessages(before + 1));
        return before;
    }
    // The same, for a packaged answer: the response the window received.
    template <class Req, class Resp, class Mgr>
    Resp* Packaged(Mgr* manager, void (Mgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                   const std::string& body, void* params = nullptr) {
        return host.Packaged<Resp>(Answer(manager, parse, body, params));
    }

    template <class Mgr>
    static Mgr* Family(QZBusinessManager::Slot slot) {
        return static_cast<Mgr*>(QZSingleton<QZBusinessManager>::GetInstance()->Manager(slot));
    }

private:
    datacom_testing::SubmitRecorder recorder_;
};

}  // namespace services_testing
