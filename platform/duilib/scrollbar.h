// A scroll bar of a container: a track with a thumb that the mouse drags, the track clicked
// for a page, and the wheel of its owner.
#pragma once

#include "platform/duilib/control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

    CContainerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool horizontal = true);
    // The thickness: the fixed width of a vertical bar, the fixed height of a horizontal one.
    int GetThickness() const;

    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_nScrollPos; }
    // Clamped to 0 .. range; the owner scrolls to it unless told not to.
    void SetScrollPos(int pos, bool notifyOwner = true);
    int GetLineSize() const { return m_nLineSize; }
    void SetLineSize(int size);
    // The thumb's rectangle in window coordinates (empty while there is nothing to scroll).
    RECT GetThumbRect() const;

    DWORD GetThumbColor() const { return m_dwThumbColor; }
    void SetThumbColor(DWORD argb);
    void SetThumbHotColor(DWORD argb) { m_dwThumbHotColor = argb; }
    void SetThumbPushedColor(DWORD argb) { m_dwThumbPushedColor = argb; }

    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hDC) override;

private:
    int TrackLength() const;
    int ThumbLength() const;

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 0;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    DWORD m_dwThumbColor = 0x66000000;
    DWORD m_dwThumbHotColor = 0;
    DWORD m_dwThumbPushedColor = 0;
    bool m_bThumbHot = false;
    bool m_bDragging = false;
    POINT m_ptDrag;
    int m_nDragPos = 0;
};

}  // namespace DuiLib
