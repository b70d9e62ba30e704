// Test support (header only): the families end to end, with a program folder, a loopback HTTP
// server, the station with the plug-in loaded on a URL table addressing the server, and copies
// of the descriptions the families submit (the descriptions are the plug-in's objects and must
// not outlive its unloading).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "datacom/core/request_framework.h"
#include "datacom/core/url_table_testing.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace station_testing {

struct Submitted {
    std::string method;
    int32_t signKind = 0;
    int32_t contentKind = 0;
};

class EndToEndTest : public ::testing::Test {
protected:
    testing_support::TempProgramFolder folder;
    testing_support::HttpServer server;
    Station station;

    // Writes the URL table, records the submissions and loads the plug-in.
    void LoadPlugin(const std::string& urlTable) {
        folder.Write("Config/urlcom.xml", urlTable);
        station.DataMgr()->SetSubmitListener(
            [this](const std::shared_ptr<ParamReqInfo>& r, const char* method) {
                std::lock_guard<std::mutex> lock(m_);
                submitted_.push_back({method, r->signKind, r->contentKind});
            });
        std::string error;
        ASSERT_TRUE(station.LoadPlugin(VESK_DATACOM_PLUGIN, &error)) << error;
    }
    // The server's address without a path.
    std::string ServerBase() const {
        std::string base = server.Url("/");
        base.pop_back();
        return base;
    }
    // A URL table of the groups, each key at the server's "/<group>/<key>".
    std::string ServerUrlTable(const datacom_testing::UrlGroups& groups) const {
        return "<root>" + datacom_testing::UrlGroupsXml(groups, ServerBase()) + "</root>";
    }

    void Answer(const std::string& path, const std::string& json) {
        server.Route(path, testing_support::HttpReply::Text(200, json, "application/json"));
    }
    // Sends the request and waits for its notification; the notification's index.
    size_t Ask(int requestId, void* params = nullptr) {
        const size_t before = station.Notifications().size();
        EXPECT_TRUE(station.SendRequest(requestId, params));
        EXPECT_TRUE(station.WaitForNotifications(before + 1));
        return before;
    }
    // The same, and the line the station prints for it ("no answer" without one).
    std::string AskPrinted(int requestId, void* params = nullptr) {
        const size_t before = station.Notifications().size();
        EXPECT_TRUE(station.SendRequest(requestId, params));
        if (!station.WaitForNotifications(before + 1)) return "no answer";
        return Printed(before);
    }
    // The line the station prints for notification `i`.
    std::string Printed(size_t i) {
        const StationNotification& n = station.Notifications().at(i);
        return DescribeNotification(n.messageId, n.requestId, n.value, n.packaged);
    }
    // The response in the packaged result of notification `i`, or null.
    template <class Resp>
    Resp* Result(size_t i) {
        auto* p = dynamic_cast<CPackager<Resp>*>(station.Notifications().at(i).packaged);
        return p ? &p->data : nullptr;
    }

    std::vector<Submitted> Submissions() {
        std::lock_guard<std::mutex> lock(m_);
        return submitted_;
    }

private:
    std::mutex m_;
    std::vector<Submitted> submitted_;
};

}  // namespace station_testing
