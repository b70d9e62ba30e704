// Test support of the request families (header only, so it stays out of the plug-in): one
// fixture for every family's tests, with a host (a real data manager and window), the registry
// initialised on the test program's URL table, the descriptions the families submit, and
// answers fed through a request's own response callback.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/host_testing.h"
#include "datacom/core/request_framework.h"
#include "datacom/core/url_table_testing.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"
#include "platform/win/files.h"
#include "testing/temp_program_folder.h"

namespace datacom_testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // value, name

// A number the answer did not carry: the host's NaN, to the bit.
inline bool IsMissingNumber(double value) {
    return std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(QZJsonParseUtils::kMissingDouble);
}

// The registry reads its URL table once per process, so one table (`Table::Xml()`, a type of
// the test program's folder) serves every test of the program, run whole or one by one.
// A local day written yyyy-mm-dd, as the answers and records spell dates.
inline QZTimeTD Day(const char* text) {
    QZTimeTD t;
    t.Reset(text, "%04d-%02d-%02d", TIMETD_LOCAL);
    return t;
}

template <class Table>
testing_support::TempProgramFolder& UseUrlTable() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        folder.Write("Config/urlcom.xml", Table::Xml());
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
    return folder;
}

template <class Table>
class FamilyTest : public ::testing::Test {
protected:
    TestHost host;

    void SetUp() override {
        folder_ = &UseUrlTable<Table>();
        recorder_.Attach(host);
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }

    testing_support::TempProgramFolder& Folder() { return *folder_; }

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
    size_t SubmittedCount() const { return recorder_.Count(); }

    // Answers a request of the family with `body` as the data manager does (an empty body as
    // none); the index of the notification it posted.
    template <class Req, class Resp, class Mgr>
    size_t Answer(Mgr* manager, ParseMember<Mgr, Req, Resp> parse, const std::string& body,
                  void* params = nullptr, int kind = 0) {
        const size_t before = host.received().size();
        QzRequest q = host.Request(0, params);  // the id only routes the notification
        auto req = NewFamilyRequest(manager, parse, &q, "", "", kind);
        req->callback(req, body.empty() ? nullptr : body.c_str(), static_cast<unsigned>(body.size()));
        EXPECT_TRUE(host.WaitForMessages(before + 1));
        return before;
    }
    // The same, for a packaged answer: the response the window received, or null.
    template <class Req, class Resp, class Mgr>
    Resp* Packaged(Mgr* manager, ParseMember<Mgr, Req, Resp> parse, const std::string& body,
                   void* params = nullptr) {
        return host.Packaged<Resp>(Answer(manager, parse, body, params));
    }

    template <class Mgr>
    static Mgr* Family(QZBusinessManager::Slot slot) {
        return static_cast<Mgr*>(QZSingleton<QZBusinessManager>::GetInstance()->Manager(slot));
    }

private:
    testing_support::TempProgramFolder* folder_ = nullptr;
    SubmitRecorder recorder_;
};

}  // namespace datacom_testing
