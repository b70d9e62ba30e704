/*
 * Keeps a control's state and gives the default behaviour for layout, painting, lookup and input.
 * Setters that change only the look store the value and call Invalidate, while those that change
 * the space a control takes go through NeedParentUpdate, which marks the parent for a new layout.
 * The resulting rectangle comes in through SetPos, which clears the mark, and DoPaint draws within
 * it. Markup reaches the same setters through SetAttribute, one attribute at a time or as a list.
 * Without a manager the state is still kept, but nothing is repainted or scaled.
 */
#include "platform/duilib/control.h"

#include <algorithm>

#include "platform/duilib/attributes.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/render.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    if (m_pManager) m_pManager->ReapObjects(this);
}

LPCTSTR CControlUI::GetClass() const {
    return L"ControlUI";
}

LPVOID CControlUI::GetInterface(LPCTSTR name) {
    return EqualsNoCase(name, L"Control") ? this : nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Leaving one manager for another, or for null, has the old one reap the control first;
    // binding again to the same manager under a new parent skips this.
    if (m_pManager && m_pManager != manager) m_pManager->ReapObjects(this);
    m_pManager = manager;
    m_pParent = parent;
    // Runs last, so that DoInit can already use the manager and the parent.
    if (init && m_pManager) Init();
}

void CControlUI::SetText(LPCTSTR text) {
    if (m_sText == text) return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD argb) {
    if (m_dwBkColor == argb) return;
    m_dwBkColor = argb;
    Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR image) {
    if (m_sBkImage == image) return;
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD argb) {
    m_dwBorderColor = argb;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    m_nBorderSize = std::max(0, size);
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE round) {
    m_cxyBorderRound = round;
    Invalidate();
}

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
    // An inverted rectangle collapses to an empty one at its left or top edge: left 50 and right
    // 30 give right 50, so the stored width is not negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    const bool moved = !EqualRectUI(rc, m_rcItem);
    // Invalidate reads m_rcItem, so it has to run once before the assignment and once after it;
    // with a single call the old or the new place would keep stale pixels.
    if (moved && needInvalidate) Invalidate();  // where it was
    m_rcItem = rc;
    m_bUpdateNeeded = false;
    if (moved && needInvalidate) Invalidate();  // where it is
}

void CControlUI::SetPadding(RECT padding) {
    m_rcPadding = padding;
    NeedParentUpdate();
}

void CControlUI::SetLength(LONG& field, int value) {
    if (value < 0 || field == value) return;
    field = value;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
    SetLength(m_cxyFixed.cx, cx);
}

void CControlUI::SetFixedHeight(int cy) {
    SetLength(m_cxyFixed.cy, cy);
}

void CControlUI::SetMinWidth(int cx) {
    SetLength(m_cxyMin.cx, cx);
}

void CControlUI::SetMaxWidth(int cx) {
    SetLength(m_cxyMax.cx, cx);
}

void CControlUI::SetMinHeight(int cy) {
    SetLength(m_cxyMin.cy, cy);
}

void CControlUI::SetMaxHeight(int cy) {
    SetLength(m_cxyMax.cy, cy);
}

void CControlUI::SetFloat(bool isFloat) {
    if (m_bFloat == isFloat) return;
    m_bFloat = isFloat;
    NeedParentUpdate();
}

void CControlUI::SetFloatPos(RECT pos) {
    m_rcFloat = pos;
    // The extent of the position also becomes the fixed size: 10,20,110,50 gives 100 by 30. A
    // reversed pair gives 0, not a negative length. Whether the control floats is left to
    // SetFloat.
    m_cxyFixed = SIZE{std::max<LONG>(0, pos.right - pos.left), std::max<LONG>(0, pos.bottom - pos.top)};
    NeedParentUpdate();
}

void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    // Compares the combined visibility before and after, because under a hidden container
    // m_bVisible can change with nothing to lay out or repaint.
    const bool was = IsVisible();
    m_bVisible = visible;
    if (IsVisible() == was) return;
    NeedParentUpdate();
    // Goes to the manager directly, as the control's own Invalidate does nothing once it is
    // hidden.
    if (m_pManager) m_pManager->Invalidate();  // the place it leaves
}

void CControlUI::SetInternVisible(bool visible) {
    m_bInternVisible = visible;
}

void CControlUI::SetEnabled(bool enabled) {
    if (m_bEnabled == enabled) return;
    m_bEnabled = enabled;
    Invalidate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
    if (!proc) return nullptr;
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // The hit test needs a point in data; without one the control does not match. The same data
    // then goes on to proc.
    if ((flags & UIFIND_HITTEST) &&
        (!m_bMouseEnabled || !data || !PtInRectUI(m_rcItem, *static_cast<const POINT*>(data)))) {
        return nullptr;
    }
    return proc(this, data);
}

void CControlUI::Invalidate() {
    if (!IsVisible() || !m_pManager) return;
    m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // Reached also when NeedUpdate above returned early for a hidden control, so the manager still
    // hears of the change.
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() {
    if (m_bInited) return;
    // Set before DoInit, so a nested Init call returns at once. SetManager does not reset it, so a
    // later move to another manager does not run DoInit again.
    m_bInited = true;
    DoInit();
}

void CControlUI::DoEvent(TEventUI& event) {
    // Passes the event up the parent chain until an override handles it; at a control without a
    // parent it is dropped.
    if (m_pParent) m_pParent->DoEvent(event);
}

bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    RECT rc;
    SIZE sz;
    DWORD color;
    int n;
    if (EqualsNoCase(name, L"name")) {
        SetName(value);
    } else if (EqualsNoCase(name, L"text")) {
        SetText(value);
    } else if (EqualsNoCase(name, L"tooltip")) {
        SetToolTip(value);
    } else if (EqualsNoCase(name, L"userdata")) {
        SetUserData(value);
    } else if (EqualsNoCase(name, L"visible")) {
        SetVisible(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"enabled")) {
        SetEnabled(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"mouse")) {
        SetMouseEnabled(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"float")) {
        SetFloat(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"pos")) {
        if (detail::ParseRect(value, &rc)) SetFloatPos(rc);
    } else if (EqualsNoCase(name, L"padding")) {
        if (detail::ParseRect(value, &rc)) SetPadding(rc);
    } else if (EqualsNoCase(name, L"width")) {
        if (detail::ParseInt(value, &n)) SetFixedWidth(n);
    } else if (EqualsNoCase(name, L"height")) {
        if (detail::ParseInt(value, &n)) SetFixedHeight(n);
    } else if (EqualsNoCase(name, L"minwidth")) {
        if (detail::ParseInt(value, &n)) SetMinWidth(n);
    } else if (EqualsNoCase(name, L"maxwidth")) {
        if (detail::ParseInt(value, &n)) SetMaxWidth(n);
    } else if (EqualsNoCase(name, L"minheight")) {
        if (detail::ParseInt(value, &n)) SetMinHeight(n);
    } else if (EqualsNoCase(name, L"maxheight")) {
        if (detail::ParseInt(value, &n)) SetMaxHeight(n);
    } else if (EqualsNoCase(name, L"bkcolor")) {
        if (detail::ParseColor(value, &color)) SetBkColor(color);
    } else if (EqualsNoCase(name, L"bordercolor")) {
        if (detail::ParseColor(value, &color)) SetBorderColor(color);
    } else if (EqualsNoCase(name, L"bordersize")) {
        if (detail::ParseInt(value, &n)) SetBorderSize(n);
    } else if (EqualsNoCase(name, L"borderround")) {
        if (detail::ParseSize(value, &sz)) SetBorderRound(sz);
    } else if (EqualsNoCase(name, L"bkimage")) {
        SetBkImage(value);
    } else if (EqualsNoCase(name, L"style")) {
        // Styles come from the manager, so this attribute has no effect on a control not yet bound
        // to one. The list overwrites what earlier attributes set and is overwritten by later
        // ones.
        if (m_pManager) {
            const CDuiString list = m_pManager->GetStyle(value);
            if (!list.IsEmpty()) ApplyAttributeList(list);
        }
    }
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR list) {
    detail::ForEachAttribute(list, [this](const std::wstring& name, const std::wstring& value) {
        // SetAttribute is virtual, so a list also reaches the names that derived classes add.
        SetAttribute(name.c_str(), value.c_str());
    });
    return this;
}

SIZE CControlUI::EstimateSize(SIZE) {
    // The offered size plays no part, and the minimum and maximum lengths are not applied to the
    // result.
    return SIZE{Scale(m_cxyFixed.cx), Scale(m_cxyFixed.cy)};
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Fills m_rcPaint with the overlap, which the paint steps below use as their clip. They run
    // from back to front, so the border ends up over the text and pictures.
    if (!IsVisible() || !IntersectRectUI(&m_rcPaint, rcPaint, m_rcItem)) return false;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_rcItem, m_dwBkColor,
                             SIZE{Scale(m_cxyBorderRound.cx), Scale(m_cxyBorderRound.cy)});
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    CRenderEngine::DrawBorder(hDC, m_rcPaint, m_rcItem, Scale(m_nBorderSize), m_dwBorderColor,
                              SIZE{Scale(m_cxyBorderRound.cx), Scale(m_cxyBorderRound.cy)});
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR image) {
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcPaint, m_rcItem, image);
}

int CControlUI::Scale(int value) const {
    return m_pManager ? m_pManager->ScaleValue(value) : value;
}

RECT CControlUI::Scale(const RECT& rc) const {
    return m_pManager ? m_pManager->ScaleRect(rc) : rc;
}

}  // namespace DuiLib
