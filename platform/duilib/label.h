// Labels (text in one of the manager's fonts, colours, alignment, insets, an estimated width)
// and buttons (labels that take the mouse, show their hot and pushed states and notify "click").
#pragma once

#include "platform/duilib/control.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    CLabelUI();

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

    void SetText(LPCTSTR text) override;
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD argb);
    DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetDisabledTextColor(DWORD argb);
    // A font id of the manager's tables; -1 is the default font.
    int GetFont() const { return m_iFont; }
    void SetFont(int id);
    // DT_ flags: alignment, single line or word break, end ellipsis.
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextStyle(UINT style);
    // Insets of the text inside the control (as written, unscaled).
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT padding);
    // The width follows the text: EstimateSize measures it.
    bool IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
    void SetAutoCalcWidth(bool autoCalc);

    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void PaintText(HDC hDC) override;

protected:
    void PaintTextIn(HDC hDC, DWORD color);

    DWORD m_dwTextColor = 0xFF000000;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_bAutoCalcWidth = false;
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR name) override;

    bool Activate() override;
    void SetEnabled(bool enabled = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }

    void SetHotTextColor(DWORD argb) { m_dwHotTextColor = argb; }
    void SetPushedTextColor(DWORD argb) { m_dwPushedTextColor = argb; }
    void SetHotBkColor(DWORD argb) { m_dwHotBkColor = argb; }
    void SetPushedBkColor(DWORD argb) { m_dwPushedBkColor = argb; }
    void SetNormalImage(LPCTSTR image) { m_sNormalImage = image; }
    void SetHotImage(LPCTSTR image) { m_sHotImage = image; }
    void SetPushedImage(LPCTSTR image) { m_sPushedImage = image; }
    void SetDisabledImage(LPCTSTR image) { m_sDisabledImage = image; }

private:
    bool m_bHot = false;
    bool m_bPushed = false;
    bool m_bCaptured = false;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sDisabledImage;
};

}  // namespace DuiLib
