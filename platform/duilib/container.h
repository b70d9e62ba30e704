// Containers: the item list with its ownership rules, insets and child padding, scroll bars,
// and the layouts the skins use (a plain container, vertical and horizontal flows).
//
// GetInterface("Container") gives the CContainerUI, GetInterface("IContainer") the
// IContainerUI interface of the same object.
#pragma once

#include <vector>

#include "platform/duilib/control.h"

namespace DuiLib {

class CScrollBarUI;

class IContainerUI {
public:
    // Null outside the range.
    virtual CControlUI* GetItemAt(int index) const = 0;
    // -1 when the control is not an item.
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int index) = 0;
    virtual int GetCount() const = 0;
    // Fails for null, for the container itself and for a control with another parent.
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    // The control leaves the list; it is deleted when the container destroys its items
    // (auto-destroy) unless `doNotDestroy`. False when it is not an item.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false) = 0;
    virtual bool RemoveAt(int index, bool doNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~IContainerUI() = default;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;

    // Whether removed items (and the items at the container's end) are deleted; on by default.
    bool IsAutoDestroy() const { return m_bAutoDestroy; }
    void SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
    // Whether that deletion waits until the current message is handled (on by default), so a
    // control may remove the sender of the notification it handles.
    bool IsDelayedDestroy() const { return m_bDelayedDestroy; }
    void SetDelayedDestroy(bool delayed) { m_bDelayedDestroy = delayed; }
    bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }

    RECT GetInset() const { return m_rcInset; }
    void SetInset(RECT inset);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);

    // Makes or drops the scroll bars. A new bar takes the manager's "VScrollBar" or
    // "HScrollBar" default attribute list, then the container's own bar style.
    void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
    CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    void SetScrollPos(SIZE pos);
    void LineUp();
    void LineDown();
    void LineLeft();
    void LineRight();

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    // Places the items inside `inner` (already moved by the scroll position) and returns the
    // extent their flow needs. The plain container gives every item the whole inner rectangle
    // (less its padding; a fixed size keeps the top-left corner).
    virtual SIZE LayoutItems(const RECT& inner);
    // A floating item at its "pos" from the container's top-left corner.
    void SetFloatPos(CControlUI* item);
    // The inner rectangle: the item rectangle less the inset and the shown scroll bars.
    RECT InnerRect() const;
    void DestroyItem(CControlUI* control);
    CScrollBarUI* MakeScrollBar(bool horizontal);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    bool m_bAutoDestroy = true;
    bool m_bDelayedDestroy = true;
    bool m_bMouseChildEnabled = true;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    CDuiString m_sVerticalScrollBarStyle;
    CDuiString m_sHorizontalScrollBarStyle;
};

// Items one below the other; items without a fixed height share what the fixed ones leave.
class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

protected:
    SIZE LayoutItems(const RECT& inner) override;
};

// Items side by side; items without a fixed width share what the fixed ones leave.
class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

protected:
    SIZE LayoutItems(const RECT& inner) override;
};

}  // namespace DuiLib
