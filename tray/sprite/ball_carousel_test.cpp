// The ball's pieces without a window: the message ring, the list and URL helpers, the byte cuts,
// the subscription bookkeeping of its feeds and the start times of live programmes.
#include "tray/sprite/ball_carousel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "tray/business/quote_price_mgr.h"
#include "tray/sprite/ball_feeds.h"

namespace {

BallPushMessage Message(uint64_t id, uint8_t kind, uint64_t tick, const wchar_t* line1) {
    BallPushMessage m;
    m.id = id;
    m.state = 1;
    m.kind = kind;
    m.queuedTick = tick;
    m.line1 = line1;
    return m;
}

std::wstring NextLine(const BallMessageRing& ring) {
    const int slot = ring.NextShowable();
    return slot < 0 ? L"" : ring.At(slot).line1;
}

TEST(BallMessageRing, TheNewestGoesFirstAndTiesGoToTheLaterInTheQueue) {
    BallMessageRing ring;
    EXPECT_EQ(ring.NextShowable(), -1);
    ring.DropNext();  // nothing to drop
    EXPECT_TRUE(ring.Push(Message(1, 0, 100, L"A")));
    EXPECT_TRUE(ring.Push(Message(2, 0, 300, L"B")));
    EXPECT_TRUE(ring.Push(Message(3, 0, 200, L"C")));
    EXPECT_TRUE(ring.Push(Message(4, 0, 300, L"D")));       // same time as B, queued later
    EXPECT_FALSE(ring.Push(Message(2, 0, 900, L"again")));  // same kind and id
    EXPECT_TRUE(ring.Push(Message(2, 3, 50, L"live")));     // same id of another kind
    BallPushMessage hidden = Message(9, 0, 999, L"hidden");
    hidden.state = 2;
    EXPECT_TRUE(ring.Push(hidden));
    EXPECT_EQ(ring.CountShowable(), 5);
    std::vector<std::wstring> order;
    for (std::wstring line = NextLine(ring); !line.empty(); line = NextLine(ring)) {
        order.push_back(line);
        ring.DropNext();
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"D", L"B", L"C", L"A", L"live"}));
    EXPECT_EQ(ring.GetCount(), 1);  // only the one never shown
}

TEST(BallMessageRing, AFullRingDropsItsOldestAndTextsAreCutToTheirLimits) {
    BallMessageRing ring;
    for (uint64_t i = 1; i <= 70; ++i) EXPECT_TRUE(ring.Push(Message(i, 0, i, L"m")));
    EXPECT_EQ(ring.GetCount(), 64);
    uint64_t lowest = UINT64_MAX;
    for (int s = 0; s < BallMessageRing::kSlots; ++s) lowest = std::min(lowest, ring.At(s).id);
    EXPECT_EQ(lowest, 7u);
    // Dropping from the middle keeps the queue order of the rest.
    BallMessageRing small;
    small.Push(Message(1, 0, 5, L"old"));
    small.Push(Message(2, 0, 9, L"newest"));
    small.Push(Message(3, 0, 7, L"middle"));
    small.DropNext();
    EXPECT_EQ(NextLine(small), L"middle");
    small.DropNext();
    EXPECT_EQ(NextLine(small), L"old");

    BallPushMessage big = Message(1, 4, 1, std::wstring(60, L'字').c_str());
    big.line2 = std::wstring(80, L'x');
    big.target = std::string(600, 'u');
    BallMessageRing cut;
    cut.Push(big);
    EXPECT_EQ(cut.At(0).line1.size(), 47u);
    EXPECT_EQ(cut.At(0).line2.size(), 63u);
    EXPECT_TRUE(cut.At(0).target.empty());  // a cut URL would lead elsewhere
    std::wstring text;
    FormatMessageText(cut.At(0), text);
    EXPECT_EQ(text, std::wstring(47, L'字') + L" " + std::wstring(63, L'x'));
}

TEST(BallHelpers, ListsUrlsAndCuts) {
    std::vector<std::string> out{"stale"};
    SplitStockList(",1:000001,,0:399001,", out);
    EXPECT_EQ(out, (std::vector<std::string>{"1:000001", "0:399001"}));
    SplitStockList(nullptr, out);
    EXPECT_TRUE(out.empty());

    char url[128];
    const struct {
        uint8_t market;
        const char* code;
        const char* url;
    } cases[] = {
        {0, "000002", "zv://funccall?funcname=OnGoFenshi;param0=sz;param1=000002;"},
        {1, "600000", "zv://funccall?funcname=OnGoFenshi;param0=sh;param1=600000;"},
        {3, "430047", "zv://funccall?funcname=OnGoFenshi;param0=bj;param1=430047;"},
        {2, "000001", nullptr},
        {12, "000001", nullptr},
        {0, "", nullptr},
        {0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        url[0] = 'x';
        EXPECT_EQ(BuildGoFenshiUrl(c.market, c.code, url, sizeof url), c.url != nullptr) << int(c.market);
        EXPECT_STREQ(url, c.url ? c.url : "");
    }
    EXPECT_FALSE(BuildGoFenshiUrl(0, "1", nullptr, 10));
    char small[20];
    EXPECT_TRUE(BuildGoFenshiUrl(0, "000002", small, sizeof small));
    EXPECT_EQ(std::string(small), "zv://funccall?funcn");

    // "价" is three bytes: a cut inside it drops it whole.
    EXPECT_EQ(CutUtf8("ab\xe4\xbb\xb7", 4), "ab");
    EXPECT_EQ(CutUtf8("ab\xe4\xbb\xb7", 5), "ab\xe4\xbb\xb7");
    EXPECT_EQ(CutUtf8("\xf0\x9f\x93\x88x", 3), "");
    EXPECT_TRUE(IsSafeJumpTarget("https://a.example/?x=1"));
    EXPECT_FALSE(IsSafeJumpTarget("https://a.example/\r\nHost: b"));
    EXPECT_FALSE(IsSafeJumpTarget("https://a.example/\n"));
    EXPECT_FALSE(IsSafeJumpTarget(std::string("https://a\0b", 11)));
}

// The feeds send through the recorder.
class BallFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetBallRequestSink([this](std::shared_ptr<DataCoreRequest> r, bool) {
            sent.push_back(r);
            return true;
        });
    }
    void TearDown() override { SetBallRequestSink({}); }

    std::vector<std::shared_ptr<DataCoreRequest>> sent;
    VeskUICore::CMainWorkspace workspace;
};

TEST_F(BallFeedTest, QuoteCodesAreAskedOnceForAllKeysAndCancelledUnderTheKeyThatAskedWhenTheLastGoes) {
    BallQuoteFeed feed;
    EXPECT_FALSE(feed.Subscribe(7));  // no workspace yet
    feed.SetWorkspace(&workspace);
    feed.SetRequestKey(7);
    EXPECT_TRUE(feed.Subscribe(7));
    EXPECT_TRUE(feed.Subscribe(8));
    EXPECT_TRUE(feed.Unsubscribe(7));
    EXPECT_FALSE(feed.Unsubscribe(7));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(feed.Unsubscribe(8));
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& r = static_cast<const QuoteBriefRequest&>(*sent[i]);
        EXPECT_EQ(r.mode, i == 0 ? 1 : 3);
        EXPECT_EQ(r.subscriberKey, 7);  // what the channel filed the subscription under
        EXPECT_EQ(r.workspaceId, workspace.GetId());
        ASSERT_EQ(r.stocks.size(), 6u);
        EXPECT_EQ(r.stocks[2].market, 0);
        EXPECT_STREQ(r.stocks[2].code, "399006");
    }
    // Malformed pieces are skipped; a list without a good one sends nothing.
    feed.SendRequest(7, true, "1:,x,:5,0:000002");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(static_cast<const QuoteBriefRequest&>(*sent[2]).stocks.size(), 2u);
    feed.SendRequest(7, true, "1:,x");
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(BallFeedTest, AKeyedFeedHoldsOneKeyAndMovesFromTheOldOne) {
    BallAbnormalFeed feed;
    feed.SetWorkspace(&workspace);
    EXPECT_FALSE(feed.Subscribe(0));
    EXPECT_TRUE(feed.Subscribe(5));
    EXPECT_TRUE(feed.Subscribe(5));  // already: nothing sent
    EXPECT_TRUE(feed.Subscribe(6));  // cancels 5 first
    EXPECT_FALSE(feed.Unsubscribe(5));
    EXPECT_TRUE(feed.Unsubscribe(6));
    std::vector<std::pair<int64_t, int>> calls;
    for (auto& r : sent) calls.emplace_back(r->subscriberKey, r->mode);
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int>>{{5, 1}, {5, 3}, {6, 1}, {6, 3}}));
    EXPECT_EQ(sent[0]->type, 60002);
}

TEST(BallLiveStart, ReadsDateAndTimeAsLocalTimeAndRefusesWhatIsOutOfRange) {
    setenv("TZ", "CST-8", 1);
    tzset();
    EXPECT_EQ(LiveStartTime("2024-01-02", L"09:30:00"), 1704159000);
    EXPECT_EQ(LiveStartTime("2024-1-2", L"9:30"), 1704159000);
    for (const auto& [date, time] :
         std::vector<std::pair<std::string, std::wstring>>{{"2024-01", L"09:30"},
                                                           {"2024-01-02", L"09"},
                                                           {"1999-12-31", L"09:30"},
                                                           {"2101-01-01", L"09:30"},
                                                           {"2024-13-01", L"09:30"},
                                                           {"2024-01-32", L"09:30"},
                                                           {"2024-01-02", L"24:00"},
                                                           {"2024-01-02", L"09:60"},
                                                           {"2024-01-02", L"09:30:60"},
                                                           {"", L""}}) {
        EXPECT_EQ(LiveStartTime(date, time), 0) << date;
    }
}

}  // namespace
