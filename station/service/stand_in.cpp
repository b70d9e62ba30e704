/*
 * Runs a make-believe quote, push and HTTP back end inside one process. Construction fills a price
 * table and registers fixed HTTP replies; after Start, one thread drives the quote websocket and
 * another the push websocket. Each thread repeats the same round: handle texts not yet seen, send
 * what has fallen due, then sleep until the nearest deadline, a new text or Stop. Connection state
 * lives inside the loop that uses it, and each thread has its own random engine, so only the stop
 * flag and the send counters need synchronising between threads.
 */
#include "station/service/stand_in.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/gdi/gdiplus.h"
#include "testing/http_server.h"
#include "testing/websocket_server.h"

namespace stand_in {

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HttpReply;
using testing_support::WebSocketServer;

// The first two are compared with Header.MsgType of a quote frame, but kCancelInfo with
// Header.Info. The kPush values are compared with the top-level "type" of a push frame.
constexpr int kBriefMsgType = 2001;
constexpr int kMovementMsgType = 1001;
constexpr int kCancelInfo = 32;
constexpr int kPushRegister = 1;
constexpr int kPushHeartbeat = 2;
constexpr int kPushSubscribe = 5;
constexpr int kPushUnsubscribe = 6;

std::string Write(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

// Valid JSON that is not an object, such as an array or a bare number, also fails, so callers can
// look up members by name in the result.
bool Parse(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

// The market must be part of the key because codes repeat across markets: "0:000001" is a stock in
// DemoStocks and "1:000001" an index in Indexes.
std::string Key(int market, const std::string& code) {
    return std::to_string(market) + ":" + code;
}

// Uses localtime_r because localtime shares one static result, which another thread could
// overwrite.
std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// A format with two fields simply ignores the third argument. Text beyond 31 characters would be
// cut off.
std::string Format(const char* format, int a, int b, int c = 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// A round head picture with the user's initial, as PNG bytes.
std::string HeadImagePng() {
    using namespace Gdiplus;
    Bitmap bitmap(64, 64, PixelFormat32bppPARGB);
    {
        // The inner scope destroys the Graphics before the bitmap is written out, so the drawing
        // is finished by then.
        Graphics g(&bitmap);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        SolidBrush back{Color(0xFF3A7BD5)};
        g.FillEllipse(&back, 0.0f, 0.0f, 64.0f, 64.0f);
        FontFamily family(L"Microsoft YaHei");
        Font font(&family, 28, FontStyleBold, UnitPixel);
        StringFormat format;
        format.SetAlignment(StringAlignmentCenter);
        format.SetLineAlignment(StringAlignmentCenter);
        SolidBrush white{Color(0xFFFFFFFF)};
        g.DrawString(L"演", -1, &font, RectF(0, 0, 64, 64), &format, &white);
    }
    // The PNG takes a detour through a temporary file because the writer wants a path. The
    // bitmap's address keeps the names of bitmaps alive together in this process apart.
    const auto path = std::filesystem::temp_directory_path() /
                      ("vesk-head-" + std::to_string(reinterpret_cast<uintptr_t>(&bitmap)) + ".png");
    // Stays empty if the picture cannot be written; the caller then serves an empty body.
    std::string bytes;
    if (win::WriteSurfacePng(&bitmap, path.wstring())) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The error_code overload does not throw, so a file that was never created or cannot be
    // removed does not stop construction.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return bytes;
}

struct Programme {
    std::time_t start;
    int minutes;
    int status;  // 0 coming, 1 live, 2 ended with replay, 3 ended
    const char* intro;
    const char* room;
    const char* roomName;
    const char* period;
};

// The bounds belong to the later session: 09:29 is minute 569 and gives PRE_MARKET, 09:30 is 570
// and gives MID_MARKET, 15:00 gives AFTER_MARKET.
const char* SessionType(const std::tm& t) {
    const int minute = t.tm_hour * 60 + t.tm_min;
    if (minute < 9 * 60 + 30) return "PRE_MARKET";
    if (minute < 15 * 60) return "MID_MARKET";
    return "AFTER_MARKET";
}

// Programmes of the next hours, one of them starting a few minutes from now (on a whole minute).
std::string LiveScheduleAnswer(Ms soonAfter) {
    const std::time_t now = std::time(nullptr);
    std::time_t soon = now + static_cast<std::time_t>(soonAfter.count() / 1000);
    // Rounds up to a whole minute. If soon is 30 seconds past one, (60 - 30) % 60 adds 30; if it
    // is already on the minute, the outer % 60 turns 60 into 0, so nothing is added.
    soon += (60 - soon % 60) % 60;
    const std::vector<Programme> programmes = {
        {now - 3 * 3600, 60, 2, "昨日收评回放：量能与情绪", "8003", "收评直播间", ""},
        {now - 20 * 60, 60, 1, "早盘复盘：指数与成交量", "8002", "复盘直播间", "P2002"},
        {soon, 45, 0, "盘中策略：热点板块梳理", "8001", "策略直播间", "P2001"},
        {now + 2 * 3600, 60, 0, "收盘点评：明日关注方向", "8003", "收评直播间", ""},
        {now + 4 * 3600 + 30 * 60, 60, 0, "夜间课堂：读懂K线形态", "8004", "课堂直播间", "P2004"},
    };
    const std::tm today = LocalTime(now);
    // Programmes run from three hours ago to four and a half hours ahead, so near midnight they
    // fall on two dates. Year-month-day text with leading zeros sorts in time order.
    std::map<std::string, Json::Value> days;  // by date, in date order
    for (const Programme& p : programmes) {
        const std::tm t = LocalTime(p.start);
        const std::tm end = LocalTime(p.start + p.minutes * 60);
        const std::string date = Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        // The lookup creates a null value for a new date, and the first programme of that date
        // fills in the day's own fields.
        Json::Value& day = days[date];
        if (day.isNull()) {
            day["date"] = date;
            // tm_wday counts Sunday as 0; the answer uses 7 for it and keeps 1 to 6 for Monday to
            // Saturday.
            day["weekday"] = t.tm_wday == 0 ? 7 : t.tm_wday;
            // The day of the year repeats every year, so the year has to match too.
            day["today"] = t.tm_yday == today.tm_yday && t.tm_year == today.tm_year;
            // Taken from the present time, even for a day that is not today, whereas sessionType
            // below follows the programme's own start.
            day["currentSession"] = SessionType(today);
            day["programCount"] = 0;
            day["sessions"] = Json::Value(Json::arrayValue);
        }
        Json::Value program;
        program["periodNo"] = p.period;
        program["programIntro"] = p.intro;
        program["roomNo"] = p.room;
        program["roomName"] = p.roomName;
        program["authorId"] = "a-" + std::string(p.room);
        program["authorName"] = "维斯克投研";
        program["coverUrl"] = "";
        program["startTime"] = Format("%02d:%02d", t.tm_hour, t.tm_min);
        program["endTime"] = Format("%02d:%02d", end.tm_hour, end.tm_min);
        program["periodStatus"] = p.status;
        program["appointmentFlag"] = 0;
        program["reportBeginTime"] = static_cast<Json::Int64>(p.start) * 1000;
        // Derived from the start minute instead of a random engine, and always between 1200 and
        // 1999.
        program["hot"] = static_cast<Json::Int64>(1200 + (p.start / 60) % 800);
        program["hotFlag"] = p.status == 1;
        // Each programme gets a session of its own, even when another one that day has the same
        // sessionType.
        Json::Value session;
        session["sessionType"] = SessionType(t);
        session["programs"].append(program);
        day["sessions"].append(session);
        day["programCount"] = day["programCount"].asInt() + 1;
    }
    Json::Value answer;
    answer["code"] = 0;
    answer["message"] = "ok";
    answer["data"]["days"] = Json::Value(Json::arrayValue);
    for (auto& [date, day] : days) answer["data"]["days"].append(day);
    return Write(answer);
}

// The direction is 1 or -1. Movement multiplies the price change by it and also picks the display
// colour from it.
struct MovementKind {
    const char* typeName;
    const char* displayKey;
    int direction;
};
const MovementKind kMovementKinds[] = {
    {"火箭发射", "5分钟涨幅超2%", 1}, {"大笔买入", "主力资金流入", 1}, {"快速反弹", "", 1},
    {"高台跳水", "5分钟跌幅超2%", -1}, {"大笔卖出", "主力资金流出", -1}, {"封涨停板", "", 1},
};

const char* const kCaseHeadlines[] = {
    "业绩预增叠加机构调研，关注回踩机会",
    "行业景气回升，龙头估值修复",
    "新产品放量，订单能见度提升",
    "分红方案超预期，现金流稳健",
};

// The connections of one websocket server as a driver thread follows them: `Conn` has `seen`
// (text messages handled) and `closed`; a closed connection's state is reset to a closed one.
template <class Conn>
bool HasNewTexts(const WebSocketServer& server, const std::map<size_t, Conn>& conns) {
    // HandleNewTexts makes an entry for every connection index, so a higher server count means a
    // connection not yet looked at. This runs as a wait condition and must not change conns.
    if (server.ConnectionCount() > conns.size()) return true;
    for (const auto& [index, conn] : conns) {
        if (!conn.closed && server.Connection(index).Texts().size() > conn.seen) return true;
    }
    return false;
}

template <class Conn, class OnText>
void HandleNewTexts(const WebSocketServer& server, std::map<size_t, Conn>& conns, OnText onText) {
    for (size_t i = 0; i < server.ConnectionCount(); ++i) {
        Conn& conn = conns[i];
        if (conn.closed) continue;
        // The texts are handled before the open flag is checked, so what a client sent just before
        // it closed still counts.
        const testing_support::WsConnection record = server.Connection(i);
        const std::vector<std::string> texts = record.Texts();
        for (; conn.seen < texts.size(); ++conn.seen) onText(i, conn, texts[conn.seen]);
        if (!record.open) {
            // Resetting drops the subscriptions, so the loops stop sending to this index. The
            // entry itself must stay: removing it would make HasNewTexts see a new connection for
            // ever and the loop would never sleep.
            conn = Conn{};
            conn.seen = texts.size();
            conn.closed = true;
        }
    }
}

}  // namespace

// The list is built on first use, which C++ makes safe across threads, and is never changed
// afterwards. CaseFrame walks it in this order.
const std::vector<DemoStock>& DemoStocks() {
    static const std::vector<DemoStock> stocks = {
        {1, "600000", "浦发银行", 1023}, {1, "600519", "贵州茅台", 168850}, {0, "000001", "平安银行", 1187},
        {0, "300750", "宁德时代", 19876}, {0, "000858", "五粮液", 14320},   {1, "601318", "中国平安", 4512},
    };
    return stocks;
}

const std::vector<DemoStock>& Indexes() {
    static const std::vector<DemoStock> indexes = {
        {1, "000001", "上证指数", 324512}, {0, "399001", "深证成指", 1053245}, {0, "399006", "创业板指", 214388},
        {1, "000688", "科创50", 98765},     {1, "000300", "沪深300", 389021},   {1, "000016", "上证50", 260134},
    };
    return indexes;
}

struct StandInService::Impl {
    // A seed of 0 draws one from random_device; any other seed makes the opening prices
    // repeatable. The second engine is seeded from the first, so rng must be declared before
    // pushRng.
    explicit Impl(Options o)
        : options(o),
          rng(o.seed ? o.seed : static_cast<unsigned>(std::random_device()())),
          pushRng(rng()) {
        for (const auto* list : {&Indexes(), &DemoStocks()}) {
            for (const DemoStock& s : *list) {
                Price& p = prices[Key(s.market, s.code)];
                p.name = s.name;
                p.close = s.price;
                // Opens near the previous close, with a standard deviation of 0.6 percent. A close
                // of 324512 and a draw of 0.005 give 326134.56, which Brief sends as 326135.
                p.now = s.price * (1.0 + Normal(0.006));
                p.index = list == &Indexes();
            }
        }
        Json::Value push;
        push["code"] = 0;
        push["message"] = "ok";
        push["data"]["wss"] = pushWs.Url("/push");
        push["data"]["userId"] = static_cast<Json::Int64>(kDemoPushUserId);
        http.Route(kPushAddressPath, HttpReply::Text(200, Write(push), "application/json"));
        Json::Value user;
        user["code"] = 1;
        user["message"] = "ok";
        user["data"]["username"] = kDemoUserName;
        user["data"]["nickname"] = kDemoNickname;
        user["data"]["token"] = kDemoToken;
        user["data"]["headImage"] = http.Url(kHeadImagePath);
        user["data"]["roomToken"] = "room-demo";
        http.Route(kUserInfoPath, HttpReply::Text(200, Write(user), "application/json"));
        http.Route(kHeadImagePath, HttpReply::Text(200, HeadImagePng(), "image/png"));
        // Computed once, here. The programme times and statuses in the reply do not move on while
        // the service runs.
        http.Route(kLiveSchedulePath,
                   HttpReply::Text(200, LiveScheduleAnswer(options.soonBroadcastAfter), "application/json"));
        http.Route(kStatisticsPath, HttpReply::Text(200, R"({"code":0,"message":"ok"})", "application/json"));
    }

    // ---- prices

    struct Price {
        std::string name;
        // Zero marks an entry PriceOf has still to fill. Step and Movement divide by this value,
        // so entries must be obtained through PriceOf or filled in the constructor.
        int close = 0;  // hundredths
        // Kept unrounded because a typical step is tiny: 0.0015 of a close of 1023 is about 1.5
        // hundredths, and rounding every tick would distort the walk.
        double now = 0;
        bool index = false;
    };

    double Normal(double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng); }
    // Both ends are included. A high below low is raised to low, since the distribution is
    // undefined for a reversed range. The engine is a parameter so that each thread can pass its
    // own.
    static Ms Between(std::mt19937& random, Ms low, Ms high) {
        return Ms(std::uniform_int_distribution<long long>(low.count(), std::max(low, high).count())(random));
    }

    Price& PriceOf(int market, const std::string& code) {
        Price& p = prices[Key(market, code)];
        if (p.close == 0) {  // a stock the demo does not list: a price of its own
            p.name = code;
            // Gives 500 to 4999, that is 5.00 to 49.99. The hash of the code keeps the close the
            // same for each request within a run, and it can never be 0.
            p.close = 500 + static_cast<int>(std::hash<std::string>()(code) % 4500);
            p.now = p.close;
        }
        return p;
    }

    // A small random step pulled back towards a level near the close: indexes stay within a few
    // percent, stocks within their daily limit.
    void Step(Price& p, double sigma) {
        const double limit = p.index ? 0.035 : 0.095;
        double ratio = p.now / p.close - 1.0;
        // Each step takes back 2 percent of the distance from the close. At a ratio of 0.05 with a
        // draw of 0, the new ratio is 0.05 - 0.001 = 0.049.
        ratio += Normal(sigma) - ratio * 0.02;
        p.now = p.close * (1.0 + std::clamp(ratio, -limit, limit));
    }

    static int Scaled(double v) { return static_cast<int>(std::lround(v)); }

    // Prices go out as strings of hundredths, with precise telling the decimals: "1023" stands for
    // 10.23. Asking for an unlisted code adds it to prices, so this belongs to the quote thread.
    Json::Value Brief(int market, const std::string& code) {
        Price& p = PriceOf(market, code);
        Json::Value item;
        item["base"]["code"] = code;
        item["base"]["marketid"] = market;
        item["base"]["name"] = p.name;
        item["base"]["oldmarketcode"] = market == 1 ? "SH" : "SZ";
        item["base"]["precise"] = 2;
        item["base"]["status"] = 0;
        item["newprice"] = std::to_string(Scaled(p.now));
        item["yclose"] = std::to_string(p.close);
        return item;
    }

    // ---- the quote websocket (its thread only)

    using Stocks = std::vector<std::pair<int, std::string>>;
    // One request the client wants followed up. With movements false it gets prices on each tick
    // and next is unused; with movements true it gets single movements, timed by next.
    struct Subscription {
        bool movements = false;
        Stocks stocks;
        Clock::time_point next;  // the next movement
    };
    struct QuoteConn {
        size_t seen = 0;  // text messages handled
        bool closed = false;
        // Keyed by the request's Header.No, which later frames carry back. A new subscription with
        // the same number replaces the old one.
        std::map<int64_t, Subscription> subscriptions;
    };

    // Malformed entries are skipped and the rest keep their order; anything but an array gives an
    // empty list.
    static Stocks StocksOf(const Json::Value& list) {
        Stocks stocks;
        if (!list.isArray()) return stocks;
        for (const Json::Value& s : list) {
            if (s.isObject() && s["code"].isString() && s["marketid"].isIntegral()) {
                stocks.emplace_back(s["marketid"].asInt(), s["code"].asString());
            }
        }
        return stocks;
    }

    // Counts a frame only when SendText reports success. Movements pass through here as well, so a
    // sent movement also adds to quoteFrames.
    void SendQuote(size_t conn, int64_t no, Json::Value body) {
        Json::Value frame;
        frame["Header"]["No"] = static_cast<Json::Int64>(no);
        frame["Body"] = std::move(body);
        if (quoteWs.SendText(conn, Write(frame))) Count(&Counts::quoteFrames);
    }

    Json::Value Briefs(const Stocks& stocks) {
        Json::Value body;
        body["data"] = Json::Value(Json::arrayValue);
        for (const auto& [market, code] : stocks) body["data"].append(Brief(market, code));
        return body;
    }

    void OnQuoteText(size_t index, QuoteConn& conn, const std::string& text, Clock::time_point now) {
        Json::Value frame;
        if (!Parse(text, frame)) return;
        const Json::Value& header = frame["Header"];
        const int64_t no = header["No"].isIntegral() ? header["No"].asInt64() : 0;
        const int msgType = header["MsgType"].isIntegral() ? header["MsgType"].asInt() : 0;
        const Json::Value& body = frame["Body"];
        // Tested before the message type, so a cancel frame never subscribes, whatever its
        // MsgType. Cancelling an unknown number does nothing.
        if (header["Info"].isIntegral() && header["Info"].asInt() == kCancelInfo) {
            conn.subscriptions.erase(no);
        } else if (msgType == kBriefMsgType && body.isObject()) {
            Subscription s;
            s.stocks = StocksOf(body["info"]["stockid"]);
            SendQuote(index, no, Briefs(s.stocks));
            // The prices are answered once in any case; only pushflag makes them repeat. The move
            // comes last because Briefs above still reads the stocks.
            if (body["pushflag"].asBool()) conn.subscriptions[no] = std::move(s);
        } else if (msgType == kMovementMsgType && body.isObject()) {
            Subscription s;
            s.movements = true;
            s.stocks = StocksOf(body["stockid"]);
            s.next = now + options.firstMovementAfter;
            // The first frame after a subscription describes the state at that moment.
            Json::Value snapshot;
            snapshot["data"] = Json::Value(Json::arrayValue);
            SendQuote(index, no, snapshot);
            conn.subscriptions[no] = std::move(s);
        } else {
            // Authentication, heartbeat or anything else: acknowledged, which also tells the
            // channel that the connection is alive.
            Json::Value ack;
            ack["Header"]["No"] = 0;
            ack["Header"]["MsgType"] = msgType;
            quoteWs.SendText(index, Write(ack));
        }
    }

    Json::Value Movement(const Subscription& s) {
        // Needs at least one stock: with an empty list, size() - 1 would wrap round to a huge
        // index. QuoteLoop skips such subscriptions.
        const auto& [market, code] = s.stocks[std::uniform_int_distribution<size_t>(0, s.stocks.size() - 1)(rng)];
        const MovementKind& kind =
            kMovementKinds[std::uniform_int_distribution<size_t>(0, std::size(kMovementKinds) - 1)(rng)];
        Price& p = PriceOf(market, code);
        // The movement moves the price the way it says.
        const double ratio = p.now / p.close - 1.0 + kind.direction * (0.01 + std::abs(Normal(0.008)));
        // A downward kind at a ratio of 0.02 with a random part of 0.004 gives 0.02 - 0.014 =
        // 0.006. The new price stays in the table, so later quotes continue from it.
        p.now = p.close * (1.0 + std::clamp(ratio, -0.095, 0.095));
        // This may insert into prices, but a std::map insertion leaves references intact, so p
        // remains valid.
        const Price& ref = PriceOf(1, "000001");
        const std::tm t = LocalTime(std::time(nullptr));
        Json::Value item;
        item["date"] = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
        item["time"] = t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec;
        item["marketid"] = market;
        item["code"] = code;
        item["oldmarketcode"] = market == 1 ? "SH" : "SZ";
        item["name"] = p.name;
        item["price"] = std::to_string(Scaled(p.now));
        item["precise"] = 2;
        // The change in hundredths of a percent: a ratio of 0.006 gives 60, meaning 0.60 percent.
        const int zdf = Scaled((p.now / p.close - 1.0) * 10000);
        item["zdf"] = zdf;
        // Follows the kind, not the sign of zdf: a fall can leave the stock above its close and
        // still gets 2.
        item["displaycolor"] = kind.direction > 0 ? 1 : 2;
        item["refmarketid"] = 1;
        item["refcode"] = "000001";
        item["refzdf"] = Scaled((ref.now / ref.close - 1.0) * 10000);
        item["displaykey"] = kind.displayKey;
        item["typename"] = kind.typeName;
        item["text"] = "";
        item["displayrate"] = 0;
        Json::Value body;
        body["data"].append(item);
        return body;
    }

    void QuoteLoop() {
        std::map<size_t, QuoteConn> conns;
        const Ms every = options.quiet ? options.quietQuoteEvery : options.quoteEvery;
        Clock::time_point nextTick = Clock::now() + every;
        while (!stopping) {
            Clock::time_point now = Clock::now();
            HandleNewTexts(quoteWs, conns, [&](size_t index, QuoteConn& conn, const std::string& text) {
                OnQuoteText(index, conn, text, now);
            });
            if (now >= nextTick) {
                // Prices all move before anything is sent, so every subscription served in this
                // tick sees the same values.
                for (auto& [key, price] : prices) Step(price, price.index ? 0.0006 : 0.0015);
                for (auto& [index, conn] : conns) {
                    for (auto& [no, s] : conn.subscriptions) {
                        if (!s.movements) SendQuote(index, no, Briefs(s.stocks));
                    }
                }
                // Counted from now and not from the missed deadline, so a late pass does not cause
                // a burst of ticks. With 1500 ms the gap is 1500 to 2250 ms.
                nextTick = now + every + Between(rng, Ms(0), every / 2);
            }
            Clock::time_point next = nextTick;
            for (auto& [index, conn] : conns) {
                for (auto& [no, s] : conn.subscriptions) {
                    // Quiet mode still accepts the subscription and its first empty frame; it only
                    // withholds the movements.
                    if (!s.movements || options.quiet || s.stocks.empty()) continue;
                    if (now >= s.next) {
                        SendQuote(index, no, Movement(s));
                        Count(&Counts::movements);
                        s.next = now + Between(rng, options.movementMin, options.movementMax);
                    }
                    next = std::min(next, s.next);
                }
            }
            // Sending takes time, so the clock is read again. If a deadline has passed meanwhile,
            // the loop goes round without waiting.
            now = Clock::now();
            if (next > now) {
                // The cast cuts off fractions of a millisecond. With 12.7 ms left it waits 13, not
                // 12, so it does not wake just short of the deadline and spin.
                quoteWs.WaitUntil([&] { return stopping || HasNewTexts(quoteWs, conns); },
                                  std::chrono::duration_cast<Ms>(next - now) + Ms(1));
            }
        }
    }

    // ---- the push websocket (its thread only)

    struct PushConn {
        size_t seen = 0;
        bool closed = false;
        bool cases = false;  // subscribed to the case-stock topic
        // Only meaningful while cases is true; each subscription sets it afresh.
        Clock::time_point nextCase;
    };

    std::string CaseFrame() {
        // The count picks stock and headline before it is raised, and the id after. The first case
        // is stock 0 with headline 0 and id 1001; the seventh is stock 0 with headline 2. With 6
        // stocks and 4 headlines, pairs repeat after 12 cases.
        const DemoStock& stock = DemoStocks()[caseCount % DemoStocks().size()];
        const char* headline = kCaseHeadlines[caseCount % std::size(kCaseHeadlines)];
        ++caseCount;
        Json::Value message;
        message["caseId"] = static_cast<Json::UInt64>(1000 + caseCount);
        message["label"] = "案例股";
        message["headline"] = std::string(stock.name) + "：" + headline;
        message["summary"] = std::string("维斯克投研跟踪") + stock.name + "，" + headline + "。";
        message["stock"]["code"] = stock.code;
        message["stock"]["market"] = stock.market == 1 ? "SH" : "SZ";
        message["stock"]["name"] = stock.name;
        message["publishTime"] = static_cast<Json::Int64>(std::time(nullptr)) * 1000;
        message["link"] = "vesk://case?id=" + std::to_string(1000 + caseCount);
        Json::Value frame;
        frame["topic"] = kCaseTopic;
        frame["sendType"] = "wc_stock_case_push";
        // The message is itself JSON text inside a string, so a receiver has to parse twice.
        frame["message"] = Write(message);
        return Write(frame);
    }

    void OnPushText(size_t index, PushConn& conn, const std::string& text, Clock::time_point now) {
        Json::Value frame;
        if (!Parse(text, frame) || !frame["type"].isIntegral()) return;
        switch (frame["type"].asInt()) {
            case kPushHeartbeat:
                // The type in this literal has to match kPushHeartbeat, which it does not take
                // from the constant.
                pushWs.SendText(index, R"({"type":2,"message":"pong"})");
                break;
            case kPushSubscribe:
                // A repeated subscribe is ignored; otherwise a client that keeps sending it would
                // push its first case back each time.
                if (frame["topic"].asString() == kCaseTopic && !conn.cases) {
                    conn.cases = true;
                    conn.nextCase = now + options.firstCaseAfter;
                }
                break;
            case kPushUnsubscribe:
                if (frame["topic"].asString() == kCaseTopic) conn.cases = false;
                break;
            // Registration gets no reply and is not required before a subscribe.
            case kPushRegister:
            default:
                break;
        }
    }

    void PushLoop() {
        std::map<size_t, PushConn> conns;
        while (!stopping) {
            Clock::time_point now = Clock::now();
            HandleNewTexts(pushWs, conns, [&](size_t index, PushConn& conn, const std::string& text) {
                OnPushText(index, conn, text, now);
            });
            // An upper bound for the sleep when no case is due. New texts and Stop end the wait
            // earlier.
            Clock::time_point next = now + std::chrono::hours(1);
            for (auto& [index, conn] : conns) {
                if (!conn.cases || options.quiet) continue;
                if (now >= conn.nextCase) {
                    if (pushWs.SendText(index, CaseFrame())) Count(&Counts::caseStocks);
                    conn.nextCase = now + Between(pushRng, options.caseMin, options.caseMax);
                }
                next = std::min(next, conn.nextCase);
            }
            now = Clock::now();
            if (next > now) {
                pushWs.WaitUntil([&] { return stopping || HasNewTexts(pushWs, conns); },
                                 std::chrono::duration_cast<Ms>(next - now) + Ms(1));
            }
        }
    }

    // Takes a pointer to the counter, so one locked function serves both driver threads.
    void Count(size_t Counts::*field) {
        std::lock_guard<std::mutex> g(countsM);
        ++(counts.*field);
    }

    Options options;
    std::mt19937 rng;      // the quote thread's, after construction
    std::mt19937 pushRng;  // the push thread's
    std::map<std::string, Price> prices;  // the quote thread's, after construction
    size_t caseCount = 0;                 // the push thread's
    testing_support::HttpServer http;
    WebSocketServer quoteWs;
    WebSocketServer pushWs;
    // Set by Stop and never cleared, so a stopped service cannot be started again.
    std::atomic<bool> stopping{false};
    std::thread quoteThread;
    std::thread pushThread;
    mutable std::mutex countsM;
    Counts counts;
};

StandInService::StandInService(Options options) : impl_(std::make_unique<Impl>(options)) {}

// Defined here because Impl is incomplete in the header. The threads must be joined before Impl
// goes, since destroying a joinable std::thread terminates the program.
StandInService::~StandInService() { Stop(); }

Endpoints StandInService::Urls() const {
    std::string http = impl_->http.Url("/");
    http.pop_back();  // the paths bring their own "/"
    return {http, impl_->quoteWs.Url("/quote"), impl_->pushWs.Url("/push")};
}

void StandInService::Start() {
    // Makes a second Start do nothing; assigning over a running std::thread would terminate the
    // program.
    if (impl_->quoteThread.joinable() || impl_->stopping) return;
    impl_->quoteThread = std::thread([this] { impl_->QuoteLoop(); });
    impl_->pushThread = std::thread([this] { impl_->PushLoop(); });
}

void StandInService::Stop() {
    // The flag is set before the wake-ups, so a woken loop finds it true and ends instead of going
    // back to sleep. Without a Start there is nothing to join.
    impl_->stopping = true;
    impl_->quoteWs.Wake();
    impl_->pushWs.Wake();
    if (impl_->quoteThread.joinable()) impl_->quoteThread.join();
    if (impl_->pushThread.joinable()) impl_->pushThread.join();
}

StandInService::Counts StandInService::Sent() const {
    // Copies all three counters under one lock, so they belong to the same moment even while the
    // threads are sending.
    std::lock_guard<std::mutex> g(impl_->countsM);
    return impl_->counts;
}

}  // namespace stand_in
