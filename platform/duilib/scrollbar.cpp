/*
 * Keeps a scroll position between 0 and a range and shows it as a thumb on a track, whose length
 * also stands for the visible part of the content. Mouse input and attributes change the position
 * through SetScrollPos, which clamps it, repaints and hands it to the owner. Dragging is a state
 * from button down to button up or loss of capture. The range has to be set before the position,
 * because a position is clamped to the range of that moment.
 */
#include "platform/duilib/scrollbar.h"

#include <algorithm>

#include "platform/duilib/attributes.h"
#include "platform/duilib/container.h"
#include "platform/duilib/render.h"

namespace DuiLib {

namespace {
constexpr int kDefaultThickness = 10;
// Before scaling; ThumbLength scales it, so that the thumb stays large enough to grab when the
// range is long.
constexpr int kMinThumb = 16;
}  // namespace

CScrollBarUI::CScrollBarUI() {
    m_cxyFixed.cx = kDefaultThickness;
}

LPCTSTR CScrollBarUI::GetClass() const {
    return L"ScrollBarUI";
}

LPVOID CScrollBarUI::GetInterface(LPCTSTR name) {
    // The result is a CScrollBarUI pointer turned into void*, so the caller must cast it back to
    // exactly that type.
    if (EqualsNoCase(name, L"ScrollBar")) return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
    if (m_bHorizontal == horizontal) return;
    m_bHorizontal = horizontal;
    // The thickness moves to the other axis: a cx of 10 becomes a cy of 10. The early return above
    // keeps a repeated call from swapping it back.
    std::swap(m_cxyFixed.cx, m_cxyFixed.cy);
    NeedParentUpdate();
}

int CScrollBarUI::GetThickness() const {
    return m_bHorizontal ? m_cxyFixed.cy : m_cxyFixed.cx;
}

void CScrollBarUI::SetScrollRange(int range) {
    m_nRange = std::max(0, range);
    // A shorter range pulls the position in: 250 of 300 becomes 200 when the range drops to 200.
    // The owner is not told of this change.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos, bool notifyOwner) {
    pos = std::clamp(pos, 0, m_nRange);
    // Also ends the exchange with the owner: the new position is stored before the owner is
    // called, so a call back with the same value stops here.
    if (pos == m_nScrollPos) return;
    m_nScrollPos = pos;
    Invalidate();
    if (notifyOwner && m_pOwner) {
        // The owner scrolls on both axes; the other one is passed back as it was.
        const SIZE now = m_pOwner->GetScrollPos();
        m_pOwner->SetScrollPos(m_bHorizontal ? SIZE{pos, now.cy} : SIZE{now.cx, pos});
    }
}

void CScrollBarUI::SetLineSize(int size) {
    m_nLineSize = std::max(1, size);
}

void CScrollBarUI::SetThumbColor(DWORD argb) {
    m_dwThumbColor = argb;
    Invalidate();
}

int CScrollBarUI::TrackLength() const {
    return m_bHorizontal ? GetWidth() : GetHeight();
}

int CScrollBarUI::ThumbLength() const {
    const int track = TrackLength();
    if (track <= 0) return 0;
    // The thumb is to the track what the visible part is to the whole.
    const long long visible = track;
    // A track of 200 with a range of 600 gives 200 * 200 / 800 = 50; with a range of 0 the thumb
    // fills the track. The product is taken in long long because it can exceed an int. The minimum
    // is applied before the limit to the track, so a very short track never gets a thumb longer
    // than itself.
    const int length = static_cast<int>(visible * track / (visible + m_nRange));
    return std::min(track, std::max(Scale(kMinThumb), length));
}

RECT CScrollBarUI::GetThumbRect() const {
    if (m_nRange <= 0) return RECT{};
    const int track = TrackLength();
    const int thumb = ThumbLength();
    // The position is spread over the track left free by the thumb. With track 200, thumb 50 and
    // range 600, position 300 gives 75 and position 600 gives 150, where the thumb ends exactly at
    // 200. The check above keeps the range from being a zero divisor.
    const int offset = static_cast<int>(static_cast<long long>(track - thumb) * m_nScrollPos / m_nRange);
    return m_bHorizontal
               ? RECT{m_rcItem.left + offset, m_rcItem.top, m_rcItem.left + offset + thumb, m_rcItem.bottom}
               : RECT{m_rcItem.left, m_rcItem.top + offset, m_rcItem.right, m_rcItem.top + offset + thumb};
}

void CScrollBarUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // Both are read only after a successful parse; a value that does not parse leaves the setting
    // unchanged. Order matters in the skin: a "value" given while the range is still 0 is clamped
    // to 0.
    int n;
    DWORD color;
    if (EqualsNoCase(name, L"hor")) {
        SetHorizontal(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"range")) {
        if (detail::ParseInt(value, &n)) SetScrollRange(n);
    } else if (EqualsNoCase(name, L"value")) {
        if (detail::ParseInt(value, &n)) SetScrollPos(n);
    } else if (EqualsNoCase(name, L"linesize")) {
        if (detail::ParseInt(value, &n)) SetLineSize(n);
    } else if (EqualsNoCase(name, L"thumbcolor")) {
        if (detail::ParseColor(value, &color)) SetThumbColor(color);
    } else if (EqualsNoCase(name, L"thumbhotcolor")) {
        if (detail::ParseColor(value, &color)) SetThumbHotColor(color);
    } else if (EqualsNoCase(name, L"thumbpushedcolor")) {
        if (detail::ParseColor(value, &color)) SetThumbPushedColor(color);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN: {
            const RECT thumb = GetThumbRect();
            if (PtInRectUI(thumb, event.ptMouse)) {
                m_bDragging = true;
                m_ptDrag = event.ptMouse;
                // Moves are measured from this start, not from the previous move, so rounding does
                // not add up and the thumb returns when the mouse does.
                m_nDragPos = m_nScrollPos;
                Invalidate();
            } else if (PtInRectUI(m_rcItem, event.ptMouse)) {
                // A page towards the click.
                const bool before =
                    m_bHorizontal ? event.ptMouse.x < thumb.left : event.ptMouse.y < thumb.top;
                // A page is the track's length, the same measure ThumbLength takes for the visible
                // part. SetScrollPos clamps a page past either end.
                SetScrollPos(m_nScrollPos + (before ? -TrackLength() : TrackLength()));
            }
            return;
        }
        case UIEVENT_MOUSEMOVE: {
            if (m_bDragging) {
                // The reverse of GetThumbRect: with 150 free pixels and a range of 600, moving 30
                // pixels scrolls by 120. When the thumb fills the track there is no room, and the
                // division is skipped.
                const int room = TrackLength() - ThumbLength();
                const int moved = m_bHorizontal ? event.ptMouse.x - m_ptDrag.x : event.ptMouse.y - m_ptDrag.y;
                if (room > 0)
                    SetScrollPos(m_nDragPos +
                                 static_cast<int>(static_cast<long long>(moved) * m_nRange / room));
                return;
            }
            const bool hot = PtInRectUI(GetThumbRect(), event.ptMouse);
            if (hot != m_bThumbHot) {
                m_bThumbHot = hot;
                Invalidate();
            }
            return;
        }
        case UIEVENT_BUTTONUP:
        // Without this the thumb would go on following the mouse after another window took the
        // capture. The position reached so far is kept.
        case UIEVENT_CAPTURELOST:
            if (m_bDragging) {
                m_bDragging = false;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            if (m_bThumbHot) {
                m_bThumbHot = false;
                Invalidate();
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            if (m_pOwner) m_pOwner->DoEvent(event);
            return;
        // Other events end here; they are not passed on to CControlUI.
        default:
            return;
    }
}

void CScrollBarUI::PaintStatusImage(HDC hDC) {
    // A pushed or hot colour of 0 means not set and falls through to the next choice, so a dragged
    // thumb without a pushed colour can still show the hot one.
    DWORD color = m_dwThumbColor;
    if (m_bDragging && m_dwThumbPushedColor) {
        color = m_dwThumbPushedColor;
    } else if (m_bThumbHot && m_dwThumbHotColor) {
        color = m_dwThumbHotColor;
    }
    CRenderEngine::DrawColor(hDC, m_rcPaint, GetThumbRect(), color,
                             SIZE{Scale(m_cxyBorderRound.cx), Scale(m_cxyBorderRound.cy)});
}

}  // namespace DuiLib
