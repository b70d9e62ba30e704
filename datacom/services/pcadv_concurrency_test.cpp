#include <gtest/gtest.h>

#include <thread>

#include "datacom/services/pcadv.h"
#include "datacom/services/services_testing.h"

namespace {

using services_testing::ServiceTest;

// The synchronous display flag, answered from another thread while the call runs and after
// it has returned: the call sees a whole answer or none, and a late one changes nothing.
TEST_F(ServiceTest, SynchronousDisplayFlagAnsweredFromAnotherThread) {
    QZPcAdvMgr* family = Family<QZPcAdvMgr>(QZBusinessManager::Slot_PcAdv);
    const std::string body = R"({"resObject":{"displayFlag":1,"displayUrl":"https://ad/1"}})";
    std::vector<std::thread> answers;
    host.mgr()->SetSubmitListener([&](const std::shared_ptr<ParamReqInfo>& r, const char* method) {
        if (std::string(method) != "GET sync") return;
        answers.emplace_back([r, &body] {
            for (int i = 0; i < 20; ++i) r->callback(r, body.c_str(), static_cast<unsigned>(body.size()));
        });
    });
    QZPcAdvDisplayRequest ask;
    std::vector<std::pair<bool, QZPcAdvDisplayResponse>> results(20);
    for (auto& [answered, response] : results) {
        answered = family->GetDisplaySync(ask, response);
        ASSERT_EQ(response.info != nullptr, answered);
        if (answered) {
            EXPECT_EQ(response.info->displayFlag, 1);
            EXPECT_EQ(response.info->displayUrl, L"https://ad/1");
        }
    }
    for (std::thread& t : answers) t.join();
    for (const auto& [answered, response] : results) {
        EXPECT_EQ(response.info != nullptr, answered);  // nothing arrived afterwards
    }
}

}  // namespace
