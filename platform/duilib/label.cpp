/*
 * Implements the text label and the button built on it. Text is measured in EstimateSize and drawn
 * in PaintTextIn, both from the same font, style and text padding; changes to text, font or
 * padding ask for a new layout only when the width is computed from the text. The button adds hot,
 * pushed and captured flags, which DoEvent keeps up to date and the paint methods turn into
 * colours and pictures. A press released inside the button ends in Activate, which sends the click
 * notification.
 */
#include "platform/duilib/label.h"

#include "platform/duilib/attributes.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/render.h"

namespace DuiLib {

namespace {

// "align" and "valign" words: left, center, right, top, vcenter, bottom.
UINT AlignStyle(UINT style, LPCTSTR value, bool vertical) {
    const CDuiString v(value);
    CDuiString lower = v;
    lower.MakeLower();
    // The words are searched for anywhere in the value, so one attribute can set both directions:
    // "right bottom" under align turns DT_SINGLELINE | DT_VCENTER into DT_SINGLELINE | DT_RIGHT |
    // DT_BOTTOM. Under valign the horizontal bits stay as they were.
    if (!vertical) {
        // DT_LEFT and DT_TOP are 0, so clearing the other bits is what selects them.
        if (lower.Find(L"left") >= 0) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
        if (lower.Find(L"center") >= 0 && lower.Find(L"vcenter") < 0) style = (style & ~DT_RIGHT) | DT_CENTER;
        if (lower.Find(L"right") >= 0) style = (style & ~DT_CENTER) | DT_RIGHT;
    }
    if (lower.Find(L"top") >= 0) style = (style & ~(DT_VCENTER | DT_BOTTOM)) | DT_TOP;
    if (lower.Find(L"vcenter") >= 0 || (vertical && lower.Find(L"center") >= 0)) {
        style = (style & ~DT_BOTTOM) | DT_VCENTER;
    }
    if (lower.Find(L"bottom") >= 0) style = (style & ~DT_VCENTER) | DT_BOTTOM;
    return style;
}

}  // namespace

// --- CLabelUI -------------------------------------------------------------------------------

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const {
    return L"LabelUI";
}

LPVOID CLabelUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"Label")) return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetText(LPCTSTR text) {
    // The base method does not report a change, so the comparison is repeated here to keep an
    // unchanged text from causing a layout.
    if (m_sText == text) return;
    CControlUI::SetText(text);
    if (m_bAutoCalcWidth) NeedParentUpdate();
}

void CLabelUI::SetTextColor(DWORD argb) {
    if (m_dwTextColor == argb) return;
    m_dwTextColor = argb;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD argb) {
    m_dwDisabledTextColor = argb;
    Invalidate();
}

void CLabelUI::SetFont(int id) {
    if (m_iFont == id) return;
    m_iFont = id;
    if (m_bAutoCalcWidth) NeedParentUpdate();
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
    m_uTextStyle = style;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT padding) {
    m_rcTextPadding = padding;
    if (m_bAutoCalcWidth) NeedParentUpdate();
    Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
    m_bAutoCalcWidth = autoCalc;
    NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE available) {
    SIZE size = CControlUI::EstimateSize(available);
    if (m_bAutoCalcWidth) {
        const RECT pad = Scale(m_rcTextPadding);
        const SIZE text = CRenderEngine::GetTextSize(m_pManager, m_sText, m_iFont, m_uTextStyle);
        // Replaces any fixed width. A text 60 wide with scaled paddings of 4 and 6 gives 70; the
        // height still comes from the fixed height.
        size.cx = text.cx + pad.left + pad.right;
    }
    return size;
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    RECT rc;
    DWORD color;
    int n;
    if (EqualsNoCase(name, L"font")) {
        if (detail::ParseInt(value, &n)) SetFont(n);
    } else if (EqualsNoCase(name, L"textcolor")) {
        if (detail::ParseColor(value, &color)) SetTextColor(color);
    } else if (EqualsNoCase(name, L"disabledtextcolor")) {
        if (detail::ParseColor(value, &color)) SetDisabledTextColor(color);
    } else if (EqualsNoCase(name, L"textpadding")) {
        if (detail::ParseRect(value, &rc)) SetTextPadding(rc);
    } else if (EqualsNoCase(name, L"align")) {
        SetTextStyle(AlignStyle(m_uTextStyle, value, false));
    } else if (EqualsNoCase(name, L"valign")) {
        SetTextStyle(AlignStyle(m_uTextStyle, value, true));
    } else if (EqualsNoCase(name, L"endellipsis")) {
        SetTextStyle(detail::ParseBool(value) ? m_uTextStyle | DT_END_ELLIPSIS
                                              : m_uTextStyle & ~DT_END_ELLIPSIS);
    } else if (EqualsNoCase(name, L"wordbreak") || EqualsNoCase(name, L"multiline")) {
        // The two flags are switched together, since DT_SINGLELINE keeps the text on one line and
        // would defeat DT_WORDBREAK.
        SetTextStyle(detail::ParseBool(value) ? (m_uTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE
                                              : (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (EqualsNoCase(name, L"autocalcwidth")) {
        SetAutoCalcWidth(detail::ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CLabelUI::PaintTextIn(HDC hDC, DWORD color) {
    const RECT pad = Scale(m_rcTextPadding);
    // Only the text moves in by the padding; the clip stays m_rcPaint. An item from 10 to 110 with
    // scaled paddings of 5 gives text from 15 to 105.
    const RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
                  m_rcItem.bottom - pad.bottom};
    CRenderEngine::DrawText(hDC, m_pManager, m_rcPaint, rc, m_sText, color, m_iFont, m_uTextStyle);
}

void CLabelUI::PaintText(HDC hDC) {
    // A disabled colour of 0 counts as not set, and the normal text colour is used.
    const DWORD color = !IsEnabled() && m_dwDisabledTextColor ? m_dwDisabledTextColor : m_dwTextColor;
    PaintTextIn(hDC, color);
}

// --- CButtonUI ------------------------------------------------------------------------------

CButtonUI::CButtonUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPCTSTR CButtonUI::GetClass() const {
    return L"ButtonUI";
}

LPVOID CButtonUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"Button")) return this;
    return CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    // Nothing after the notification touches the button, as its handler may remove it. Without a
    // manager the call still returns true, though nothing is sent.
    if (m_pManager) m_pManager->SendNotify(this, L"click");
    return true;
}

void CButtonUI::SetEnabled(bool enabled) {
    CControlUI::SetEnabled(enabled);
    // Ends a press in progress, so the coming button-up finds no capture and sends no click. After
    // enabling again, the hot look returns only with the next mouse enter.
    if (!enabled) m_bHot = m_bPushed = m_bCaptured = false;
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled() && PtInRectUI(m_rcItem, event.ptMouse)) {
                // m_bCaptured records that the press began here and lasts until the release, a
                // lost capture or disabling; m_bPushed tells whether the pointer is over the
                // button meanwhile. Dragging out and back in before the release still clicks.
                m_bPushed = m_bCaptured = true;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_bCaptured) {
                const bool inside = PtInRectUI(m_rcItem, event.ptMouse);
                if (inside != m_bPushed) {
                    m_bPushed = inside;
                    Invalidate();
                }
            }
            return;
        case UIEVENT_BUTTONUP: {
            if (!m_bCaptured) return;
            const bool inside = PtInRectUI(m_rcItem, event.ptMouse);
            m_bPushed = m_bCaptured = false;
            Invalidate();
            // Last: a notifier may remove this button.
            if (inside) Activate();
            return;
        }
        case UIEVENT_CAPTURELOST:
            // A lost capture drops the press without a click.
            if (m_bCaptured) {
                m_bPushed = m_bCaptured = false;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled() && !m_bHot) {
                m_bHot = true;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            if (m_bHot) {
                m_bHot = false;
                Invalidate();
            }
            return;
        default:
            // Other events, such as the wheel, go on to the base class and can reach the parent,
            // while the cases above stop at the button even when they change nothing.
            CLabelUI::DoEvent(event);
    }
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    DWORD color;
    if (EqualsNoCase(name, L"hottextcolor")) {
        if (detail::ParseColor(value, &color)) SetHotTextColor(color);
    } else if (EqualsNoCase(name, L"pushedtextcolor")) {
        if (detail::ParseColor(value, &color)) SetPushedTextColor(color);
    } else if (EqualsNoCase(name, L"hotbkcolor")) {
        if (detail::ParseColor(value, &color)) SetHotBkColor(color);
    } else if (EqualsNoCase(name, L"pushedbkcolor")) {
        if (detail::ParseColor(value, &color)) SetPushedBkColor(color);
    } else if (EqualsNoCase(name, L"normalimage")) {
        SetNormalImage(value);
    } else if (EqualsNoCase(name, L"hotimage")) {
        SetHotImage(value);
    } else if (EqualsNoCase(name, L"pushedimage")) {
        SetPushedImage(value);
    } else if (EqualsNoCase(name, L"disabledimage")) {
        SetDisabledImage(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    const SIZE round{Scale(m_cxyBorderRound.cx), Scale(m_cxyBorderRound.cy)};
    if (!IsEnabled()) {
        // A state picture that is not set or fails to load falls through to the normal one at the
        // end. The pushed or hot fill has been drawn by then and stays beneath it.
        if (!m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
    } else if (m_bPushed) {
        CRenderEngine::DrawColor(hDC, m_rcPaint, m_rcItem, m_dwPushedBkColor, round);
        if (!m_sPushedImage.IsEmpty() && DrawImage(hDC, m_sPushedImage)) return;
    } else if (m_bHot) {
        CRenderEngine::DrawColor(hDC, m_rcPaint, m_rcItem, m_dwHotBkColor, round);
        if (!m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
    }
    if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CButtonUI::PaintText(HDC hDC) {
    DWORD color = m_dwTextColor;
    // Colours of 0 are skipped, so a pushed button without its own colour takes the hot one if it
    // is also hot, and otherwise the normal one.
    if (!IsEnabled() && m_dwDisabledTextColor) {
        color = m_dwDisabledTextColor;
    } else if (m_bPushed && m_dwPushedTextColor) {
        color = m_dwPushedTextColor;
    } else if (m_bHot && m_dwHotTextColor) {
        color = m_dwHotTextColor;
    }
    PaintTextIn(hDC, color);
}

}  // namespace DuiLib
