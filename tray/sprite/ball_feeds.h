// The ball's subscriptions with the business manager: the quote briefs of its index list, the
// abnormal movements of the self-selected stocks, the case-stock messages, and the live schedule
// from which it makes its reminders. Every request carries the ball's workspace id and skin
// generation; the answers come back through the workspace. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tray/uicore/workspace.h"

// Where the ball's requests go: the business manager's DoRequest, or what a test installs
// (empty: the business manager again).
using BallRequestSink = std::function<bool(std::shared_ptr<DataCoreRequest> request, bool sync)>;
void SetBallRequestSink(BallRequestSink sink);
bool SendBallRequest(std::shared_ptr<DataCoreRequest> request, bool sync);

// The ball's built-in index list.
constexpr char kBallQuoteList[] = "1:000001,0:399001,0:399006,1:000688,1:000300,1:000016";

class BallQuoteFeed {
public:
    void SetWorkspace(VeskUICore::CWorkspace* workspace) { m_workspace = workspace; }
    // The one subscriber key every request is sent under (the channel files subscriptions by
    // key, so a cancel must name the key that subscribed); 0 sends each under its own key.
    void SetRequestKey(int32_t key) { m_requestKey = key; }
    // Subscribes the built-in list for the key: only codes no other key holds are asked for.
    bool Subscribe(int32_t key);
    // Ends the key's subscription: only codes no other key still holds are cancelled.
    bool Unsubscribe(int32_t key);
    // One quote-brief request (mode 1 or 3) of the list's well-formed codes, when it has one.
    void SendRequest(int32_t key, bool subscribe, const std::string& list);

    bool IsSubscribed(int32_t key) const { return m_lists.count(key) != 0; }

private:
    VeskUICore::CWorkspace* m_workspace = nullptr;
    int32_t m_requestKey = 0;
    std::map<std::string, int32_t> m_counts;
    std::map<int32_t, std::string> m_lists;
};

// One subscription key at a time; the request kind is the subclass's.
class BallKeyedFeed {
public:
    virtual ~BallKeyedFeed() = default;
    void SetWorkspace(VeskUICore::CWorkspace* workspace) { m_workspace = workspace; }
    bool Subscribe(int32_t key);
    bool Unsubscribe(int32_t key);
    virtual void SendRequest(int32_t key, int mode) = 0;

    int32_t GetKey() const { return m_key; }

protected:
    VeskUICore::CWorkspace* m_workspace = nullptr;
    int32_t m_key = 0;
};

class BallAbnormalFeed : public BallKeyedFeed {
public:
    void SendRequest(int32_t key, int mode) override;
};

class BallCaseFeed : public BallKeyedFeed {
public:
    void SendRequest(int32_t key, int mode) override;
};

struct BallLiveReminder {
    int64_t start = 0;  // local start, seconds since 1970
    bool remindedAt5 = false;
    bool remindedAt1 = false;
    std::wstring title;    // at most 47 characters
    std::string jumpLink;  // UTF-8, at most 511 bytes; a longer link is dropped
};

// Today's local date as yyyymmdd; 0 when the local time cannot be had.
int32_t TodayAsNumber();
// The local start of a programme: date "%d-%d-%d" and time "%d:%d[:%d]"; 0 when unreadable or
// out of range.
int64_t LiveStartTime(const std::string& date, const std::wstring& time);

// The next id of each message kind (the first is 1).
uint64_t NextAbnormalMessageId();
uint64_t NextCaseMessageId();
uint64_t NextLiveMessageId();
