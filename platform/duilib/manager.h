// The paint manager of one window: its control tree, layout and painting (straight onto the
// window, or layered: the whole tree rendered into a 32-bit DIB and put on the window with
// per-pixel alpha), mouse input turned into control events, the notifier list, fonts, styles
// and default attribute lists (its own, and process-wide shared ones), pictures, tooltips and
// the DPI scale.
//
// A manager and its controls belong to the thread of its window.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/duilib/control.h"

namespace Gdiplus {
class Image;
}

namespace DuiLib {

// One notification of a control to the window's notifiers.
struct TNotifyUI {
    CDuiString sType;  // "click", ...
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

struct TFontInfo {
    HFONT hFont = nullptr;  // made at the adding manager's scale
    CDuiString sFontName;
    int iSize = 12;  // pixels at 96 DPI
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    bool bStrikeout = false;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();  // deletes the root control and everything below it
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Binds the manager to its window (once, before anything else).
    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWndPaint; }
    // A memory DC of the manager, for measuring text with the kit's fonts.
    HDC GetPaintDC() const { return m_hDcMeasure; }

    // Makes `root` the window's control tree (the manager owns it from now on) and binds it.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Binds a subtree to this manager below `parent` (its current parent when null).
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);

    // Layered painting: the window gets WS_EX_LAYERED and shows the rendered tree with its
    // per-pixel alpha; transparent pixels let the mouse through.
    void SetLayered(bool layered);
    bool IsLayered() const { return m_bLayered; }

    void Invalidate();
    void Invalidate(const RECT& rc);
    void NeedUpdate() { m_bUpdateNeeded = true; }

    // The window procedure's share: painting, sizing, mouse input, tooltips and the kit's own
    // messages. Returns true when it handled the message (then `lRes` is the answer); input
    // messages are seen but left to the window's own handling too.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // --- notifications
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    // At once, or (async) after the current message; an async one of a control that is
    // deleted meanwhile is dropped.
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* sender, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool async = false);

    // --- controls
    // The first control of that name (without regard to case), or null.
    CControlUI* FindControl(LPCTSTR name) const;
    // The topmost visible, mouse-enabled control at a client point.
    CControlUI* FindControl(POINT pt) const;
    // Called by a control that goes away: the manager forgets it (hover, press, queued notices).
    void ReapObjects(CControlUI* control);
    // A control removed from its container, deleted once the current message is done.
    void AddDelayedCleanup(CControlUI* control);

    // --- fonts (ids are the skin's; shared ones are seen by every manager of the process)
    HFONT AddFont(int id, LPCTSTR fontName, int size, bool bold, bool underline, bool italic, bool strikeout,
                  bool shared = false);
    bool RemoveFont(int id, bool shared = false);
    void RemoveAllFonts(bool shared = false);
    void SetDefaultFont(LPCTSTR fontName, int size, bool bold, bool underline, bool italic, bool strikeout,
                        bool shared = false);
    // Own table first, then the shared one; the default font for an unknown id (and -1).
    HFONT GetFont(int id);
    const TFontInfo* GetFontInfo(int id);
    const TFontInfo* GetDefaultFontInfo();

    // --- styles: a name for an attribute list, applied by the "style" attribute
    void AddStyle(LPCTSTR name, LPCTSTR value, bool shared = false);
    // Own table first, then the shared one; empty when unknown.
    CDuiString GetStyle(LPCTSTR name) const;
    bool RemoveStyle(LPCTSTR name, bool shared = false);
    void RemoveAllStyle(bool shared = false);

    // --- default attribute lists, applied to every control made for that element name
    void AddDefaultAttributeList(LPCTSTR name, LPCTSTR value, bool shared = false);
    // Own table first, then the shared one; empty when unknown.
    CDuiString GetDefaultAttributeList(LPCTSTR name) const;
    bool RemoveDefaultAttributeList(LPCTSTR name, bool shared = false);
    void RemoveAllDefaultAttributeList(bool shared = false);

    // --- pictures, loaded once from the resource folder (or an absolute program path)
    Gdiplus::Image* GetImage(LPCTSTR name);
    static void SetResourcePath(LPCTSTR path);
    // With a trailing backslash; the program folder until set.
    static CDuiString GetResourcePath();
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();

    // --- tooltips: shown when the mouse rests on a control with a tooltip text
    static constexpr UINT kToolTipDelayMs = 400;
    // The shown tooltip window (null when none); its title is the text.
    HWND GetToolTipWindow() const { return m_hwndTooltip; }

    // --- DPI (96 unless set); layout, fonts and painting scale by it
    int GetDPI() const { return m_nDPI; }
    void SetDPI(int dpi);
    int GetScale() const { return m_nDPI * 100 / 96; }
    int ScaleValue(int value) const;
    RECT ScaleRect(const RECT& rc) const;
    SIZE ScaleSize(SIZE size) const;

    // The kit's timer ids start here; the windows' own timers stay below.
    static constexpr UINT_PTR kFirstKitTimer = 0xDD00;

private:
    struct Tables;
    void Paint();
    void PaintTree(HDC dc, const RECT& rcPaint);
    void UpdateLayout(const RECT& client);
    bool EnsureLayeredBuffer(int width, int height);
    void ReleaseLayeredBuffer();
    void DeliverQueued();
    void CleanupDelayed();
    void SetHover(CControlUI* control, POINT pt);
    void ShowToolTip();
    void HideToolTip();
    void MakeFont(TFontInfo& info);

    HWND m_hWndPaint;
    HDC m_hDcMeasure = nullptr;
    CControlUI* m_pRoot = nullptr;
    bool m_bLayered = false;
    bool m_bUpdateNeeded = true;
    int m_nDPI = 96;

    std::vector<INotifyUI*> m_notifiers;
    std::vector<TNotifyUI> m_asyncNotify;
    std::vector<CControlUI*> m_delayedCleanup;
    bool m_bPostedKitMessage = false;

    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    bool m_bMouseTracking = false;

    CControlUI* m_pToolTipControl = nullptr;
    HWND m_hwndTooltip;

    // Layered rendering target, kept between paints of the same size.
    HDC m_hDcLayered = nullptr;
    win::HBITMAP m_hbmpLayered = nullptr;
    win::HGDIOBJ m_hbmpOld = nullptr;
    void* m_pLayeredBits = nullptr;
    SIZE m_szLayered;

    std::unique_ptr<Tables> m_tables;
};

}  // namespace DuiLib
