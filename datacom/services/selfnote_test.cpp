/*
 * Covers the note history request in three steps: the post as it leaves, the body text for unusual
 * records, and the times read from answers. HisBody is static, so the second test can call it
 * without a transfer; the others go through Send and Packaged.
 */
#include "datacom/services/selfnote.h"

#include <cstring>

#include "datacom/services/services_testing.h"

namespace {

using services_testing::ServiceTest;

struct SelfNoteTest : ServiceTest {
    // Set during construction, ahead of SetUp.
    QZSelfNoteMgr* family = Family<QZSelfNoteMgr>(QZBusinessManager::Slot_SelfNote);
};

TEST_F(SelfNoteTest, PostsOneLineToTheInformationCentre) {
    QZSelfNoteHisRequest stock;
    stock.market = 1;
    std::strcpy(stock.code, "600000");
    auto sent = Send(REQ_SELFNOTE_HIS, &stock);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST info");
    EXPECT_EQ(sent->url, "http://127.0.0.1:1/selfnote/his");
    // Market 1 becomes "sh", and the product and user ids come from the fixture's login. The
    // comparison is exact, so member order, the absence of blanks and the final line feed all
    // count.
    EXPECT_EQ(sent->body, "{\"Exch\":\"sh\",\"Inst\":\"600000\",\"ProjectID\":\"P7\",\"Uid\":\"u1001\"}\n");
    EXPECT_TRUE(sent->params.empty());
    EXPECT_EQ(sent->signKind, ReqContent_InfoCenter);
    EXPECT_EQ(sent->contentKind, 0);
    ASSERT_EQ(host.received().size(), 1u);  // the refused transfer's answer: no info
    auto* refused = host.Packaged<QZSelfNoteHisResponse>(0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->info, nullptr);
}

TEST_F(SelfNoteTest, BodyCarriesTheFieldsAsTheyAre) {
    QZSelfNoteHisRequest full;
    full.market = 3;
    std::memset(full.code, 'A', sizeof full.code);  // all 32 bytes, no NUL
    // An empty product id still appears as an empty member instead of being left out.
    QZBaseData::SetSysProductID("");
    EXPECT_EQ(QZSelfNoteMgr::HisBody(full), "{\"Exch\":\"bj\",\"Inst\":\"" + std::string(32, 'A') +
                                                "\",\"ProjectID\":\"\",\"Uid\":\"u1001\"}\n");
    QZSelfNoteHisRequest quoted;
    quoted.market = 12;
    std::strcpy(quoted.code, "a\"b\\");
    EXPECT_EQ(QZSelfNoteMgr::HisBody(quoted),
              "{\"Exch\":\"\",\"Inst\":\"a\\\"b\\\\\",\"ProjectID\":\"\",\"Uid\":\"u1001\"}\n");

    // No host record: market 0 and an empty code.
    auto sent = Send(REQ_SELFNOTE_HIS);
    ASSERT_TRUE(sent);
    // Market 0 is a real market, so a missing record goes out as "sz" with an empty instrument.
    EXPECT_EQ(sent->body, "{\"Exch\":\"sz\",\"Inst\":\"\",\"ProjectID\":\"\",\"Uid\":\"u1001\"}\n");
    // Copied from the host's record byte for byte.
    sent = Send(REQ_SELFNOTE_HIS, &full);
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->body.find(std::string(32, 'A')), std::string::npos);
}

TEST_F(SelfNoteTest, TimesInAnswerOrder) {
    QZSelfNoteHisRequest stock;
    stock.market = 1;
    std::strcpy(stock.code, "600036");
    auto* r =
        Packaged(family, &QZSelfNoteMgr::ParseHis, R"({"Data":[1704153600,"x",1704240000,null]})", &stock);
    // The request record travels back in the response, which lets the window tell which instrument
    // the times belong to.
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_STREQ(r->request->code, "600036");
    ASSERT_EQ(r->info->times.size(), 4u);
    EXPECT_EQ(r->info->times[0].toTimeStamp(), 1704153600);
    EXPECT_EQ(r->info->times[1].toTimeStamp(), 0);  // one entry per element, whatever its type
    EXPECT_EQ(r->info->times[2].toTimeStamp(), 1704240000);
    // The null element reads as 0 like the string does, and time 0 still counts as valid.
    EXPECT_TRUE(r->info->times[3].isValid());

    // Keys are case-sensitive, so "data" is not "Data". A missing, empty or non-array list leaves
    // an info without times.
    for (const char* body : {R"({"data":[1,2]})", R"({"Data":[]})", R"({"Data":5})"}) {
        SCOPED_TRACE(body);
        r = Packaged(family, &QZSelfNoteMgr::ParseHis, body);
        ASSERT_TRUE(r && r->info);
        EXPECT_TRUE(r->info->times.empty());
    }
    // Without an object at the root there is no info at all, which differs from an info with no
    // times.
    for (const char* body : {"[1]", "nope", ""}) {
        SCOPED_TRACE(body);
        r = Packaged(family, &QZSelfNoteMgr::ParseHis, body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->info, nullptr);
    }
}

}  // namespace
