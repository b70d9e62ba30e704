// The detail panel's lists (stock changes, case stocks, the live schedule) and its clicks.
#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "platform/duilib/label.h"
#include "platform/duilib/render.h"
#include "platform/win/window.h"
#include "tray/business/common_mgr.h"
#include "tray/runtime/business_manager.h"
#include "tray/shell/track_events.h"
#include "tray/sprite/ball_carousel.h"
#include "tray/sprite/ball_detail_root.h"
#include "tray/sprite/ball_detail_wnd.h"

namespace {

constexpr int kMargin = CBallDetailRootUI::kCardOffset;
constexpr size_t kSelfRows = CBallDetailRootUI::kSelfRows;
constexpr size_t kCaseRows = CBallDetailRootUI::kCaseRows;
constexpr int kLiveRows = CBallDetailRootUI::kLiveRows;
constexpr int kSelfRowTop[] = {96, 178, 260, 342, 424};
constexpr int kSelfRowHeight = 72;
constexpr int kCaseRowTop[] = {100, 208, 316, 424};
constexpr int kCaseRowHeight = 98;
constexpr int kLiveRowTop = 148, kLiveRowStep = 92, kLiveRowHeight = 80;
constexpr win::DWORD kBlack = 0xff000000, kGrey = 0xff999999, kWhite = 0xffffffff;
constexpr win::DWORD kRed = 0xfffe4043, kGreen = 0xff26b173, kDarkGrey = 0xff666666;
constexpr const wchar_t* kWeekdays[] = {L"周一", L"周二", L"周三", L"周四", L"周五", L"周六", L"周日"};

std::wstring Numbered(const wchar_t* name, size_t n) {
    return name + std::to_wstring(n);
}

DuiLib::CLabelUI* AsLabel(DuiLib::CControlUI* control) {
    return control ? static_cast<DuiLib::CLabelUI*>(control->GetInterface(L"Label")) : nullptr;
}

// The text's width in the label's font.
int TextWidth(DuiLib::CControlUI* control, const std::wstring& text) {
    DuiLib::CLabelUI* label = AsLabel(control);
    if (!label || text.empty()) return 0;
    return DuiLib::CRenderEngine::GetTextSize(label->GetManager(), text.c_str(), label->GetFont(),
                                              DuiLib::DT_SINGLELINE)
        .cx;
}

// A link from pushed or service data goes into a jump only without line breaks and NULs, so it
// cannot add lines to what the main client is sent.
bool IsSafeLink(const std::string& url) {
    return url.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

win::DWORD SelfRowColour(int displayColor) {
    return displayColor == 1 ? kRed : displayColor == 2 ? kGreen : kDarkGrey;
}

win::DWORD CaseTagColour(const std::wstring& tag) {
    if (tag == L"案例跟踪") return 0xffef9402;
    if (tag == L"取消关注" || tag == L"教学减仓") return 0xff1c68e0;
    if (tag == L"自定义标签") return 0xff8bbdc2;
    return 0xffdb423d;
}

const wchar_t* LiveButtonText(int status) {
    switch (status) {
        case 1:
            return L"进入";
        case 2:
            return L"回放";
        case 3:
            return L"已结束";
        default:
            return L"未开始";
    }
}

const std::wstring& LiveSecondText(const LiveProgramInfo& programme) {
    return programme.roomName.empty() ? programme.statusText : programme.roomName;
}

template <class T>
void KeepNewest(std::vector<T>& list, size_t limit) {
    if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

}  // namespace

void SetPanelLabel(VeskUICore::CContainerBase* container, const wchar_t* name, const std::wstring& text,
                   win::DWORD colour) {
    DuiLib::CControlUI* control = container ? container->FindControl(name) : nullptr;
    if (!control) return;
    control->SetText(text.c_str());
    DuiLib::CLabelUI* label = AsLabel(control);
    if (label && colour != 0 && !text.empty()) label->SetTextColor(colour);
    control->SetVisible(!text.empty());
    int width = control->GetWidth();
    if (width <= 0) {
        const win::RECT pos = control->GetFloatPos();
        width = pos.right - pos.left;
    }
    if (label) {
        const win::RECT pad = label->GetTextPadding();
        width -= pad.left + pad.right;
    }
    control->SetToolTip(!text.empty() && TextWidth(control, text) > width ? text.c_str() : L"");
}

std::wstring FormatAbnormalTime(const std::wstring& time) {
    unsigned digits[6] = {};
    size_t count = 0;
    for (wchar_t c : time) {
        if (c == L':') continue;
        if (c < L'0' || c > L'9' || count == 6) return std::wstring();
        digits[count++] = static_cast<unsigned>(c - L'0');
    }
    if (count != 6) return std::wstring();
    const unsigned h = digits[0] * 10 + digits[1], m = digits[2] * 10 + digits[3],
                   s = digits[4] * 10 + digits[5];
    if (h > 23 || m > 59 || s > 59) return std::wstring();
    wchar_t text[16];
    std::swprintf(text, 16, L"%02u:%02u:%02u", h, m, s);
    return text;
}

// --- stock changes --------------------------------------------------------------------------

void CBallDetailWnd::OnAbnormalPush(const VeskUICore::WorkspaceNotify* notify) {
    if (!m_pRoot || !m_pContainer || !notify->payload || notify->payload->carriesRequest) return;
    if (notify->key != m_pContainer->GetTag()) return;
    auto answer = std::dynamic_pointer_cast<StockABResponse>(notify->payload->response);
    if (!answer) return;
    m_pRoot->SetSelfListReceived(true);
    if (answer->isSnapshot || answer->isReplay) {
        m_selfItems = answer->items;
        KeepNewest(m_selfItems, kSelfRows);
        ShowSelfList(m_selfItems);
    } else {
        MergeAbnormal(answer->items);
    }
    TrackCurrentView();
}

void CBallDetailWnd::MergeAbnormal(const std::vector<StockABItem>& items) {
    bool appended = false;
    for (const StockABItem& item : items) {
        if (std::find(m_selfItems.begin(), m_selfItems.end(), item) != m_selfItems.end()) continue;
        m_selfItems.push_back(item);
        appended = true;
    }
    if (!appended) return;
    KeepNewest(m_selfItems, kSelfRows);
    ShowSelfList(m_selfItems);
}

void CBallDetailWnd::ShowSelfList(const std::vector<StockABItem>& list) {
    if (!m_pContainer || !m_pRoot) return;
    for (size_t row = 0; row < kSelfRows; ++row) {
        const size_t n = row + 1;
        const std::wstring name = Numbered(L"lblSelfName", n), time = Numbered(L"lblSelfTime", n),
                           tag = Numbered(L"lblSelfTag", n), value = Numbered(L"lblSelfVal", n);
        if (row >= list.size()) {
            for (const std::wstring* label : {&name, &time, &tag, &value}) {
                SetPanelLabel(m_pContainer, label->c_str(), std::wstring(), 0);
            }
            m_pRoot->SetSelfTag(static_cast<int>(row), 0, 0);
            continue;
        }
        const StockABItem& item = list[row];
        const win::DWORD colour = SelfRowColour(item.displayColor);
        SetPanelLabel(m_pContainer, name.c_str(), item.name, kBlack);
        SetPanelLabel(m_pContainer, time.c_str(), FormatAbnormalTime(item.time), kGrey);
        SetPanelLabel(m_pContainer, tag.c_str(), item.typeName, colour);
        SetPanelLabel(m_pContainer, value.c_str(), item.displayKey, colour);
        const int kind = item.typeName.empty()    ? 0
                         : item.displayColor == 1 ? 1
                         : item.displayColor == 2 ? 2
                                                  : 3;
        m_pRoot->SetSelfTag(static_cast<int>(row), kind,
                            TextWidth(m_pContainer->FindControl(tag.c_str()), item.typeName));
    }
    m_pRoot->SetSelfCount(static_cast<int>(std::min(list.size(), kSelfRows)));
}

// --- case stocks ----------------------------------------------------------------------------

void CBallDetailWnd::OnCasePush(const VeskUICore::WorkspaceNotify* notify) {
    if (!m_pRoot || !m_pContainer || !notify->payload || notify->payload->carriesRequest) return;
    auto answer = std::dynamic_pointer_cast<InfomationResponse>(notify->payload->response);
    if (!answer) return;
    if (m_hWnd) win::KillTimer(m_hWnd, kCaseTimerId);
    m_pRoot->SetCaseAnswerArrived(true);
    if (MergeCases(answer->records, answer->replay)) ShowCaseList(m_caseItems);
    TrackCurrentView();
}

bool CBallDetailWnd::MergeCases(const std::vector<CaseStockInfo>& records, bool replace) {
    std::vector<CaseStockInfo> merged = replace ? std::vector<CaseStockInfo>() : m_caseItems;
    const size_t before = merged.size();
    for (const CaseStockInfo& record : records) {
        if (record.heading.empty()) continue;
        // The case channel posts a repeated record to every subscriber: one row per id.
        const bool kept = !record.idText.empty() &&
                          std::any_of(merged.begin(), merged.end(), [&](const CaseStockInfo& other) {
                              return other.idText == record.idText;
                          });
        if (!kept) merged.push_back(record);
    }
    const bool changed = replace ? !(merged.empty() && m_caseItems.empty()) : merged.size() != before;
    KeepNewest(merged, kCaseRows);
    m_caseItems = std::move(merged);
    return changed;
}

void CBallDetailWnd::ShowCaseList(const std::vector<CaseStockInfo>& list) {
    if (!m_pContainer || !m_pRoot) return;
    for (size_t row = 0; row < kCaseRows; ++row) {
        const size_t n = row + 1;
        const std::wstring tag = Numbered(L"lblTag", n), num = Numbered(L"lblNum", n),
                           name = Numbered(L"lblName", n), desc = Numbered(L"lblDesc", n);
        if (row >= list.size()) {
            for (const std::wstring* label : {&tag, &num, &name, &desc}) {
                SetPanelLabel(m_pContainer, label->c_str(), std::wstring(), 0);
            }
            m_pRoot->SetCaseTag(static_cast<int>(row), false, TintColor(CaseTagColour(std::wstring())));
            continue;
        }
        const CaseStockInfo& record = list[row];
        const win::DWORD colour = CaseTagColour(record.tag);
        SetPanelLabel(m_pContainer, tag.c_str(), record.tag, colour);
        SetPanelLabel(m_pContainer, num.c_str(), record.timeText, kGrey);
        SetPanelLabel(m_pContainer, name.c_str(), record.heading, kBlack);
        SetPanelLabel(m_pContainer, desc.c_str(), record.brief, kGrey);
        m_pRoot->SetCaseTag(static_cast<int>(row), !record.tag.empty(), TintColor(colour));
    }
    m_pRoot->SetCaseCount(static_cast<int>(std::min(list.size(), kCaseRows)));
}

// --- live schedule --------------------------------------------------------------------------

const std::vector<LiveProgramInfo>* CBallDetailWnd::SelectedPrograms() const {
    if (!m_days || m_nDay < 0 || m_nDay >= static_cast<int>(m_days->days.size())) return nullptr;
    return &m_days->days[static_cast<size_t>(m_nDay)].programs;
}

int CBallDetailWnd::ClampFirstSession(int first) const {
    const std::vector<LiveProgramInfo>* programs = SelectedPrograms();
    const int count = programs ? static_cast<int>(programs->size()) : 0;
    return std::clamp(first, 0, std::max(0, count - kLiveRows));
}

void CBallDetailWnd::PickFirstSession() {
    int first = 0;
    if (const std::vector<LiveProgramInfo>* programs = SelectedPrograms()) {
        for (size_t i = 0; i < programs->size(); ++i) {
            const int status = (*programs)[i].periodStatus;
            if (status != 2 && status != 3) {
                first = static_cast<int>(i);
                break;
            }
        }
    }
    m_nFirstSession = ClampFirstSession(first);
}

void CBallDetailWnd::ShowLiveList() {
    if (!m_pContainer || !m_pRoot || !m_days) return;
    for (size_t d = 0; d < 7 && d < m_days->days.size(); ++d) {
        const LiveDayInfo& day = m_days->days[d];
        if (day.weekday >= 1 && day.weekday <= 7) {
            if (DuiLib::CControlUI* label = m_pContainer->FindControl(Numbered(L"lblDay", d + 1).c_str())) {
                label->SetText(kWeekdays[day.weekday - 1]);
            }
        }
        if (DuiLib::CControlUI* label = m_pContainer->FindControl(Numbered(L"lblDate", d + 1).c_str())) {
            const size_t dash = day.date.find('-');
            label->SetText(
                Utf8ToUnicode(dash == std::string::npos ? day.date : day.date.substr(dash + 1)).c_str());
            if (DuiLib::CLabelUI* text = AsLabel(label))
                text->SetTextColor(static_cast<int>(d) == m_nDay ? kWhite : kBlack);
        }
    }
    const std::vector<LiveProgramInfo>* programs = SelectedPrograms();
    const int count = programs ? static_cast<int>(programs->size()) : 0;
    m_nFirstSession = ClampFirstSession(m_nFirstSession);
    for (int row = 0; row < kLiveRows; ++row) {
        const size_t n = static_cast<size_t>(row) + 1;
        const std::wstring title = Numbered(L"lblLiveTitle", n), tag = Numbered(L"lblLiveTag", n),
                           status = Numbered(L"lblLiveStatus", n), time = Numbered(L"lblTime", n),
                           button = Numbered(L"btnLive", n);
        const int index = m_nFirstSession + row;
        DuiLib::CControlUI* buttonControl = m_pContainer->FindControl(button.c_str());
        if (index >= count) {
            for (const std::wstring* label : {&title, &tag, &status, &time}) {
                SetPanelLabel(m_pContainer, label->c_str(), std::wstring(), 0);
            }
            if (buttonControl) buttonControl->SetVisible(false);
            m_pRoot->SetLiveNow(row, false);
            continue;
        }
        const LiveProgramInfo& programme = (*programs)[static_cast<size_t>(index)];
        SetPanelLabel(m_pContainer, title.c_str(), programme.programIntro, 0);
        if (DuiLib::CControlUI* label = m_pContainer->FindControl(title.c_str())) {
            label->SetToolTip(programme.programIntro.c_str());
        }
        SetPanelLabel(m_pContainer, tag.c_str(), std::wstring(), 0);
        SetPanelLabel(m_pContainer, status.c_str(), LiveSecondText(programme), 0);
        SetPanelLabel(m_pContainer, time.c_str(), programme.startTime,
                      programme.periodStatus == 1 ? kRed : kDarkGrey);
        if (buttonControl) {
            buttonControl->SetText(L"");
            buttonControl->SetVisible(true);
        }
        const int s = programme.periodStatus;
        m_pRoot->SetLiveButton(row, s != 2 && s != 3, LiveButtonText(s));
        m_pRoot->SetLiveNow(row, s == 1);
    }
    m_pRoot->SetLiveScroll(m_nFirstSession, count);
    m_pRoot->SetSelectedDay(m_nDay);
    m_pRoot->SetLiveListReady(true);
}

void CBallDetailWnd::OnWheel(int delta) {
    if (!m_pRoot || CurrentTab() != 1 || delta == 0) return;
    const std::vector<LiveProgramInfo>* programs = SelectedPrograms();
    if (!programs || programs->size() <= static_cast<size_t>(kLiveRows)) return;
    const int first = ClampFirstSession(m_nFirstSession + (delta > 0 ? -1 : 1));
    if (first == m_nFirstSession) return;
    m_nFirstSession = first;
    ShowLiveList();
}

// --- clicks ---------------------------------------------------------------------------------

CBallDetailWnd::Hit CBallDetailWnd::HitTest(win::POINT pt) const {
    Hit none;
    if (!m_pRoot) return none;
    // Card coordinates.
    const int x = pt.x - kMargin, y = pt.y - kMargin;
    const int tab = CurrentTab();
    if (m_pRoot->IsLoginRequired()) {
        const win::RECT login = m_pRoot->GetLoginPictureRect();
        if (x >= login.left && x < login.right && y >= login.top && y < login.bottom) return Hit{tab, -2};
        return none;
    }
    if (tab == 1) {
        const std::vector<LiveProgramInfo>* programs = SelectedPrograms();
        if (!programs || x < 147 || x > 467) return none;
        const int shown = std::min(kLiveRows, static_cast<int>(programs->size()) - m_nFirstSession);
        for (int i = 0; i < shown; ++i) {
            const int top = kLiveRowTop + kLiveRowStep * i;
            if (y >= top && y < top + kLiveRowHeight) return Hit{1, m_nFirstSession + i};
        }
        return none;
    }
    if (x < 88 || x > 479) return none;
    if (tab == 2) {
        for (size_t row = 0; row < m_caseItems.size() && row < kCaseRows; ++row) {
            if (y >= kCaseRowTop[row] && y < kCaseRowTop[row] + kCaseRowHeight)
                return Hit{2, static_cast<int>(row)};
        }
        return none;
    }
    if (m_pRoot->IsSelfListReceived() && m_selfItems.empty()) {
        return y >= 96 && y <= 495 ? Hit{0, -1} : none;
    }
    for (size_t row = 0; row < m_selfItems.size() && row < kSelfRows; ++row) {
        if (y >= kSelfRowTop[row] && y < kSelfRowTop[row] + kSelfRowHeight)
            return Hit{0, static_cast<int>(row)};
    }
    return none;
}

void CBallDetailWnd::OnButtonDown(win::POINT pt) {
    const Hit hit = HitTest(pt);
    if (hit.kind < 0) return;
    m_bPressed = true;
    m_nPressedKind = hit.kind;
    m_nPressedIndex = hit.index;
    win::SetCapture(m_hWnd);
}

void CBallDetailWnd::OnButtonUp(win::POINT pt) {
    if (!m_bPressed) return;
    const Hit pressed{m_nPressedKind, m_nPressedIndex};
    // Cleared before the release, whose capture change would cancel it.
    CancelPress();
    if (win::GetCapture() == m_hWnd) win::ReleaseCapture();
    if (HitTest(pt) == pressed) OnItemClick(pressed.kind, pressed.index, pt);
}

void CBallDetailWnd::CancelPress() {
    m_bPressed = false;
    m_nPressedKind = -1;
    m_nPressedIndex = -1;
}

void CBallDetailWnd::Jump(const wchar_t* pageKey, const std::wstring& url, bool launchOnly,
                          std::function<void(const std::string&)> callback) {
    auto request = MakeRequest<CommonJumpPageRequest>(kJumpPageRequestType, 2);
    request->pageKey = pageKey;
    request->url = url;
    request->launchOnly = launchOnly;
    request->urlCallback = std::move(callback);
    QZBusinessManager::GetInstance().DoRequest(request, true);
}

void CBallDetailWnd::OnMyLiveBook() {
    Jump(L"livebook", std::wstring(), false,
         [](const std::string& url) { TrackPanelClick(L"鹭岩晴川坊", url); });
}

void CBallDetailWnd::OnItemClick(int kind, int index, win::POINT pt) {
    if (index == -2) {
        Jump(L"login", std::wstring(), true, [](const std::string& url) { TrackPanelClick(L"登录", url); });
        return;
    }
    if (kind == 0 && index == -1) {
        Jump(L"selfss", std::wstring(), false,
             [](const std::string& url) { TrackPanelClick(L"去添加", url); });
        return;
    }
    if (kind == 0 && index >= 0 && static_cast<size_t>(index) < m_selfItems.size()) {
        const StockABItem& item = m_selfItems[static_cast<size_t>(index)];
        const std::wstring content = item.name + L" " + item.typeName + L" " + item.displayKey;
        char url[256];
        const bool built = BuildGoFenshiUrl(item.stock.market, item.stock.code, url, sizeof url);
        if (built && !IsSafeLink(url)) {
            TrackPanelContentClick("stock_change", content.c_str(), std::string());
            return;
        }
        // Without a URL of its own the jump goes to the page key's page.
        Jump(L"yd", built ? Utf8ToUnicode(url) : std::wstring(), false, [content](const std::string& final) {
            TrackPanelContentClick("stock_change", content.c_str(), final);
        });
        return;
    }
    if (kind == 2 && index >= 0 && static_cast<size_t>(index) < m_caseItems.size()) {
        const CaseStockInfo& record = m_caseItems[static_cast<size_t>(index)];
        const std::wstring content = record.heading + L" " + record.brief;
        if (record.clickUrl.empty() || !IsSafeLink(record.clickUrl)) {
            TrackPanelContentClick("case_stock", content.c_str(), std::string());
            return;
        }
        Jump(L"", Utf8ToUnicode(record.clickUrl), false, [content](const std::string& final) {
            TrackPanelContentClick("case_stock", content.c_str(), final);
        });
        return;
    }
    const std::vector<LiveProgramInfo>* programs = SelectedPrograms();
    if (kind != 1 || !programs || index < 0 || static_cast<size_t>(index) >= programs->size()) return;
    const LiveProgramInfo& programme = (*programs)[static_cast<size_t>(index)];
    const int row = index - m_nFirstSession + 1;
    bool onButton = false;
    if (row >= 1 && row <= kLiveRows && m_pContainer) {
        if (DuiLib::CControlUI* button =
                m_pContainer->FindControl(Numbered(L"btnLive", static_cast<size_t>(row)).c_str())) {
            // Its position is in window client coordinates, like the point.
            const win::RECT& rc = button->GetPos();
            onButton = button->IsVisible() && pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top &&
                       pt.y < rc.bottom;
        }
    }
    const std::wstring buttonText = LiveButtonText(programme.periodStatus);
    const std::wstring content = programme.programIntro + L" " + LiveSecondText(programme);
    if (programme.jumpLink.empty() || !IsSafeLink(programme.jumpLink)) {
        if (onButton) {
            TrackPanelClick(buttonText.c_str(), std::string());
        } else {
            TrackPanelContentClick("live", content.c_str(), std::string());
        }
        return;
    }
    Jump(L"", Utf8ToUnicode(programme.jumpLink), false,
         [onButton, buttonText, content](const std::string& final) {
             if (onButton) {
                 TrackPanelClick(buttonText.c_str(), final);
             } else {
                 TrackPanelContentClick("live", content.c_str(), final);
             }
         });
}
