/*
 * Checks the course advert and the close report, whose answers reach the window in different
 * forms. A home answer is read as a packaged object through Packaged, whereas a close answer is
 * the message's lParam itself, which CloseValue extracts.
 */
#include "datacom/services/woviadv.h"

#include "datacom/services/services_testing.h"

namespace {

using services_testing::Pairs;
using services_testing::ServiceTest;

struct WoviAdvTest : ServiceTest {
    QZWOVIAdvMgr* family = Family<QZWOVIAdvMgr>(QZBusinessManager::Slot_WOVIAdv);

    // The value the close report posts for an answer.
    win::LPARAM CloseValue(const std::string& body) {
        // The last argument, 1, asks for a plain response, matching what RequestClose passes; the
        // code then arrives in lParam. Answer gives the index of the message it caused.
        return host.received().at(Answer(family, &QZWOVIAdvMgr::ParseClose, body, nullptr, 1)).lParam;
    }
};

TEST_F(WoviAdvTest, HomeNeedsAUserAndTheCloseReportDoesNot) {
    auto home = Send(REQ_WOVIADV_HOME);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->method, "GET");
    EXPECT_EQ(home->url, "http://127.0.0.1:1/woviadv/home");
    EXPECT_TRUE(home->params.empty());
    EXPECT_EQ(home->signKind, ReqContent_Params);
    EXPECT_EQ(home->contentKind, 0);

    // Logging out halfway separates the two handlers: home now submits nothing, while the close
    // report still goes out.
    QZBaseData::SetUserID("");
    EXPECT_FALSE(Send(REQ_WOVIADV_HOME));
    QZWOVIAdvCloseRequest close;
    close.courseNo = "C 9&1";
    auto report = Send(REQ_WOVIADV_CLOSE, &close);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->method, "GET");
    EXPECT_EQ(report->url, "http://127.0.0.1:1/woviadv/close");
    // The blank and the ampersand are recorded as they are, so the parameter is still unescaped
    // when it is submitted.
    EXPECT_EQ(report->params, (Pairs{{"C 9&1", "courseNo"}}));
    EXPECT_EQ(report->signKind, ReqContent_Params);
    EXPECT_EQ(report->contentKind, 0);
    report = Send(REQ_WOVIADV_CLOSE);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->params, (Pairs{{"", "courseNo"}}));

    // Home: a packaged result without a course; each close report: the plain value 0.
    ASSERT_EQ(host.received().size(), 3u);
    // Three messages for four sends: the home request made without a user posted none, so indexes
    // 1 and 2 are the close reports.
    EXPECT_EQ(host.Packaged<QQZWOVIAdvResponse>(0)->home, nullptr);
    EXPECT_EQ(host.received()[1].lParam, 0);
    EXPECT_EQ(host.received()[2].wParam, static_cast<win::WPARAM>(REQ_WOVIADV_CLOSE));
    EXPECT_EQ(host.received()[2].lParam, 0);
}

TEST_F(WoviAdvTest, HomeReadsTheAdvertisedCourse) {
    struct Case {
        const char* body;
        bool course;
        bool type;
    };
    // The type 2 reads as true, but the string "1" is not converted and reads as false, just like
    // 0.
    const Case cases[] = {
        {R"({"data":{"courseNo":"C7","introductionImage":"https://i/7.png","refId":"r7","type":2}})", true,
         true},
        {R"({"data":{"type":0}})", true, false},
        {R"({"data":{"type":"1"}})", true, false},
        {R"({"data":[1]})", true, false},  // an object answer always gives a course
        {R"({})", true, false},
        {"[]", false, false},
        {"oops", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(family, &QZWOVIAdvMgr::ParseHome, c.body);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->home != nullptr, c.course);
        if (r->home) {
            EXPECT_EQ(r->home->type, c.type);
        }
    }
    // The first case is answered again to check its text fields, which the loop does not compare.
    auto* r = Packaged(family, &QZWOVIAdvMgr::ParseHome, cases[0].body);
    ASSERT_TRUE(r && r->home);
    EXPECT_EQ(r->home->courseNo, "C7");
    EXPECT_EQ(r->home->introductionImage, L"https://i/7.png");
    EXPECT_EQ(r->home->refId, L"r7");
}

TEST_F(WoviAdvTest, CloseReportPostsTheServersCode) {
    // A negative code keeps its sign on the way through lParam.
    EXPECT_EQ(CloseValue(R"({"code":-1})"), -1);
    EXPECT_EQ(CloseValue(R"({"code":200,"data":null})"), 200);
    EXPECT_EQ(CloseValue(R"({"msg":"ok"})"), 0);
    // A code inside an array is not looked for; a root that is no object gives 0, the same value
    // as an object without a code.
    EXPECT_EQ(CloseValue(R"([{"code":5}])"), 0);
    EXPECT_EQ(CloseValue("busy"), 0);
    EXPECT_EQ(CloseValue(""), 0);
    EXPECT_EQ(host.env()->ObjectHandleCount(), 0u);  // plain values, no packaged results
}

}  // namespace
