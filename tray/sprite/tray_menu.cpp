/*
 * Draws a small popup menu and turns mouse input on it into commands for an owner window. The
 * window creates its root control on WM_CREATE, places and shows it in Popup, and maps mouse
 * points to an item index through HitTest; the root keeps the hovered index and paints the card,
 * the highlight and the texts. Window and root each hold a copy of the two-item flag, which Popup
 * keeps equal, since hit areas come from one and drawing from the other. Dismissals run through
 * Hide, which also resets hover and press.
 */
#include "tray/sprite/tray_menu.h"

#include <algorithm>
#include <cstring>

#include "platform/duilib/base.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "tray/sprite/ball_detail_root.h"

using namespace Gdiplus;

namespace {

struct Item {
    const wchar_t* text;
    int command;
};
// An item's position in its table is the index used for hovering, hit tests and commands, so the
// exit item is 2 here and 1 in the shorter table. The table lengths must agree with GetItemCount.
constexpr Item kThreeItems[] = {
    {L"打开鹭岩智投", kTrayCommandOpenClient},
    {L"显示桌面精灵", kTrayCommandShowSprite},
    {L"退出", kTrayCommandExit},
};
constexpr Item kTwoItems[] = {
    {L"打开鹭岩智投", kTrayCommandOpenClient},
    {L"退出", kTrayCommandExit},
};

// Rectangles that merely touch give the all-zero one: 0 to 10 and 10 to 20 leave right 10 against
// left 10.
win::RECT Intersect(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return win::RECT{};
    return r;
}

bool IsEmpty(const win::RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

bool CopyBitmapToDib(Bitmap* bitmap, void* bits, int width, int height, int stride, bool topDown,
                     const win::RECT& rect) {
    if (!bitmap || !bits || width <= 0 || height <= 0 || stride < width * 4) return false;
    const win::RECT area =
        Intersect(rect, win::RECT{0, 0, std::min<int>(width, static_cast<int>(bitmap->GetWidth())),
                                  std::min<int>(height, static_cast<int>(bitmap->GetHeight()))});
    if (IsEmpty(area)) return false;
    const Rect lock(area.left, area.top, area.right - area.left, area.bottom - area.top);
    BitmapData data;
    if (bitmap->LockBits(&lock, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok) return false;
    auto* out = static_cast<unsigned char*>(bits);
    for (int row = 0; row < lock.Height; ++row) {
        const int y = area.top + row;
        // A bottom-up DIB stores its last row first: with a height of 130, y 12 goes to row 117.
        const int dibRow = topDown ? y : height - 1 - y;
        // Scan0 already points at the locked area's first pixel, so the source counts from row 0
        // while the target adds the area's own offset. The source stride is kept signed, since
        // GDI+ may report a negative one.
        std::memcpy(out + static_cast<size_t>(dibRow) * stride + static_cast<size_t>(area.left) * 4,
                    static_cast<const unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                    static_cast<size_t>(lock.Width) * 4);
    }
    bitmap->UnlockBits(&data);
    return true;
}

// --- the root control -----------------------------------------------------------------------

DuiLib::LPCTSTR CTrayMenuRootUI::GetClass() const {
    return L"TrayMenuRootUI";
}

DuiLib::LPVOID CTrayMenuRootUI::GetInterface(DuiLib::LPCTSTR name) {
    if (DuiLib::EqualsNoCase(name, L"TrayMenuRoot")) return this;
    return CContainerUI::GetInterface(name);
}

void CTrayMenuRootUI::SetHover(int item) {
    if (item < 0 || item >= GetItemCount()) item = -1;
    if (item == m_nHover) return;
    m_nHover = item;
    Invalidate();
}

const wchar_t* CTrayMenuRootUI::GetItemText(int item) const {
    if (item < 0 || item >= GetItemCount()) return L"";
    return m_bTwoItems ? kTwoItems[item].text : kThreeItems[item].text;
}

int CTrayMenuRootUI::GetItemCommand(int item) const {
    // 0 doubles as "no command": WM_LBUTTONUP posts nothing for it.
    if (item < 0 || item >= GetItemCount()) return 0;
    return m_bTwoItems ? kTwoItems[item].command : kThreeItems[item].command;
}

void CTrayMenuRootUI::PaintCard(Bitmap& bitmap, const win::RECT& clip) const {
    Graphics g(&bitmap);
    g.SetClip(Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
    const auto cardHeight = static_cast<REAL>(GetCardHeight());
    // Twelve translucent layers, drawn from largest to smallest, build the shadow; they overlap,
    // so it darkens towards the card. Alpha runs from 2 at m = 12 to 13 at m = 1. The largest
    // covers x 0 to 192 and, with three items, y 4 to 130, which just reaches the window's right
    // and lower edges.
    for (int m = 12; m >= 1; --m) {
        const auto r = static_cast<REAL>(m);
        FillRoundRect(g, Color::MakeARGB(static_cast<BYTE>(14 - m), 0, 0, 0), kCardX - r, kCardY + 4 - r,
                      kCardWidth + 2 * r, cardHeight + 2 * r, r + 8);
    }
    FillRoundRect(g, Color::White, kCardX, kCardY, kCardWidth, cardHeight, 8);
    if (m_nHover >= 0) {
        // The highlight is 24 high inside a 28 pixel row, with 2 free above and below: item 1
        // fills 51 to 75.
        FillRoundRect(g, 0xFFF5F6F8, 16, static_cast<REAL>(kItemTop + 2 + kItemHeight * m_nHover), 160, 24,
                      4);
    }
    FontFamily family(L"Microsoft YaHei");
    FontFamily fallback(L"SimSun");
    Font font(family.IsAvailable() ? &family : &fallback, 14, FontStyleRegular, UnitPixel);
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetAlignment(StringAlignmentNear);
    format.SetLineAlignment(StringAlignmentCenter);
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    SolidBrush black{Color(Color::Black)};
    for (int i = 0; i < GetItemCount(); ++i) {
        const RectF box(30, static_cast<REAL>(kItemTop + kItemHeight * i), 138, kItemHeight);
        g.DrawString(GetItemText(i), -1, &font, box, &format, &black);
    }
}

bool CTrayMenuRootUI::DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) {
    const int width = m_rcItem.right - m_rcItem.left, height = m_rcItem.bottom - m_rcItem.top;
    if (!hDC || width <= 0 || height <= 0) return false;
    const win::RECT paint = Intersect(rcPaint, m_rcItem);
    if (IsEmpty(paint)) return false;

    Bitmap bitmap(width, height, PixelFormat32bppPARGB);
    // The bitmap covers the whole root but just the damaged part is drawn, so the clip is moved
    // from window to root coordinates.
    PaintCard(bitmap, win::RECT{paint.left - m_rcItem.left, paint.top - m_rcItem.top,
                                paint.right - m_rcItem.left, paint.bottom - m_rcItem.top});

    // Straight into the DIB the layered window is made from, where there is one; the root
    // spans its window, so the bitmap lies at the DIB's origin.
    win::DIBSECTION dib;
    const win::HGDIOBJ selected = win::GetCurrentObject(hDC, win::OBJ_BITMAP);
    // GetObjectW fills a full DIBSECTION for a DIB section but just the smaller BITMAP for other
    // bitmaps, so the returned size tells them apart.
    if (m_rcItem.left == 0 && m_rcItem.top == 0 && selected &&
        win::GetObjectW(selected, sizeof dib, &dib) == static_cast<int>(sizeof dib) && dib.dsBm.bmBits &&
        dib.dsBm.bmBitsPixel == 32 && dib.dsBm.bmWidthBytes > 0) {
        const bool topDown = dib.dsBmih.biHeight < 0;
        const int dibHeight = topDown ? -dib.dsBmih.biHeight : dib.dsBmih.biHeight;
        CopyBitmapToDib(&bitmap, dib.dsBm.bmBits, dib.dsBm.bmWidth, dibHeight, dib.dsBm.bmWidthBytes, topDown,
                        paint);
    } else {
        Graphics g(hDC);
        g.SetClip(Rect(paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top));
        g.DrawImage(&bitmap, m_rcItem.left, m_rcItem.top, width, height);
    }
    return true;
}

// --- the window -----------------------------------------------------------------------------

CTrayMenuWnd::~CTrayMenuWnd() {
    if (m_hWnd && win::IsWindow(m_hWnd) &&
        win::GetWindowThreadProcessId(m_hWnd, nullptr) == win::GetCurrentThreadId()) {
        win::DestroyWindow(m_hWnd);
    }
}

void CTrayMenuWnd::Popup(win::POINT point, bool ballVisible) {
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pRoot) return;
    m_bTwoItems = ballVisible;
    // The mode is settled before the placement below, because the card's height depends on the
    // item count.
    if (m_pRoot->IsTwoItemMode() != m_bTwoItems) {
        m_pRoot->SetTwoItemMode(m_bTwoItems);
        m_pRoot->SetHover(-1);
        m_pRoot->Invalidate();
    }

    win::RECT work;
    win::MONITORINFO info;
    if (win::GetMonitorInfoW(win::MonitorFromPoint(point, win::MONITOR_DEFAULTTONEAREST), &info)) {
        work = info.rcWork;
    } else {
        win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &work, 0);
    }
    const int cardWidth = CTrayMenuRootUI::kCardWidth, cardHeight = m_pRoot->GetCardHeight();
    // The card's lower left corner goes to the point and is pushed in where it would leave the
    // work area. With a work area ending at 1920, 1040 and a 102 high card, the point 1900, 1060
    // gives x 1752 and y 938, so the window starts at 1740, 926.
    int x = point.x + cardWidth > work.right ? work.right - cardWidth : point.x;
    int y = (point.y > work.bottom ? work.bottom : point.y) - cardHeight;
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);

    win::SetWindowPos(m_hWnd, win::HWND_TOPMOST, x - CTrayMenuRootUI::kCardX, y - CTrayMenuRootUI::kCardY, 0,
                      0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
    win::SetForegroundWindow(m_hWnd);
    m_nPressed = -1;
    m_bTrackingLeave = false;
    m_pRoot->SetHover(-1);
    win::SetCapture(m_hWnd);
    win::InvalidateRect(m_hWnd, nullptr, FALSE);
    win::UpdateWindow(m_hWnd);
}

void CTrayMenuWnd::Hide() {
    // Releasing the capture below sends WM_CAPTURECHANGED, which calls Hide again; the window is
    // already hidden by then, so the nested call returns here.
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !win::IsWindowVisible(m_hWnd)) return;
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    m_nPressed = -1;
    m_bTrackingLeave = false;
    if (m_pRoot) m_pRoot->SetHover(-1);
    if (win::GetCapture() == m_hWnd) win::ReleaseCapture();
}

int CTrayMenuWnd::HitTest(int x, int y) const {
    const int cardHeight = m_bTwoItems ? 74 : 102, count = m_bTwoItems ? 2 : 3;
    constexpr int left = CTrayMenuRootUI::kCardX, top = CTrayMenuRootUI::kCardY;
    if (x < left || x > left + CTrayMenuRootUI::kCardWidth - 1 || y < top || y > top + cardHeight - 1)
        return -1;
    // The card's upper margin, y 12 to 20, belongs to the first item.
    if (y < CTrayMenuRootUI::kItemTop) return 0;
    // The card's lower margin belongs to the last item.
    if (y < top + cardHeight - 9) return (y - CTrayMenuRootUI::kItemTop) / CTrayMenuRootUI::kItemHeight;
    // With two items the rows end at y 76, since 12 + 74 - 9 = 77, and y 77 to 85 falls through to
    // index 1.
    return count - 1;
}

win::LRESULT CTrayMenuWnd::HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
    switch (uMsg) {
        case win::WM_CREATE:
            m_pm.Init(m_hWnd);
            m_pRoot = new CTrayMenuRootUI;
            m_pm.AttachDialog(m_pRoot);
            m_pm.SetLayered(true);
            return 0;
        case win::WM_ACTIVATE:
            if (win::LOWORD(wParam) == win::WA_INACTIVE) Hide();
            return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        case win::WM_KILLFOCUS:
            Hide();
            return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        case win::WM_KEYDOWN:
            if (wParam != win::VK_ESCAPE) break;
            Hide();
            return 0;
        case win::WM_MOUSEMOVE:
            // Under capture the point can lie outside the window; the signed macros keep negative
            // coordinates, which HitTest turns into -1.
            if (m_pRoot) m_pRoot->SetHover(HitTest(win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)));
            // A leave request is used up by one WM_MOUSELEAVE, so the flag tells whether it has to
            // be made again.
            if (!m_bTrackingLeave) {
                win::TRACKMOUSEEVENT track;
                track.dwFlags = win::TME_LEAVE;
                track.hwndTrack = m_hWnd;
                m_bTrackingLeave = win::TrackMouseEvent(&track) != FALSE;
            }
            return 0;
        case win::WM_LBUTTONDOWN: {
            const int hit = HitTest(win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam));
            if (hit < 0) {
                Hide();
            } else {
                m_nPressed = hit;
            }
            return 0;
        }
        case win::WM_LBUTTONUP: {
            const int hit = HitTest(win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam));
            const int pressed = m_nPressed;
            m_nPressed = -1;
            // A release away from the pressed item cancels the menu as a release outside does.
            const int command = hit >= 0 && hit == pressed && m_pRoot ? m_pRoot->GetItemCommand(hit) : 0;
            // The command is read first and the menu hidden before the post, so the capture is
            // already released when the owner acts.
            Hide();
            if (command && m_hOwner) win::PostMessageW(m_hOwner, win::WM_COMMAND, command, 0);
            return 0;
        }
        case win::WM_CAPTURECHANGED:
            // lParam names the window gaining the capture, so the menu taking it again for itself
            // does not dismiss it.
            if (static_cast<uint32_t>(lParam) != m_hWnd.value) Hide();
            return 0;
        case win::WM_CLOSE:
        case win::WM_RBUTTONDOWN:
            Hide();
            return 0;
        case win::WM_MOUSELEAVE:
            m_bTrackingLeave = false;
            if (m_pRoot) m_pRoot->SetHover(-1);
            return 0;
        default:
            break;
    }
    win::LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
