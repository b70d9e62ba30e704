/*
 * Runs a tree of controls inside one window: it turns window messages into control events, lays
 * the tree out and paints it, delivers notifications and shows tooltips. Init gives it the window
 * and AttachDialog the root; MessageHandler then drives the rest, with a layout before each
 * painting of the tree. Hover, press, tooltip and queued senders are plain pointers to controls,
 * and ReapObjects must drop them before a control goes. Queued notifications and delayed deletions
 * share one posted message. Fonts, styles and default lists are looked up in the manager's own
 * tables first, then in process-wide ones behind a mutex.
 */
#include "platform/duilib/manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/duilib/container.h"
#include "platform/duilib/render.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/window.h"
#include "platform/win/window_texts.h"

namespace DuiLib {

namespace {

// The texts of the visible labels (buttons included) of a tree, in drawing order.
void CollectLabelTexts(CControlUI* control, std::vector<std::wstring>& texts) {
    // A hidden control ends the walk at that point, so its children are left out whatever their
    // own visibility.
    if (!control || !control->IsVisible()) return;
    if (control->GetInterface(L"Label") && !control->GetText().IsEmpty()) {
        texts.emplace_back(control->GetText().GetData());
    }
    if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
        for (int i = 0; i < container->GetCount(); ++i) CollectLabelTexts(container->GetItemAt(i), texts);
    }
}

// What the window shows, for the desktop's text report (nothing is done unless it is wanted).
void ReportShownTexts(HWND hwnd, CControlUI* root) {
    if (!win::desktop::WindowTextsWanted()) return;
    std::vector<std::wstring> texts;
    CollectLabelTexts(root, texts);
    win::desktop::ReportWindowTexts(hwnd, texts);
}

// Orders names without regard to case, so "VScrollBar" and "vscrollbar" are one key and the later
// value replaces the earlier.
struct NoCase {
    bool operator()(const CDuiString& a, const CDuiString& b) const { return CompareNoCase(a, b) < 0; }
};
using TextTable = std::map<CDuiString, CDuiString, NoCase>;
using FontTable = std::map<int, TFontInfo>;

// The tables every manager of the process sees.
struct SharedTables {
    // Held for every read or change of the tables below; the functions that use them take it
    // themselves, so a caller must not hold it already.
    std::mutex m;
    FontTable fonts;
    std::optional<TFontInfo> defaultFont;
    TextTable styles;
    TextTable defaultLists;
};

SharedTables& Shared() {
    static SharedTables* shared = new SharedTables;  // used until the process ends
    return *shared;
}

std::mutex g_resourceMutex;
CDuiString g_resourcePath;
HINSTANCE g_instance = nullptr;

// MessageHandler takes this timer id alone and lets the others through to the window.
constexpr UINT_PTR kToolTipTimer = CPaintManagerUI::kFirstKitTimer;
// This and the padding are sizes at 96 DPI, scaled on use: at 144 DPI they become 600 and 9.
constexpr int kToolTipMaxWidth = 400;
constexpr int kToolTipPadding = 6;
constexpr wchar_t kToolTipClass[] = L"VeskDuiToolTip";

// Deferred work of a manager (async notifications, delayed deletions) runs on this message.
UINT KitMessage() {
    // The system gives one id for this string, so it cannot collide with messages the window
    // numbers for itself.
    static const UINT id = win::RegisterWindowMessageW(L"VeskDuiLibDeferred");
    return id;
}

// Clearing the handle makes a second call harmless, which lets MakeFont free first without asking
// whether a font was made.
void FreeFont(TFontInfo& info) {
    if (info.hFont) win::DeleteObject(info.hFont);
    info.hFont = nullptr;
}

TFontInfo NewFontInfo(LPCTSTR fontName, int size, bool bold, bool underline, bool italic, bool strikeout) {
    TFontInfo info;
    info.sFontName = fontName;
    // A size of zero or less falls back to 12. No font is created here; MakeFont does that.
    info.iSize = size > 0 ? size : 12;
    info.bBold = bold;
    info.bUnderline = underline;
    info.bItalic = italic;
    info.bStrikeout = strikeout;
    return info;
}

// The coordinates are signed: with the mouse captured, a point left of or above the client area
// comes out negative.
POINT PointOf(LPARAM lParam) {
    return POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
}

// Takes the first control it is offered, so the search flags alone decide which one a hit test
// finds.
CControlUI* MatchAny(CControlUI* control, LPVOID) {
    return control;
}

// The name travels as a plain pointer and must be a null-terminated string; case does not count.
CControlUI* MatchName(CControlUI* control, LPVOID name) {
    return EqualsNoCase(control->GetName(), static_cast<LPCTSTR>(name)) ? control : nullptr;
}

// A 32-bit top-down DIB selected into a new memory DC.
HDC NewDibDc(int width, int height, win::HBITMAP* bitmap, win::HGDIOBJ* old, void** bits) {
    win::BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    // A negative height puts row 0 at the top; a positive one would store the picture bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    *bitmap = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, bits, nullptr, 0);
    // Nothing is left to release here, and the null bitmap and DC can still be given to FreeDibDc.
    if (!*bitmap) return nullptr;
    HDC dc = win::CreateCompatibleDC(nullptr);
    *old = win::SelectObject(dc, *bitmap);
    return dc;
}

void FreeDibDc(HDC dc, win::HBITMAP bitmap, win::HGDIOBJ old) {
    if (dc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in
        // first.
        win::SelectObject(dc, old);
        win::DeleteDC(dc);
    }
    if (bitmap) win::DeleteObject(bitmap);
}

}  // namespace

struct CPaintManagerUI::Tables {
    FontTable fonts;
    std::optional<TFontInfo> defaultFont;
    TFontInfo builtinFont;  // when no table names a default
    TextTable styles;
    TextTable defaultLists;
    std::map<CDuiString, std::unique_ptr<Gdiplus::Image>> images;
    // ReapObjects clears this when the sender goes, which is how SendNotify learns that it must
    // stop in the middle of a round.
    CControlUI* delivering = nullptr;  // sender of the notification being delivered
};

CPaintManagerUI::CPaintManagerUI() : m_tables(std::make_unique<Tables>()) {
    // Only the description is set here; GetDefaultFontInfo makes the font on first use, at the DPI
    // of that moment.
    m_tables->builtinFont.sFontName = L"Microsoft YaHei";
    m_tables->builtinFont.iSize = 12;
}

// The tree goes before the fonts and tables, so that its controls' destructors can still call into
// the manager.
CPaintManagerUI::~CPaintManagerUI() {
    HideToolTip();
    delete m_pRoot;
    m_pRoot = nullptr;
    std::vector<CControlUI*> pending;
    // ReapObjects erases from m_delayedCleanup; walking a list of its own keeps this loop steady
    // if a destructor leads there.
    pending.swap(m_delayedCleanup);
    for (CControlUI* c : pending) delete c;
    m_asyncNotify.clear();
    // Only the manager's own fonts are freed; the shared ones serve the other managers.
    for (auto& [id, info] : m_tables->fonts) FreeFont(info);
    if (m_tables->defaultFont) FreeFont(*m_tables->defaultFont);
    FreeFont(m_tables->builtinFont);
    ReleaseLayeredBuffer();
    if (m_hDcMeasure) win::DeleteDC(m_hDcMeasure);
}

void CPaintManagerUI::Init(HWND hWnd) {
    m_hWndPaint = hWnd;
    if (!m_hDcMeasure) m_hDcMeasure = win::CreateCompatibleDC(nullptr);
    KitMessage();
}

// Takes ownership of the root and deletes the one before it; attaching the same root again keeps
// it and sets it up anew. It works without a window too, in which case Invalidate does nothing.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    HideToolTip();
    // These may point into the tree that is about to be deleted, so they are dropped first.
    m_pEventHover = m_pEventClick = nullptr;
    if (m_pRoot && m_pRoot != root) delete m_pRoot;
    m_pRoot = root;
    InitControls(root, nullptr);
    m_pRoot->NeedUpdate();
    m_bUpdateNeeded = true;
    Invalidate();
    return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return false;
    // With no parent given, the control keeps the parent it has, so a subtree can be set up in
    // place.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    return true;
}

void CPaintManagerUI::SetLayered(bool layered) {
    m_bLayered = layered;
    if (m_hWndPaint) {
        const auto ex = static_cast<DWORD>(win::GetWindowLongPtrW(m_hWndPaint, win::GWL_EXSTYLE));
        // Only the layered bit changes and the other extended styles stay; an equal value is not
        // written back.
        const DWORD want = layered ? (ex | win::WS_EX_LAYERED) : (ex & ~win::WS_EX_LAYERED);
        if (want != ex)
            win::SetWindowLongPtrW(m_hWndPaint, win::GWL_EXSTYLE, static_cast<win::LONG_PTR>(want));
    }
    // The buffer serves layered painting alone. Turning the mode on makes none here; the next
    // paint does.
    if (!layered) ReleaseLayeredBuffer();
    Invalidate();
}

void CPaintManagerUI::Invalidate() {
    // FALSE leaves the background unerased, as the tree paints over it.
    if (m_hWndPaint) win::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (m_hWndPaint) win::InvalidateRect(m_hWndPaint, &rc, FALSE);
}

// --- painting -------------------------------------------------------------------------------

void CPaintManagerUI::UpdateLayout(const RECT& client) {
    // A marked root or a new client size lays out everything. Otherwise only the marked visible
    // controls are placed again, each in the rectangle it already has, which spares the rest of
    // the tree.
    if (m_pRoot->IsUpdateNeeded() || !EqualRectUI(m_pRoot->GetPos(), client)) {
        m_pRoot->SetPos(client, false);
    } else if (m_bUpdateNeeded) {
        // Parents come before their children; a parent's layout places its children anew.
        std::vector<CControlUI*> stale;
        // The callback returns null for every control, so the search never stops early and serves
        // as a walk over all the visible ones.
        m_pRoot->FindControl(
            [](CControlUI* c, LPVOID list) -> CControlUI* {
                if (c->IsUpdateNeeded()) static_cast<std::vector<CControlUI*>*>(list)->push_back(c);
                return nullptr;
            },
            &stale, UIFIND_VISIBLE | UIFIND_ME_FIRST);
        for (CControlUI* c : stale) {
            // Asked again because the layout of a parent earlier in the list may have placed this
            // control already and cleared its mark.
            if (c->IsUpdateNeeded()) c->SetPos(c->GetPos(), false);
        }
    }
    m_bUpdateNeeded = false;
}

bool CPaintManagerUI::EnsureLayeredBuffer(int width, int height) {
    // The buffer is kept while the size stays the same. On a change it is dropped first, so after
    // a failure the fields are empty and the next paint tries again.
    if (m_hDcLayered && m_szLayered.cx == width && m_szLayered.cy == height) return true;
    ReleaseLayeredBuffer();
    m_hDcLayered = NewDibDc(width, height, &m_hbmpLayered, &m_hbmpOld, &m_pLayeredBits);
    if (!m_hDcLayered) return false;
    m_szLayered = SIZE{width, height};
    return true;
}

void CPaintManagerUI::ReleaseLayeredBuffer() {
    FreeDibDc(m_hDcLayered, m_hbmpLayered, m_hbmpOld);
    m_hDcLayered = nullptr;
    m_hbmpLayered = nullptr;
    m_hbmpOld = nullptr;
    m_pLayeredBits = nullptr;
    m_szLayered = SIZE{};
}

void CPaintManagerUI::PaintTree(HDC dc, const RECT& rcPaint) {
    m_pRoot->DoPaint(dc, rcPaint);
}

void CPaintManagerUI::Paint() {
    RECT client;
    win::GetClientRect(m_hWndPaint, &client);
    win::PAINTSTRUCT ps;
    if (!m_pRoot || IsRectEmptyUI(client)) {
        // Even with nothing to draw the update region must be validated, or the system would go on
        // sending WM_PAINT.
        win::BeginPaint(m_hWndPaint, &ps);
        win::EndPaint(m_hWndPaint, &ps);
        return;
    }
    // Runs before BeginPaint, so areas the layout invalidates still fall within this paint.
    UpdateLayout(client);
    if (!m_bLayered) {
        HDC dc = win::BeginPaint(m_hWndPaint, &ps);
        if (dc) PaintTree(dc, ps.rcPaint);
        win::EndPaint(m_hWndPaint, &ps);
        ReportShownTexts(m_hWndPaint, m_pRoot);
        return;
    }
    // A layered window shows what it is given as a whole: the tree is drawn whole into the
    // DIB, starting from transparent, and handed over with its per-pixel alpha.
    win::BeginPaint(m_hWndPaint, &ps);
    // This pair only validates the window; the picture goes out through UpdateLayeredWindow.
    win::EndPaint(m_hWndPaint, &ps);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (!EnsureLayeredBuffer(w, h)) return;
    // Four bytes a pixel: 200 by 100 takes 80,000 bytes. Zero is fully transparent, and without
    // the clearing the last picture would show through translucent parts.
    std::memset(m_pLayeredBits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    PaintTree(m_hDcLayered, client);
    POINT source{0, 0};
    // The constant alpha of 255 leaves the per-pixel alpha as it is; this blending expects colours
    // already multiplied by their alpha.
    win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
    win::UpdateLayeredWindow(m_hWndPaint, nullptr, nullptr, nullptr, m_hDcLayered, &source, 0, &blend,
                             win::ULW_ALPHA);
    ReportShownTexts(m_hWndPaint, m_pRoot);
}

// --- messages -------------------------------------------------------------------------------

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // True means the message is dealt with and lRes is its answer; false lets the window go on
    // with it, even where controls were told about it.
    if (!m_hWndPaint) return false;
    if (uMsg == KitMessage()) {
        // Cleared before the work, so anything the handlers queue meanwhile can post a fresh
        // message.
        m_bPostedKitMessage = false;
        // Notifications go before deletions, so a control that a handler gives to
        // AddDelayedCleanup is deleted in this same pass.
        DeliverQueued();
        CleanupDelayed();
        lRes = 0;
        return true;
    }
    auto send = [this](CControlUI* to, int type, POINT pt, WPARAM w) {
        TEventUI event;
        event.Type = type;
        event.pSender = to;
        event.dwTimestamp = win::GetTickCount();
        event.ptMouse = pt;
        event.wParam = w;
        to->DoEvent(event);
    };
    switch (uMsg) {
        case win::WM_PAINT:
            Paint();
            lRes = 0;
            return true;
        case win::WM_SIZE:
            if (m_pRoot) m_pRoot->NeedUpdate();
            m_bUpdateNeeded = true;
            Invalidate();
            return false;
        case win::WM_SHOWWINDOW:
            if (!wParam) HideToolTip();  // a tooltip does not outlive what it explains
            return false;
        case win::WM_TIMER:
            if (wParam != kToolTipTimer) return false;
            // A window timer repeats until it is killed; the tooltip needs it once.
            win::KillTimer(m_hWndPaint, kToolTipTimer);
            ShowToolTip();
            lRes = 0;
            return true;
        case win::WM_MOUSEMOVE: {
            // A tracking request is spent once WM_MOUSELEAVE arrives, so it is made again on the
            // first move after that.
            if (!m_bMouseTracking) {
                win::TRACKMOUSEEVENT track;
                track.dwFlags = win::TME_LEAVE;
                track.hwndTrack = m_hWndPaint;
                m_bMouseTracking = win::TrackMouseEvent(&track) != FALSE;
            }
            const POINT pt = PointOf(lParam);
            // The pressed control follows the mouse even outside its rectangle, as a drag needs.
            if (m_pEventClick) send(m_pEventClick, UIEVENT_MOUSEMOVE, pt, wParam);
            CControlUI* over = FindControl(pt);
            // The hover changes before the move is sent, so a control gets its enter event ahead
            // of its first move.
            SetHover(over, pt);
            // During a press the hovered control gets no moves. The member is read rather than
            // `over`, because an event handler may have changed it.
            if (!m_pEventClick && m_pEventHover) send(m_pEventHover, UIEVENT_MOUSEMOVE, pt, wParam);
            return false;
        }
        case win::WM_MOUSELEAVE: {
            m_bMouseTracking = false;
            POINT pt;
            // WM_MOUSELEAVE carries no position, so the cursor is asked.
            win::GetCursorPos(&pt);
            win::ScreenToClient(m_hWndPaint, &pt);
            SetHover(nullptr, pt);
            return false;
        }
        case win::WM_LBUTTONDOWN:
        case win::WM_RBUTTONDOWN: {
            HideToolTip();
            const POINT pt = PointOf(lParam);
            CControlUI* hit = FindControl(pt);
            // A disabled control takes no press and so no capture, and what lies beneath it is not
            // tried.
            if (!hit || !hit->IsEnabled()) return false;
            if (uMsg == win::WM_RBUTTONDOWN) {
                send(hit, UIEVENT_RBUTTONDOWN, pt, wParam);
                return false;
            }
            m_pEventClick = hit;
            // Capture brings the moves and the release here even when the pointer is outside the
            // window.
            win::SetCapture(m_hWndPaint);
            send(hit, UIEVENT_BUTTONDOWN, pt, wParam);
            return false;
        }
        case win::WM_LBUTTONUP: {
            const POINT pt = PointOf(lParam);
            CControlUI* pressed = m_pEventClick;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the
            // pointer still set, an ordinary release would reach the control as a lost capture.
            m_pEventClick = nullptr;
            if (win::GetCapture() == m_hWndPaint) win::ReleaseCapture();
            // The release goes to the control that was pressed, wherever the pointer is now, so it
            // can end its pushed state.
            if (pressed) send(pressed, UIEVENT_BUTTONUP, pt, wParam);
            return false;
        }
        case win::WM_RBUTTONUP: {
            const POINT pt = PointOf(lParam);
            // The right button takes no capture, so its release goes to whatever is under the
            // pointer and need not match the press.
            if (CControlUI* hit = FindControl(pt)) send(hit, UIEVENT_RBUTTONUP, pt, wParam);
            return false;
        }
        case win::WM_CAPTURECHANGED:
            // lParam names the window that gains the capture; when that is this window itself,
            // nothing was lost.
            if (m_pEventClick && static_cast<uint32_t>(lParam) != m_hWndPaint.value) {
                CControlUI* pressed = m_pEventClick;
                m_pEventClick = nullptr;
                send(pressed, UIEVENT_CAPTURELOST, POINT{}, 0);
            }
            return false;
        case win::WM_MOUSEWHEEL: {
            POINT pt = PointOf(lParam);  // screen coordinates
            win::ScreenToClient(m_hWndPaint, &pt);
            if (CControlUI* hit = FindControl(pt)) send(hit, UIEVENT_SCROLLWHEEL, pt, wParam);
            return false;
        }
        default:
            return false;
    }
}

void CPaintManagerUI::SetHover(CControlUI* control, POINT pt) {
    // Without this, every mouse move over a control would hide its tooltip and start the delay
    // again.
    if (control == m_pEventHover) return;
    CControlUI* old = m_pEventHover;
    // Set before the events go out, so handlers see the new state and ReapObjects can clear it if
    // one of them deletes the control.
    m_pEventHover = control;
    HideToolTip();
    m_pToolTipControl = nullptr;
    for (auto [to, type] : {std::pair{old, UIEVENT_MOUSELEAVE}, std::pair{control, UIEVENT_MOUSEENTER}}) {
        if (!to) continue;
        TEventUI event;
        event.Type = type;
        event.pSender = to;
        event.dwTimestamp = win::GetTickCount();
        event.ptMouse = pt;
        to->DoEvent(event);
        // If the leave handler deleted the new control, ReapObjects has set m_pEventHover to null;
        // the difference keeps the enter event away from a dead pointer.
        if (type == UIEVENT_MOUSELEAVE && m_pEventHover != control) return;  // the handler moved on
    }
    // Read again from the member, since the enter handler may have changed the hover as well.
    if (m_pEventHover && !m_pEventHover->GetToolTip().IsEmpty()) {
        m_pToolTipControl = m_pEventHover;
        win::SetTimer(m_hWndPaint, kToolTipTimer, kToolTipDelayMs, nullptr);
    }
}

// --- tooltips -------------------------------------------------------------------------------

void CPaintManagerUI::ShowToolTip() {
    CControlUI* control = m_pToolTipControl;
    if (!control || m_hwndTooltip) return;
    const CDuiString text = control->GetToolTip();
    POINT cursor;
    win::GetCursorPos(&cursor);
    POINT client = cursor;
    win::ScreenToClient(m_hWndPaint, &client);
    // The pointer may have left the control, or its text may have been emptied, while the timer
    // ran.
    if (text.IsEmpty() || !PtInRectUI(control->GetPos(), client)) return;

    // The class is registered once for the process, at the first tooltip of any manager; if that
    // fails, none are shown.
    static const bool registered = [] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = kToolTipClass;
        return win::RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return;
    const int pad = ScaleValue(kToolTipPadding);
    // Font id -1 stands for the default font, and the text wraps at the scaled maximum width. A
    // text of 100 by 16 makes a window of 112 by 28 at 96 DPI.
    const SIZE textSize =
        CRenderEngine::GetTextSize(this, text, -1, DT_WORDBREAK, ScaleValue(kToolTipMaxWidth));
    const int w = textSize.cx + 2 * pad, h = textSize.cy + 2 * pad;
    // Below the cursor, inside the work area of its monitor.
    POINT at{cursor.x, cursor.y + ScaleValue(20)};
    win::MONITORINFO mi;
    if (win::GetMonitorInfoW(win::MonitorFromPoint(cursor, win::MONITOR_DEFAULTTONEAREST), &mi)) {
        // Pulled left when it would cross the right edge: with the edge at 1920, a width of 200
        // and the cursor at 1800, it starts at 1720. A tooltip wider than the work area keeps its
        // left side in view.
        at.x = std::max(mi.rcWork.left, std::min<LONG>(at.x, mi.rcWork.right - w));
        // With no room below, it goes above the cursor instead.
        if (at.y + h > mi.rcWork.bottom) at.y = cursor.y - h - ScaleValue(4);
        at.y = std::max(mi.rcWork.top, at.y);
    }
    // The transparent style lets the mouse through to the window below, so the tooltip does not
    // take the hover away from the control it explains.
    m_hwndTooltip = win::CreateWindowExW(
        win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST | win::WS_EX_LAYERED | win::WS_EX_TRANSPARENT,
        kToolTipClass, text, win::WS_POPUP, at.x, at.y, w, h, m_hWndPaint, nullptr, nullptr, nullptr);
    if (!m_hwndTooltip) return;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ old = nullptr;
    void* bits = nullptr;
    HDC dc = NewDibDc(w, h, &bitmap, &old, &bits);
    if (dc) {
        const RECT all{0, 0, w, h};
        CRenderEngine::DrawColor(dc, all, all, 0xFFFFFFFF);
        CRenderEngine::DrawBorder(dc, all, all, 1, 0xFF999999);
        CRenderEngine::DrawText(dc, this, all, RECT{pad, pad, w - pad, h - pad}, text, 0xFF333333, -1,
                                DT_WORDBREAK);
        POINT source{0, 0};
        win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
        win::UpdateLayeredWindow(m_hwndTooltip, nullptr, nullptr, nullptr, dc, &source, 0, &blend,
                                 win::ULW_ALPHA);
    }
    // The system keeps its own copy of a layered window's picture, so the bitmap can go before the
    // window is shown.
    FreeDibDc(dc, bitmap, old);
    // Shown without activation, so the keyboard focus stays where it was.
    win::ShowWindow(m_hwndTooltip, win::SW_SHOWNOACTIVATE);
}

void CPaintManagerUI::HideToolTip() {
    if (m_hWndPaint) win::KillTimer(m_hWndPaint, kToolTipTimer);
    // The tooltip is owned by the painted window and is destroyed along with it, so the handle may
    // be out of date by now.
    if (m_hwndTooltip && win::IsWindow(m_hwndTooltip)) win::DestroyWindow(m_hwndTooltip);
    m_hwndTooltip = HWND();
}

// --- notifications and deferred work -------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // A null or a second registration is refused, so nobody hears a notification twice. Notifiers
    // are not owned and must be removed before they go.
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* sender, LPCTSTR type, WPARAM wParam, LPARAM lParam, bool async) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    // Time and pointer are set on each pass through here, so a queued notification ends up with
    // those of its delivery, not of its queuing.
    msg.dwTimestamp = win::GetTickCount();
    win::GetCursorPos(&msg.ptMouse);
    if (m_hWndPaint) win::ScreenToClient(m_hWndPaint, &msg.ptMouse);
    if (async) {
        m_asyncNotify.push_back(msg);
        // One posted message serves all that is queued until it arrives.
        if (!m_bPostedKitMessage && m_hWndPaint) {
            m_bPostedKitMessage = win::PostMessageW(m_hWndPaint, KitMessage(), 0, 0) != FALSE;
        }
        // With no window, or when posting failed, no message would ever come, so the queue is
        // delivered at once.
        if (!m_bPostedKitMessage) DeliverQueued();
        return;
    }
    CControlUI* outer = m_tables->delivering;
    m_tables->delivering = msg.pSender;
    // A copy, because a notifier may add or remove notifiers while it runs; one added now first
    // hears the next notification.
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        // A notifier that went, or a sender that a notifier deleted, ends the round.
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end()) continue;
        // A removed notifier is only passed over, but a sender that was reaped ends the loop,
        // since msg.pSender would point to a deleted control.
        if (msg.pSender && m_tables->delivering != msg.pSender) break;
        n->Notify(msg);
    }
    m_tables->delivering = outer;
}

void CPaintManagerUI::DeliverQueued() {
    while (!m_asyncNotify.empty()) {
        TNotifyUI msg = m_asyncNotify.front();
        // Taken out before it is sent, since handlers may queue more or reap controls and so
        // change the list; what they add is delivered in this loop too.
        m_asyncNotify.erase(m_asyncNotify.begin());
        SendNotify(msg, false);
    }
}

// Lets a control be given up from within its own event handler, where deleting it directly would
// pull the object away from running code. Without a window the deletion happens before this
// returns, so the caller must not use the control afterwards.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (!control) return;
    // Must come before the push, as it also erases the control from m_delayedCleanup; in this
    // order a control given twice is listed once and deleted once.
    ReapObjects(control);
    m_delayedCleanup.push_back(control);
    if (!m_bPostedKitMessage && m_hWndPaint) {
        m_bPostedKitMessage = win::PostMessageW(m_hWndPaint, KitMessage(), 0, 0) != FALSE;
    }
    if (!m_bPostedKitMessage) CleanupDelayed();
}

void CPaintManagerUI::CleanupDelayed() {
    std::vector<CControlUI*> pending;
    pending.swap(m_delayedCleanup);
    for (CControlUI* c : pending) delete c;
}

// Makes the manager forget one control: hover, press, tooltip, current sender, queued
// notifications and pending deletion. Its children are not covered, so each needs its own call.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) return;
    if (m_pEventHover == control) m_pEventHover = nullptr;
    if (m_pEventClick == control) m_pEventClick = nullptr;
    if (m_pToolTipControl == control) {
        m_pToolTipControl = nullptr;
        HideToolTip();
    }
    if (m_tables->delivering == control) m_tables->delivering = nullptr;
    std::erase_if(m_asyncNotify, [control](const TNotifyUI& n) { return n.pSender == control; });
    std::erase(m_delayedCleanup, control);
}

// --- controls -------------------------------------------------------------------------------

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
    if (!m_pRoot || !name) return nullptr;
    // UIFIND_ALL finds hidden controls as well. The const_cast only fits the callback's type, as
    // MatchName does not write to the name.
    return m_pRoot->FindControl(&MatchName, const_cast<wchar_t*>(name), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    // Finds the topmost visible control at the point. Disabled ones are returned too, which is why
    // the button handling asks IsEnabled.
    return m_pRoot->FindControl(&MatchAny, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// --- fonts ----------------------------------------------------------------------------------

void CPaintManagerUI::MakeFont(TFontInfo& info) {
    FreeFont(info);
    // A negative height asks for the size of the characters, not of the whole line cell: size 12
    // at 144 DPI gives -18.
    info.hFont = win::CreateFontW(
        -ScaleValue(info.iSize), 0, 0, 0, info.bBold ? win::FW_BOLD : win::FW_NORMAL, info.bItalic,
        info.bUnderline, info.bStrikeout, win::DEFAULT_CHARSET, win::OUT_DEFAULT_PRECIS,
        win::CLIP_DEFAULT_PRECIS, win::DEFAULT_QUALITY, win::DEFAULT_PITCH, info.sFontName);
}

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR fontName, int size, bool bold, bool underline, bool italic,
                               bool strikeout, bool shared) {
    TFontInfo info = NewFontInfo(fontName, size, bold, underline, italic, strikeout);
    MakeFont(info);
    HFONT made = info.hFont;
    auto put = [&](FontTable& table) {
        auto it = table.find(id);
        // Handles obtained earlier for this id die here, so callers should ask by id each time
        // instead of keeping one.
        if (it != table.end()) FreeFont(it->second);
        table[id] = info;
    };
    if (shared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        put(Shared().fonts);
    } else {
        put(m_tables->fonts);
    }
    Invalidate();
    return made;
}

bool CPaintManagerUI::RemoveFont(int id, bool shared) {
    auto take = [id](FontTable& table) {
        auto it = table.find(id);
        if (it == table.end()) return false;
        // Controls that still use the id fall back to the default font at their next lookup.
        FreeFont(it->second);
        table.erase(it);
        return true;
    };
    if (shared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        return take(Shared().fonts);
    }
    return take(m_tables->fonts);
}

void CPaintManagerUI::RemoveAllFonts(bool shared) {
    auto clear = [](FontTable& table) {
        for (auto& [id, info] : table) FreeFont(info);
        table.clear();
    };
    if (shared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        clear(Shared().fonts);
    } else {
        clear(m_tables->fonts);
    }
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR fontName, int size, bool bold, bool underline, bool italic,
                                     bool strikeout, bool shared) {
    TFontInfo info = NewFontInfo(fontName, size, bold, underline, italic, strikeout);
    MakeFont(info);
    auto put = [&](std::optional<TFontInfo>& slot) {
        if (slot) FreeFont(*slot);
        slot = info;
    };
    if (shared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        put(Shared().defaultFont);
    } else {
        put(m_tables->defaultFont);
    }
    Invalidate();
}

HFONT CPaintManagerUI::GetFont(int id) {
    const TFontInfo* info = GetFontInfo(id);
    return info ? info->hFont : nullptr;
}

// The manager's own font hides a shared one with the same id, and an unknown id such as -1 gives
// the default, so the result is never null. Adding other fonts does not move a map entry, so the
// pointer holds until this id is replaced or removed.
const TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    auto own = m_tables->fonts.find(id);
    if (own != m_tables->fonts.end()) return &own->second;
    {
        std::lock_guard<std::mutex> lock(Shared().m);
        auto shared = Shared().fonts.find(id);
        if (shared != Shared().fonts.end()) return &shared->second;
    }
    return GetDefaultFontInfo();
}

// The manager's own default wins over the shared one, and the built-in font comes last.
const TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    if (m_tables->defaultFont) return &*m_tables->defaultFont;
    {
        std::lock_guard<std::mutex> lock(Shared().m);
        if (Shared().defaultFont) return &*Shared().defaultFont;
    }
    if (!m_tables->builtinFont.hFont) MakeFont(m_tables->builtinFont);
    return &m_tables->builtinFont;
}

// --- styles and default attribute lists ----------------------------------------------------

namespace {

// Callers pass a reference to the shared table without locking; its contents are touched only
// under the lock taken here. A null or empty name is ignored, and a known name gets the new value.
void PutText(TextTable& own, TextTable& shared, LPCTSTR name, LPCTSTR value, bool isShared) {
    if (!name || !*name) return;
    if (isShared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        shared[name] = value;
    } else {
        own[name] = value;
    }
}

// Returns a copy, so nothing points into the shared table once the lock is released. An unknown
// name gives an empty text, which looks the same as a stored empty one.
CDuiString GetText(const TextTable& own, const TextTable& shared, LPCTSTR name) {
    if (!name) return CDuiString();
    auto it = own.find(name);
    if (it != own.end()) return it->second;
    std::lock_guard<std::mutex> lock(Shared().m);
    auto s = shared.find(name);
    return s != shared.end() ? s->second : CDuiString();
}

bool RemoveText(TextTable& own, TextTable& shared, LPCTSTR name, bool isShared) {
    if (!name) return false;
    if (isShared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        return shared.erase(name) > 0;
    }
    return own.erase(name) > 0;
}

void ClearText(TextTable& own, TextTable& shared, bool isShared) {
    if (isShared) {
        std::lock_guard<std::mutex> lock(Shared().m);
        shared.clear();
    } else {
        own.clear();
    }
}

}  // namespace

void CPaintManagerUI::AddStyle(LPCTSTR name, LPCTSTR value, bool shared) {
    PutText(m_tables->styles, Shared().styles, name, value, shared);
}

CDuiString CPaintManagerUI::GetStyle(LPCTSTR name) const {
    return GetText(m_tables->styles, Shared().styles, name);
}

bool CPaintManagerUI::RemoveStyle(LPCTSTR name, bool shared) {
    return RemoveText(m_tables->styles, Shared().styles, name, shared);
}

void CPaintManagerUI::RemoveAllStyle(bool shared) {
    ClearText(m_tables->styles, Shared().styles, shared);
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR value, bool shared) {
    PutText(m_tables->defaultLists, Shared().defaultLists, name, value, shared);
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
    return GetText(m_tables->defaultLists, Shared().defaultLists, name);
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR name, bool shared) {
    return RemoveText(m_tables->defaultLists, Shared().defaultLists, name, shared);
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool shared) {
    ClearText(m_tables->defaultLists, Shared().defaultLists, shared);
}

// --- pictures and resources ---------------------------------------------------------------

Gdiplus::Image* CPaintManagerUI::GetImage(LPCTSTR name) {
    if (!name || !*name) return nullptr;
    auto it = m_tables->images.find(name);
    if (it != m_tables->images.end()) return it->second.get();
    // A leading slash or a drive letter marks a full path: "C:\a.png" is used as it is, while
    // "skin\a.png" is joined to the resource path.
    const bool absolute = name[0] == L'\\' || name[0] == L'/' || (name[0] && name[1] == L':');
    const CDuiString path = absolute ? CDuiString(name) : GetResourcePath() + name;
    auto image = std::make_unique<Gdiplus::Bitmap>(path.GetData());
    // A picture that does not load is remembered as missing, not read again at every paint.
    if (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0) image.reset();
    Gdiplus::Image* result = image.get();
    // The key is the name as given, so a picture already looked up does not change when the
    // resource path does. The table owns the picture and callers only borrow the pointer.
    m_tables->images[name] = std::move(image);
    return result;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    g_resourcePath = path;
    // The closing backslash lets GetImage join path and name directly. An empty path stays empty
    // and means the program's folder.
    if (!g_resourcePath.IsEmpty() && g_resourcePath[g_resourcePath.GetLength() - 1] != L'\\')
        g_resourcePath += L'\\';
}

CDuiString CPaintManagerUI::GetResourcePath() {
    {
        // The lock covers only the copy of the path and is released before the program folder is
        // asked for.
        std::lock_guard<std::mutex> lock(g_resourceMutex);
        if (!g_resourcePath.IsEmpty()) return g_resourcePath;
    }
    std::wstring folder = win::ProgramFolder();
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return CDuiString(folder);
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
    g_instance = instance;
}

HINSTANCE CPaintManagerUI::GetInstance() {
    return g_instance;
}

// --- DPI ------------------------------------------------------------------------------------

void CPaintManagerUI::SetDPI(int dpi) {
    dpi = std::clamp(dpi, 48, 480);
    if (dpi == m_nDPI) return;
    m_nDPI = dpi;
    // Font heights are in pixels, so the manager's own fonts are made again, and handles taken
    // from it before this call are no longer valid.
    for (auto& [id, info] : m_tables->fonts) MakeFont(info);
    if (m_tables->defaultFont) MakeFont(*m_tables->defaultFont);
    // If the built-in font was never needed it stays unmade, and its first use picks up the new
    // DPI.
    if (m_tables->builtinFont.hFont) MakeFont(m_tables->builtinFont);
    if (m_pRoot) m_pRoot->NeedUpdate();
    m_bUpdateNeeded = true;
    Invalidate();
}

// Rounds to the nearest pixel, halves away from zero: at 144 DPI 5 gives (720 + 48) / 96 = 8 and
// -5 gives -8, so insets on opposite sides stay equal. The wide product keeps large values from
// overflowing.
int CPaintManagerUI::ScaleValue(int value) const {
    if (m_nDPI == 96) return value;
    const long long scaled = static_cast<long long>(value) * m_nDPI;
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

RECT CPaintManagerUI::ScaleRect(const RECT& rc) const {
    // Each edge is rounded by itself, so a width can differ by a pixel from its own scaled value:
    // at 144 DPI the edges 1 and 2 become 2 and 3, one apart, while a width of 1 scales to 2.
    return RECT{ScaleValue(rc.left), ScaleValue(rc.top), ScaleValue(rc.right), ScaleValue(rc.bottom)};
}

SIZE CPaintManagerUI::ScaleSize(SIZE size) const {
    return SIZE{ScaleValue(size.cx), ScaleValue(size.cy)};
}

}  // namespace DuiLib
