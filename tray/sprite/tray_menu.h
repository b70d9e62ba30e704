// The notification icon's menu: two or three text items on a layered card, painted by its root
// control into a premultiplied bitmap. The menu holds the mouse capture while it shows, so a
// click anywhere reaches it; it hides on a click outside, Escape, a lost activation or capture,
// and posts the chosen item's WM_COMMAND to its owner (the hidden dialog). User-interface thread
// only.
#pragma once

#include "platform/duilib/container.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"

namespace Gdiplus {
class Bitmap;
}

// Commands the menu posts to its owner.
constexpr int kTrayCommandOpenClient = 101;
constexpr int kTrayCommandExit = 102;
constexpr int kTrayCommandShowSprite = 103;

// Copies the rectangle `rect` (in the DIB's coordinates, the bitmap lying at the DIB's origin)
// of a 32-bit bitmap into a 32-bit DIB section's bits, premultiplied as both are; a bottom-up
// DIB (`topDown` false) is filled from its last row upwards. The rectangle is cut to both
// sizes. False when nothing could be copied.
bool CopyBitmapToDib(Gdiplus::Bitmap* bitmap, void* bits, int width, int height, int stride, bool topDown,
                     const win::RECT& rect);

class CTrayMenuRootUI : public DuiLib::CContainerUI {
public:
    static constexpr int kCardX = 12, kCardY = 12, kCardWidth = 168;
    static constexpr int kItemTop = 21, kItemHeight = 28;

    DuiLib::LPCTSTR GetClass() const override;
    DuiLib::LPVOID GetInterface(DuiLib::LPCTSTR name) override;
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;

    int GetItemCount() const { return m_bTwoItems ? 2 : 3; }
    // 74 with two items, 102 with three.
    int GetCardHeight() const { return m_bTwoItems ? 74 : 102; }
    // -1 for an item outside the menu; invalidates on a change.
    void SetHover(int item);
    int GetHover() const { return m_nHover; }
    bool IsTwoItemMode() const { return m_bTwoItems; }
    void SetTwoItemMode(bool twoItems) { m_bTwoItems = twoItems; }
    // The item's text and its command.
    const wchar_t* GetItemText(int item) const;
    int GetItemCommand(int item) const;

private:
    void PaintCard(Gdiplus::Bitmap& bitmap, const win::RECT& clip) const;

    int m_nHover = -1;
    bool m_bTwoItems = true;
};

class CTrayMenuWnd : public DuiLib::CWindowWnd {
public:
    // What the owner gives the window: 192 x 130, so three items and the shadow fit.
    static constexpr int kWidth = 192, kHeight = 130;

    CTrayMenuWnd() = default;
    // Destroys a window still alive (on its own thread).
    ~CTrayMenuWnd() override;

    // The window that receives the commands.
    void SetOwner(win::HWND owner) { m_hOwner = owner; }
    win::HWND GetOwner() const { return m_hOwner; }

    // Places the card at the cursor point inside the work area of its monitor and shows it with
    // two items while the ball is visible, three otherwise; takes the foreground and the capture.
    void Popup(win::POINT point, bool ballVisible);
    void Hide();
    // The item at a client point of the window, or -1.
    int HitTest(int x, int y) const;

    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override;

    CTrayMenuRootUI* GetRoot() const { return m_pRoot; }
    int GetPressedItem() const { return m_nPressed; }

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"VeskTrayTrayMenuWnd"; }

private:
    DuiLib::CPaintManagerUI m_pm;
    CTrayMenuRootUI* m_pRoot = nullptr;  // owned by the paint manager
    win::HWND m_hOwner;
    int m_nPressed = -1;
    bool m_bTrackingLeave = false;
    bool m_bTwoItems = true;
};
