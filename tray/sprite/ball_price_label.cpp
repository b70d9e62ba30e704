/*
 * Draws the text through the base label and then, for a rising or falling trend, an arrow picture
 * behind its last character. SetPriceTrend stores the trend and asks for a repaint; DoPaint then
 * gets the matching picture from Picture and measures the text to place it. RegisterBallPriceLabel
 * must run before the factory can make the label by name.
 */
#include "tray/sprite/ball_price_label.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/duilib/factory.h"
#include "platform/duilib/manager.h"
#include "platform/gdi/gdiplus.h"
#include "tray/sprite/sprite_pictures.h"

namespace DuiLib {

CBallPriceLabelUI::CBallPriceLabelUI() = default;

// Defined here because the header only forward-declares Image and delete needs the complete type.
CBallPriceLabelUI::~CBallPriceLabelUI() {
    delete m_pUpImage;
    delete m_pDownImage;
}

LPCTSTR CBallPriceLabelUI::GetClass() const {
    return L"BallPriceLabelUI";
}

LPVOID CBallPriceLabelUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"BallPriceLabel") || EqualsNoCase(name, L"Label") ||
        EqualsNoCase(name, L"Control")) {
        return this;
    }
    return nullptr;
}

// Any trend but up selects the down slot, so DoPaint rules out none first. A failed load is
// retried on the next call.
Gdiplus::Image* CBallPriceLabelUI::Picture(int trend) {
    Gdiplus::Image*& slot = trend == kTrendUp ? m_pUpImage : m_pDownImage;
    if (!slot) slot = LoadTrayPicture(trend == kTrendUp ? L"up.png" : L"down.png");
    return slot;
}

bool CBallPriceLabelUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!CLabelUI::DoPaint(hDC, rcPaint)) return false;
    if (!hDC || m_nTrend == kTrendNone) return true;
    Gdiplus::Image* picture = Picture(m_nTrend);
    if (!picture || m_sText.IsEmpty()) return true;

    const RECT pad = Scale(m_rcTextPadding);
    const int left = m_rcItem.left + pad.left;
    const int top = m_rcItem.top + pad.top;
    const int bottom = m_rcItem.bottom - pad.bottom;

    // The arrow follows the text's advance, less the blank after its last character.
    win::HGDIOBJ old = nullptr;
    // The text must be measured in the label's own font; the DC's previous font goes back before
    // the arrow is drawn.
    if (m_pManager) {
        if (HFONT font = m_pManager->GetFont(m_iFont)) old = win::SelectObject(hDC, font);
    }
    SIZE extent;
    int textWidth = 0;
    if (win::GetTextExtentPoint32W(hDC, m_sText, m_sText.GetLength(), &extent)) textWidth = extent.cx;
    const wchar_t last = m_sText[m_sText.GetLength() - 1];
    win::ABC abc;
    // A negative abcC is an overhang and stays in; if the call fails, the full advance stands.
    if (win::GetCharABCWidthsW(hDC, static_cast<UINT>(last), static_cast<UINT>(last), &abc) && abc.abcC > 0) {
        textWidth -= abc.abcC;
    }
    if (old) win::SelectObject(hDC, old);

    const int size = Scale(14);
    const int gap = Scale(1);
    if (size < 1) return true;
    Gdiplus::Graphics g(hDC);
    g.SetClip(
        Gdiplus::Rect(rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top));
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // With size 14, gap 1, left 0 and text width 50, x is 50 + 1 - 4 = 47, so the arrow's ink
    // starts at about 51.
    const auto s = static_cast<Gdiplus::REAL>(size);
    // The pictures keep 8/28 of their width free before the arrow.
    const Gdiplus::REAL x = static_cast<Gdiplus::REAL>(left + textWidth + gap) - s * 8 / 28;
    const Gdiplus::REAL y = static_cast<Gdiplus::REAL>(top + bottom) / 2 - 0.5f - s / 2;
    g.DrawImage(picture, x, y, s, s);
    return true;
}

CControlUI* CreateBallPriceLabel() {
    return new CBallPriceLabelUI;
}

void RegisterBallPriceLabel() {
    static std::once_flag once;
    std::call_once(once, [] {
        CControlFactory::GetInstance()->RegistControl(L"CBallPriceLabelUI", &CreateBallPriceLabel);
    });
}

void SetPriceTrend(CControlUI* control, int trend) {
    // The interface test guards the static_cast below, which checks nothing itself.
    if (!control || !control->GetInterface(L"BallPriceLabel")) return;
    auto* label = static_cast<CBallPriceLabelUI*>(control);
    trend = std::clamp(trend, 0, 2);
    if (label->m_nTrend == trend) return;
    label->m_nTrend = trend;
    label->Invalidate();
}

}  // namespace DuiLib
