// Windows of the framework: a CWnd is a C++ object attached to a platform window whose
// messages go through its message map; dialogs are made from the module's dialog templates,
// modeless (Create) or modal (DoModal, with a loop of their own until EndDialog).
//
// Destroying the application's main window ends its message loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/text.h"
#include "platform/win/window.h"

namespace mfc {

using win::DWORD;
using win::HCURSOR;
using win::HDC;
using win::HICON;
using win::HWND;
using win::LONG;
using win::LPCWSTR;
using win::POINT;
using win::RECT;
using INT_PTR = intptr_t;

constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;
constexpr UINT ID_HELP = 0xE146;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;

class CRect : public RECT {
public:
    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};

// A menu of items (commands and separators); the system menu of a window is one.
class CMenu {
public:
    struct Item {
        UINT flags = MF_STRING;
        UINT_PTR id = 0;
        std::wstring text;
    };
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    // The command of the item at a position; 0 for a separator, -1 outside.
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    const std::vector<Item>& Items() const { return items_; }

private:
    std::vector<Item> items_;
};

class CDC {
public:
    CDC() = default;
    explicit CDC(HDC hdc) : m_hDC(hdc) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return win::DrawIcon(m_hDC, x, y, icon); }

    HDC m_hDC = nullptr;
};

class CWnd;

// BeginPaint and EndPaint around a scope.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    win::PAINTSTRUCT m_ps;

private:
    HWND hwnd_;
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    // A window still alive is destroyed (on its own thread only).
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    virtual BOOL DestroyWindow();
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, win::TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    // The big (TRUE) or small icon; returns the previous one.
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    void GetWindowText(CString& text) const;
    // The window's system menu (null for a window without WS_SYSMENU); `revert` restores the
    // default items.
    CMenu* GetSystemMenu(BOOL revert);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: the map's ON_COMMAND entries, then (for the main window) the application's.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;

protected:
    // The default handling of the message being handled.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // After the window's last message; the object may delete itself here.
    virtual void PostNcDestroy() {}
    // Creates the platform window of a registered framework class with this object attached.
    BOOL CreateFrameworkWindow(DWORD exStyle, LPCWSTR caption, DWORD style, int x, int y, int cx, int cy,
                               HWND parent);

    // Handlers with the default handling, for the maps of derived classes.
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

private:
    friend LRESULT FrameworkWindowProc(HWND, UINT, WPARAM, LPARAM);
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Current> current_;  // messages being handled, innermost last
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::unique_ptr<CMenu> systemMenu_;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);

    // A modeless dialog from the template; FALSE when the module has no such template or the
    // window was not made. `parent` (its owner) may be null.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Shows the dialog and handles messages until EndDialog; returns its result, or -1 when
    // the dialog could not be made.
    virtual INT_PTR DoModal();
    // Ends a modal dialog with `result`; hides a modeless one.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // IDOK and IDCANCEL: a modal dialog ends with them, a modeless one is destroyed.
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp = 0;  // the template id
    CWnd* m_pParentWnd = nullptr;

private:
    BOOL Make(UINT templateId, HWND owner);

    bool modal_ = false;
    bool ended_ = false;
    int result_ = -1;

    DECLARE_MESSAGE_MAP()
};

// The framework's extended dialog; nothing beyond CDialog here.
class CDialogEx : public CDialog {
public:
    explicit CDialogEx(UINT templateId = 0, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
};

}  // namespace mfc
