// What the ball shows in its one line: the quote carousel of its index list, the latest abnormal
// movement as a row, and the ring of queued messages shown in place of the quote. All of it runs
// on the user-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tray/uicore/workspace.h"

// Colours of the quote and message texts (ARGB).
constexpr uint32_t kBallRiseColour = 0xFFFE4043;
constexpr uint32_t kBallFallColour = 0xFF26B173;
constexpr uint32_t kBallGreyColour = 0xFF666666;

// One quote of an answer, as the ball keeps it.
struct BallQuoteEntry {
    int32_t workspaceId = 0;
    int32_t workspaceValue = 0;
    int64_t subscriberKey = 0;
    std::string key;   // "market:code", at most 15 characters
    std::string name;  // UTF-8, at most 23 bytes, cut at a character boundary
    double lastPrice = 0;
    double change = 0;
    double changePercent = 0;
    uint64_t tick = 0;
};

struct BallQuoteItem {
    std::string key;    // market number, colon, code, as in the list
    std::wstring name;  // the key until the first quote names it
    double lastPrice = 0;
    double changePercent = 0;
    bool hasQuote = false;
};

class CBallPriceContainer : public VeskUICore::CContainerBase {
public:
    // Replaces the items (no quote yet), index 0, and shows the first.
    void SetQuoteList(const std::vector<std::string>& keys);
    // Updates the items the snapshot names for this container's tag.
    void ApplyQuotes(const std::vector<BallQuoteEntry>& quotes);
    void ShowCurrentQuote();
    // 1 rising, 2 falling, 0 flat or without quote.
    int CurrentTrend() const;
    // Colour 0 is grey.
    void ShowMessage(const std::wstring& line1, const std::wstring& line2, uint32_t colour);
    void RestoreQuote();
    // The next item (the carousel's step).
    void Advance();

    const std::vector<BallQuoteItem>& GetItems() const { return m_items; }
    // Null without items.
    const BallQuoteItem* CurrentItem() const;
    int GetCurrentIndex() const { return m_nCurrentIndex; }
    bool IsShowingMessage() const { return m_bShowingMessage; }

private:
    int m_nCurrentIndex = 0;
    std::vector<BallQuoteItem> m_items;
    bool m_bShowingMessage = false;
};

struct BallAbnormalRow {
    std::wstring name;         // at most 15 characters
    std::wstring displayText;  // at most 47
    std::wstring price;        // at most 15
    std::wstring change;       // at most 15
    std::wstring typeName;     // at most 15
};

class CBallAbnormalContainer : public VeskUICore::CContainerBase {
public:
    static constexpr uint32_t kFallingTypeColour = 0xFF2EAF55;
    static constexpr uint32_t kRisingTypeColour = 0xFFF5464C;

    // The row (texts cut to their limits) or, with `row` null, none; then ShowRow.
    void SetRow(const BallAbnormalRow* row, bool falling);
    void ShowRow();

    int GetRowCount() const { return m_nRowCount; }
    const BallAbnormalRow& GetRow() const { return m_row; }
    bool IsFalling() const { return m_bFalling; }

private:
    BallAbnormalRow m_row;
    bool m_bFalling = false;
    int m_nRowCount = 0;
};

// Message kinds.
constexpr uint8_t kBallMessageAbnormal = 0;
constexpr uint8_t kBallMessageLive = 3;
constexpr uint8_t kBallMessageCase = 4;

struct BallPushMessage {
    uint64_t id = 0;
    uint8_t state = 0;  // 1 when queued; 2 is never shown
    uint8_t kind = 0;
    std::wstring line1;  // at most 47 characters
    std::wstring line2;  // at most 63 characters
    std::string target;  // UTF-8, at most 511 bytes (a longer one is none); empty opens the client
    uint64_t queuedTick = 0;
    uint32_t colour = 0;  // of line 2; 0 grey
};

class BallMessageRing {
public:
    static constexpr int kSlots = 64;

    // False when a message of the same kind and id is queued; a full ring drops its oldest.
    // Lines are cut to their limits; a target longer than its limit is dropped.
    bool Push(const BallPushMessage& message);
    // Slot of the message to show (lowest state, then latest queued, then latest in the queue),
    // -1 without one.
    int NextShowable() const;
    // Removes the message NextShowable gives.
    void DropNext();
    // Queued messages that are not in state 2.
    int CountShowable() const;

    int GetCount() const { return m_nCount; }
    const BallPushMessage& At(int slot) const { return m_slots[static_cast<size_t>(slot)]; }

private:
    std::array<BallPushMessage, kSlots> m_slots{};
    int m_nHead = 0;
    int m_nCount = 0;
};

// Splits at commas, dropping empty pieces; `out` is emptied first; null gives nothing.
void SplitStockList(const char* text, std::vector<std::string>& out);
// "zv://funccall?funcname=OnGoFenshi;param0=<sz|sh|bj>;param1=<code>;" for markets 0, 1 and 3,
// cut to the buffer; false (buffer emptied) otherwise.
bool BuildGoFenshiUrl(uint8_t market, const char* code, char* out, size_t size);
// "line 1 line 2", at most 159 characters.
void FormatMessageText(const BallPushMessage& message, std::wstring& out);

// Text helpers of the ball's limits.
// At most `maxChars` characters.
std::wstring CutWide(const std::wstring& text, size_t maxChars);
// At most `maxBytes` bytes, cut before a character that would not fit whole.
std::string CutUtf8(const std::string& text, size_t maxBytes);
// A jump target from a message or service data: refused (empty) when it holds CR, LF or NUL.
bool IsSafeJumpTarget(const std::string& url);
