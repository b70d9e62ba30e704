#include "tray/sprite/ball_carousel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "platform/duilib/label.h"
#include "tray/sprite/ball_price_label.h"

using DuiLib::CControlUI;
using DuiLib::CLabelUI;

namespace {

CLabelUI* AsLabel(CControlUI* control) {
    return control ? static_cast<CLabelUI*>(control->GetInterface(L"Label")) : nullptr;
}

void SetVisible(CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
}

}  // namespace

std::wstring CutWide(const std::wstring& text, size_t maxChars) {
    return text.size() <= maxChars ? text : text.substr(0, maxChars);
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Back over continuation bytes, so the cut falls before the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool IsSafeJumpTarget(const std::string& url) {
    return url.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// ---- the quote carousel

void CBallPriceContainer::SetQuoteList(const std::vector<std::string>& keys) {
    m_items.clear();
    for (const std::string& key : keys) {
        BallQuoteItem item;
        item.key = key;
        item.name = Utf8ToWide(key);
        m_items.push_back(std::move(item));
    }
    m_nCurrentIndex = 0;
    ShowCurrentQuote();
}

const BallQuoteItem* CBallPriceContainer::CurrentItem() const {
    if (m_items.empty() || m_nCurrentIndex < 0 || m_nCurrentIndex >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return &m_items[static_cast<size_t>(m_nCurrentIndex)];
}

int CBallPriceContainer::CurrentTrend() const {
    const BallQuoteItem* item = CurrentItem();
    if (!item || !item->hasQuote) return 0;
    if (item->changePercent > 0) return 1;
    if (item->changePercent < 0) return 2;
    return 0;
}

void CBallPriceContainer::ShowCurrentQuote() {
    if (m_bShowingMessage) return;
    CLabelUI* name = AsLabel(FindControl(L"lblName"));
    CLabelUI* price = AsLabel(FindControl(L"lblPrice"));
    CLabelUI* change = AsLabel(FindControl(L"lblChange"));
    if (!name || !price || !change) return;
    for (CControlUI* c : {static_cast<CControlUI*>(name), static_cast<CControlUI*>(price),
                          static_cast<CControlUI*>(change)}) {
        c->SetVisible(true);
    }
    SetVisible(FindControl(L"lblPushLine1"), false);
    SetVisible(FindControl(L"lblPushLine2"), false);

    const BallQuoteItem* item = CurrentItem();
    std::wstring nameText = L"--", priceText = L"--", changeText = L"--";
    uint32_t colour = kBallGreyColour;
    if (item) {
        nameText = item->name;
        if (item->hasQuote) {
            wchar_t buffer[64];
            std::swprintf(buffer, 64, L"%.2f", item->lastPrice);
            priceText = buffer;
            std::swprintf(buffer, 64, L"%ls%.2f%%", item->changePercent > 0 ? L"+" : L"",
                          item->changePercent);
            changeText = buffer;
            if (item->changePercent > 0) colour = kBallRiseColour;
            if (item->changePercent < 0) colour = kBallFallColour;
        }
    }
    name->SetText(nameText.c_str());
    price->SetText(priceText.c_str());
    change->SetText(changeText.c_str());
    price->SetTextColor(colour);
    change->SetTextColor(colour);
    DuiLib::SetPriceTrend(price, CurrentTrend());
}

void CBallPriceContainer::ApplyQuotes(const std::vector<BallQuoteEntry>& quotes) {
    bool currentChanged = false;
    for (const BallQuoteEntry& quote : quotes) {
        if (quote.subscriberKey != static_cast<int64_t>(GetTag())) continue;
        for (size_t i = 0; i < m_items.size(); ++i) {
            BallQuoteItem& item = m_items[i];
            if (item.key != quote.key) continue;
            item.lastPrice = quote.lastPrice;
            item.changePercent = quote.changePercent;
            if (!quote.name.empty()) item.name = Utf8ToWide(quote.name);
            item.hasQuote = true;
            if (static_cast<int>(i) == m_nCurrentIndex) currentChanged = true;
            break;
        }
    }
    if (currentChanged) ShowCurrentQuote();
}

void CBallPriceContainer::ShowMessage(const std::wstring& line1, const std::wstring& line2, uint32_t colour) {
    CLabelUI* first = AsLabel(FindControl(L"lblPushLine1"));
    CLabelUI* second = AsLabel(FindControl(L"lblPushLine2"));
    if (!first || !second) return;
    m_bShowingMessage = true;
    SetVisible(FindControl(L"lblName"), false);
    SetVisible(FindControl(L"lblPrice"), false);
    SetVisible(FindControl(L"lblChange"), false);
    first->SetTextColor(kBallGreyColour);
    second->SetTextColor(colour ? colour : kBallGreyColour);
    second->SetFont(9);
    second->NeedParentUpdate();
    first->SetText(line1.c_str());
    second->SetText(line2.c_str());
    first->SetVisible(true);
    second->SetVisible(true);
}

void CBallPriceContainer::RestoreQuote() {
    if (!m_bShowingMessage) return;
    m_bShowingMessage = false;
    ShowCurrentQuote();
}

void CBallPriceContainer::Advance() {
    if (m_items.empty() || m_bShowingMessage) return;
    m_nCurrentIndex = (m_nCurrentIndex + 1) % static_cast<int>(m_items.size());
    ShowCurrentQuote();
}

// ---- the abnormal row

void CBallAbnormalContainer::SetRow(const BallAbnormalRow* row, bool falling) {
    if (row) {
        m_row.name = CutWide(row->name, 15);
        m_row.displayText = CutWide(row->displayText, 47);
        m_row.price = CutWide(row->price, 15);
        m_row.change = CutWide(row->change, 15);
        m_row.typeName = CutWide(row->typeName, 15);
        m_bFalling = falling;
        m_nRowCount = 1;
    } else {
        m_row = BallAbnormalRow();
        m_bFalling = false;
        m_nRowCount = 0;
    }
    ShowRow();
}

void CBallAbnormalContainer::ShowRow() {
    SetVisible(FindControl(L"lblAbEmpty"), m_nRowCount == 0);
    const bool has = m_nRowCount > 0;
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"lblAbName", &m_row.name},           {L"lblAbPrice", &m_row.price},   {L"lblAbZDF", &m_row.change},
        {L"lblAbDisplay", &m_row.displayText}, {L"lblAbType", &m_row.typeName},
    };
    for (const auto& [name, text] : texts) {
        if (CControlUI* c = FindControl(name)) c->SetText(has ? text->c_str() : L"");
    }
    if (CLabelUI* type = AsLabel(FindControl(L"lblAbType"))) {
        if (has) {
            type->SetTextColor(0xFFFFFFFF);
            type->SetBkColor(m_bFalling ? kFallingTypeColour : kRisingTypeColour);
        } else {
            type->SetBkColor(0);
        }
    }
}

// ---- the message ring

bool BallMessageRing::Push(const BallPushMessage& message) {
    for (int i = 0; i < m_nCount; ++i) {
        const BallPushMessage& queued = m_slots[static_cast<size_t>((m_nHead + i) % kSlots)];
        if (queued.kind == message.kind && queued.id == message.id) return false;
    }
    if (m_nCount == kSlots) {
        m_slots[static_cast<size_t>(m_nHead)] = BallPushMessage();
        m_nHead = (m_nHead + 1) % kSlots;
        --m_nCount;
    }
    BallPushMessage& slot = m_slots[static_cast<size_t>((m_nHead + m_nCount) % kSlots)];
    slot = message;
    slot.line1 = CutWide(message.line1, 47);
    slot.line2 = CutWide(message.line2, 63);
    // A cut URL leads somewhere else: a target too long is none.
    if (slot.target.size() > 511) slot.target.clear();
    ++m_nCount;
    return true;
}

int BallMessageRing::NextShowable() const {
    int best = -1;
    for (int i = 0; i < m_nCount; ++i) {
        const int slot = (m_nHead + i) % kSlots;
        const BallPushMessage& m = m_slots[static_cast<size_t>(slot)];
        if (m.state == 2) continue;
        if (best < 0) {
            best = slot;
            continue;
        }
        const BallPushMessage& b = m_slots[static_cast<size_t>(best)];
        // Equal state and time: the later in the queue is the newer.
        if (m.state < b.state || (m.state == b.state && m.queuedTick >= b.queuedTick)) best = slot;
    }
    return best;
}

void BallMessageRing::DropNext() {
    const int slot = NextShowable();
    if (slot < 0) return;
    int position = (slot - m_nHead + kSlots) % kSlots;
    for (; position + 1 < m_nCount; ++position) {
        m_slots[static_cast<size_t>((m_nHead + position) % kSlots)] =
            m_slots[static_cast<size_t>((m_nHead + position + 1) % kSlots)];
    }
    m_slots[static_cast<size_t>((m_nHead + m_nCount - 1) % kSlots)] = BallPushMessage();
    --m_nCount;
}

int BallMessageRing::CountShowable() const {
    int n = 0;
    for (int i = 0; i < m_nCount; ++i) n += m_slots[static_cast<size_t>((m_nHead + i) % kSlots)].state != 2;
    return n;
}

// ---- helpers

void SplitStockList(const char* text, std::vector<std::string>& out) {
    out.clear();
    if (!text) return;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == 0) {
            if (p > start) out.emplace_back(start, p);
            if (*p == 0) break;
            start = p + 1;
        }
    }
}

bool BuildGoFenshiUrl(uint8_t market, const char* code, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    if (!code || !*code) return false;
    const char* prefix = nullptr;
    switch (market) {
        case 0:
            prefix = "sz";
            break;
        case 1:
            prefix = "sh";
            break;
        case 3:
            prefix = "bj";
            break;
        default:
            return false;
    }
    std::snprintf(out, size, "zv://funccall?funcname=OnGoFenshi;param0=%s;param1=%s;", prefix, code);
    return true;
}

void FormatMessageText(const BallPushMessage& message, std::wstring& out) {
    out = CutWide(message.line1 + L" " + message.line2, 159);
}
