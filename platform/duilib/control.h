// The base of every control: name, class and interfaces, tag, parent and manager, position and
// size in the layout, colours, border, background picture, text and tooltip, visibility and
// input, attributes, painting and events.
//
// Sizes, positions, paddings and insets are kept as written (at 96 DPI); layout and painting
// scale them by the manager's DPI scale.
#pragma once

#include "platform/duilib/base.h"

namespace DuiLib {

class CPaintManagerUI;
class CControlUI;

enum EventTypeUI {
    UIEVENT__FIRST = 1,
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_RBUTTONUP,
    UIEVENT_SCROLLWHEEL,
    // The window lost the mouse capture while the control held a press.
    UIEVENT_CAPTURELOST,
    UIEVENT__LAST,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;  // client coordinates of the window
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// FindControl flags.
constexpr UINT UIFIND_ALL = 0x00000000;
constexpr UINT UIFIND_VISIBLE = 0x00000001;
constexpr UINT UIFIND_ENABLED = 0x00000002;
constexpr UINT UIFIND_HITTEST = 0x00000004;    // pData is a POINT*; mouse-disabled controls are skipped
constexpr UINT UIFIND_TOP_FIRST = 0x00000008;  // children from the last (topmost) to the first
constexpr UINT UIFIND_ME_FIRST = 0x00000080;   // a container tries itself before its children

// Returns the control when it matches, else null.
using FINDCONTROLPROC = CControlUI* (*)(CControlUI* control, LPVOID data);

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual CDuiString GetName() const { return m_sName; }
    virtual void SetName(LPCTSTR name) { m_sName = name; }
    virtual LPCTSTR GetClass() const;
    // The control as the named interface ("Control"), or null; names match without regard to case.
    virtual LPVOID GetInterface(LPCTSTR name);

    virtual CPaintManagerUI* GetManager() const { return m_pManager; }
    // Binds the control (and, for containers, its subtree) to a manager and a parent; `init`
    // runs Init once the binding is done.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    virtual CControlUI* GetParent() const { return m_pParent; }

    virtual CDuiString GetText() const { return m_sText; }
    virtual void SetText(LPCTSTR text);

    DWORD GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(DWORD argb);
    LPCTSTR GetBkImage() const { return m_sBkImage; }
    void SetBkImage(LPCTSTR image);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD argb);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int size);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE round);

    // Position in window client coordinates, as the last layout left it.
    virtual const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    // Margins around the control inside a layout.
    RECT GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT padding);
    // 0 is "take what the layout gives".
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return m_cxyMin.cx; }
    void SetMinWidth(int cx);
    int GetMaxWidth() const { return m_cxyMax.cx; }
    void SetMaxWidth(int cx);
    int GetMinHeight() const { return m_cxyMin.cy; }
    void SetMinHeight(int cy);
    int GetMaxHeight() const { return m_cxyMax.cy; }
    void SetMaxHeight(int cy);
    // A floating control sits at "pos" (left, top, right, bottom) from its parent's top-left
    // corner, out of the layout's flow.
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool isFloat = true);
    RECT GetFloatPos() const { return m_rcFloat; }
    void SetFloatPos(RECT pos);

    virtual CDuiString GetToolTip() const { return m_sToolTip; }
    virtual void SetToolTip(LPCTSTR text) { m_sToolTip = text; }

    UINT_PTR GetTag() const { return m_pTag; }
    void SetTag(UINT_PTR tag) { m_pTag = tag; }
    CDuiString GetUserData() const { return m_sUserData; }
    void SetUserData(LPCTSTR text) { m_sUserData = text; }

    // Visible when it is visible itself and every container above it is.
    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool visible = true);
    // Set by the parent container as its own visibility changes.
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enabled = true);
    virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
    virtual void SetMouseEnabled(bool enabled = true) { m_bMouseEnabled = enabled; }

    // Tries the control itself with `proc` (after the flags' checks).
    virtual CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    // The control's layout must be done again (its children's places).
    void NeedUpdate();
    // The parent's layout must be done again (the control's own size changed).
    void NeedParentUpdate();

    // Called once after the control was bound to a manager; runs DoInit.
    virtual void Init();
    virtual void DoInit() {}

    // Input for the control; what it does not handle goes to its parent.
    virtual void DoEvent(TEventUI& event);
    // Sends the control's notification (a button's "click"); false when disabled or invisible.
    virtual bool Activate();

    // Unknown names are ignored; malformed values leave the control as it was.
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
    // name="value" pairs (single or double quotes), applied in order.
    CControlUI* ApplyAttributeList(LPCTSTR list);

    // The size the control wants inside a layout offering `available` (scaled pixels); 0 in a
    // direction means "what the layout gives".
    virtual SIZE EstimateSize(SIZE available);

    // Draws the control into the DC within `rcPaint`; false when it drew nothing (hidden or
    // outside the paint rectangle).
    virtual bool DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);

    // Draws a picture description ("file.png", or "file='file.png' dest='l,t,r,b'") in the
    // control's rectangle; false when the picture does not load.
    bool DrawImage(HDC hDC, LPCTSTR image);

protected:
    // A size of the layout (negative values are refused).
    void SetLength(LONG& field, int value);
    // By the manager's DPI scale (as written without a manager).
    int Scale(int value) const;
    RECT Scale(const RECT& rc) const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    CDuiString m_sBkImage;
    UINT_PTR m_pTag = 0;
    RECT m_rcItem;
    RECT m_rcPaint;  // the part of m_rcItem being painted
    RECT m_rcPadding;
    RECT m_rcFloat;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax{9999, 9999};
    SIZE m_cxyBorderRound;
    DWORD m_dwBkColor = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bUpdateNeeded = true;
    bool m_bInited = false;
};

}  // namespace DuiLib
