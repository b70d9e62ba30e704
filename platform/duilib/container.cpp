/*
 * Implements the control that holds other controls, together with the vertical and horizontal
 * layouts derived from it. SetPos drives the layout: it shrinks the rectangle by inset and visible
 * scroll bars, shifts it by the scroll position, and calls the virtual LayoutItems, which places
 * the items and returns the size they need. That size sets the scroll ranges, and a bar that
 * appears or goes causes another pass. The plain container gives its items the same area, while
 * the two layouts share Flow, which lines them up along one axis. Painting, hit testing and
 * searching all walk the same item list, so its order decides what lies on top.
 */
#include "platform/duilib/container.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/duilib/attributes.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/scrollbar.h"
#include "platform/win/input.h"

namespace DuiLib {

namespace {

// A maximum below the minimum is raised to it, so the minimum wins: Clamp(50, 60, 40) gives 60.
int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, std::max(low, high)));
}

// One flow (vertical or horizontal) of the non-floating items: "main" is the flow's direction,
// "cross" the other one.
struct Axis {
    // Chooses which side of a SIZE or RECT each accessor below reads, so Flow is written once for
    // both directions.
    bool vertical;
    // Returns a reference into the argument, so Flow can also write its result through it.
    LONG& Main(SIZE& s) const { return vertical ? s.cy : s.cx; }
    LONG& Cross(SIZE& s) const { return vertical ? s.cx : s.cy; }
    LONG MainStart(const RECT& r) const { return vertical ? r.top : r.left; }
    LONG CrossStart(const RECT& r) const { return vertical ? r.left : r.top; }
    LONG MainLength(const RECT& r) const { return vertical ? r.bottom - r.top : r.right - r.left; }
    LONG CrossLength(const RECT& r) const { return vertical ? r.right - r.left : r.bottom - r.top; }
    LONG PadBefore(const RECT& p) const { return vertical ? p.top : p.left; }
    LONG PadAfter(const RECT& p) const { return vertical ? p.bottom : p.right; }
    LONG CrossBefore(const RECT& p) const { return vertical ? p.left : p.top; }
    LONG CrossAfter(const RECT& p) const { return vertical ? p.right : p.bottom; }
    // Turns flow coordinates back into a rectangle. Vertically, main 10, cross 5, main length 20
    // and cross length 100 give left 5, top 10, right 105, bottom 30.
    RECT Make(LONG main, LONG cross, LONG mainLength, LONG crossLength) const {
        return vertical ? RECT{cross, main, cross + crossLength, main + mainLength}
                        : RECT{main, cross, main + mainLength, cross + crossLength};
    }
};

// Measurements of one item, taken once, so that the summing and the placing loop work from the
// same numbers. Padding and limits are already scaled; a wanted length of 0 or less means that the
// item has no size of its own.
struct FlowItem {
    CControlUI* control;
    RECT pad;
    SIZE want;
    SIZE min;
    SIZE max;
};

// Works in three loops: measure the visible items, add up what is fixed, then place them one after
// another. Items without a length share the rest. With a length of 100, gaps of 5 and wanted
// lengths 20, 0 and 0, 100 - 20 - 10 leaves 70, so the last two get 35 each. The result is the
// size used, measured from the start of inner.
SIZE Flow(const std::vector<CControlUI*>& items, const RECT& inner, const Axis& axis, int childPadding,
          CPaintManagerUI* manager, const std::function<void(CControlUI*)>& placeFloat) {
    auto scale = [manager](int v) { return manager ? manager->ScaleValue(v) : v; };
    std::vector<FlowItem> flow;
    for (CControlUI* item : items) {
        if (!item->IsVisible()) continue;
        // A floating item is placed by the callback and left out of the list, so it takes no room
        // and adds no gap.
        if (item->IsFloat()) {
            placeFloat(item);
            continue;
        }
        FlowItem f{item, manager ? manager->ScaleRect(item->GetPadding()) : item->GetPadding(), {}, {}, {}};
        f.min = SIZE{scale(item->GetMinWidth()), scale(item->GetMinHeight())};
        f.max = SIZE{scale(item->GetMaxWidth()), scale(item->GetMaxHeight())};
        // Each item is offered the whole inner area less its own padding, without regard to its
        // neighbours.
        SIZE available{inner.right - inner.left - f.pad.left - f.pad.right,
                       inner.bottom - inner.top - f.pad.top - f.pad.bottom};
        f.want = item->EstimateSize(available);
        flow.push_back(f);
    }
    const int gaps = flow.empty() ? 0 : childPadding * static_cast<int>(flow.size() - 1);
    int fixed = 0;
    int autoCount = 0;
    for (FlowItem& f : flow) {
        fixed += axis.PadBefore(f.pad) + axis.PadAfter(f.pad);
        if (axis.Main(f.want) > 0) {
            // Clamped the same way as in the placing loop; otherwise the space left for the others
            // would not match what is really used.
            fixed += Clamp(axis.Main(f.want), axis.Main(f.min), axis.Main(f.max));
        } else {
            ++autoCount;
        }
    }
    // When the fixed items already overflow, the rest is 0 rather than negative, and items without
    // a length shrink to their minimum.
    int remain = std::max(0, static_cast<int>(axis.MainLength(inner)) - fixed - gaps);
    SIZE need{};
    LONG at = axis.MainStart(inner);
    int autoLeft = autoCount;
    for (FlowItem& f : flow) {
        int length;
        if (axis.Main(f.want) > 0) {
            length = Clamp(axis.Main(f.want), axis.Main(f.min), axis.Main(f.max));
        } else {
            // The last item without a size takes what the others leave of the share.
            const int share = autoLeft == 1 ? remain : remain / std::max(1, autoLeft);
            // Integer division would lose pixels, so the last item takes the whole rest: 71
            // between two items becomes 35 and 36.
            length = Clamp(share, axis.Main(f.min), axis.Main(f.max));
            // Subtracting the clamped length passes on what an item could not use. With 90 for
            // three items, the first limited to 10, the other two get 40 each; items already
            // placed are not revisited.
            remain = std::max(0, remain - length);
            --autoLeft;
        }
        const LONG room = axis.CrossLength(inner) - axis.CrossBefore(f.pad) - axis.CrossAfter(f.pad);
        // Across the flow, an item without a size fills the room between its paddings.
        const int cross =
            Clamp(axis.Cross(f.want) > 0 ? axis.Cross(f.want) : room, axis.Cross(f.min), axis.Cross(f.max));
        const LONG start = at + axis.PadBefore(f.pad);
        f.control->SetPos(axis.Make(start, axis.CrossStart(inner) + axis.CrossBefore(f.pad), length, cross));
        at = start + length + axis.PadAfter(f.pad) + childPadding;
        axis.Cross(need) =
            std::max<LONG>(axis.Cross(need), axis.CrossBefore(f.pad) + cross + axis.CrossAfter(f.pad));
    }
    // The loop adds a gap after the last item too, which is taken off here. Subtracting the start
    // makes the result independent of how far the content is scrolled.
    axis.Main(need) = flow.empty() ? 0 : at - childPadding - axis.MainStart(inner);
    return need;
}

}  // namespace

// --- CContainerUI ---------------------------------------------------------------------------

CContainerUI::CContainerUI() = default;

// Items that are not destroyed lose their parent pointer but keep their manager. The scroll bars
// are not in m_items and belong to the container in either mode, so they are deleted separately.
CContainerUI::~CContainerUI() {
    for (CControlUI* item : m_items) {
        if (m_bAutoDestroy) {
            delete item;
        } else {
            item->SetManager(item->GetManager(), nullptr, false);
        }
    }
    m_items.clear();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const {
    return L"ContainerUI";
}

// The casts before the conversion to an untyped pointer matter: the two bases can lie at different
// addresses, so a caller has to cast back to exactly the type that belongs to the name.
LPVOID CContainerUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"Container")) return static_cast<CContainerUI*>(this);
    if (EqualsNoCase(name, L"IContainer")) return static_cast<IContainerUI*>(this);
    return CControlUI::GetInterface(name);
}

// An index out of range gives null instead of failing, which RemoveAt relies on for its own range
// check.
CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// The index is the final position, counted after the item has been taken out: moving a to 2 in a,
// b, c gives b, c, a. Being below the old count, it is still a valid place to insert in the
// shortened list.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
    const int from = GetItemIndex(control);
    if (from < 0 || index < 0 || index >= GetCount()) return false;
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + index, control);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const {
    return static_cast<int>(m_items.size());
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

// Index may equal the count, which appends. A control that has a parent is refused, so no two
// containers own the same one. On false, nothing has changed and the caller still owns the
// control; on true, this container deletes it as long as auto-destroy is on.
bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control || control == this || index < 0 || index > GetCount()) return false;
    if (control->GetParent() || GetItemIndex(control) >= 0) return false;
    m_items.insert(m_items.begin() + index, control);
    if (m_pManager) {
        m_pManager->InitControls(control, this);
    } else {
        // Without a manager here, the control keeps the one it had and just gets its parent.
        control->SetManager(control->GetManager(), this, false);
    }
    // An item added to a hidden container has to count as hidden at once, not just after the next
    // visibility change.
    control->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

// Expects a control that has already left m_items. In delayed mode it loses its parent but keeps
// the manager, which takes over the deletion, so the pointer is not freed within this call;
// without a manager it is deleted directly.
void CContainerUI::DestroyItem(CControlUI* control) {
    if (m_bDelayedDestroy && m_pManager) {
        control->SetManager(m_pManager, nullptr, false);
        m_pManager->AddDelayedCleanup(control);
    } else {
        delete control;
    }
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* control = GetItemAt(index);
    if (!control) return false;
    // The item leaves the list before it is destroyed, so code that runs during its destruction
    // does not meet it in m_items.
    m_items.erase(m_items.begin() + index);
    if (m_bAutoDestroy && !doNotDestroy) {
        DestroyItem(control);
    } else {
        // From here on the caller owns the control, and with no parent it can be added elsewhere.
        control->SetManager(control->GetManager(), nullptr, false);
    }
    NeedUpdate();
    return true;
}

// Removes from the back, so no remaining item has to move. With auto-destroy off the items are
// only detached, and callers need their own pointers to delete them.
void CContainerUI::RemoveAll() {
    while (!m_items.empty()) RemoveAt(GetCount() - 1);
}

void CContainerUI::SetInset(RECT inset) {
    m_rcInset = inset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = std::max(0, padding);
    NeedUpdate();
}

// The order sets the priority: the manager's default list comes first and the container's own
// style after it, so the style wins where both set a value. The bar gets its owner and manager
// before either list is applied.
CScrollBarUI* CContainerUI::MakeScrollBar(bool horizontal) {
    auto* bar = new CScrollBarUI;
    bar->SetHorizontal(horizontal);
    bar->SetOwner(this);
    bar->SetManager(m_pManager, this, false);
    if (m_pManager) {
        const CDuiString list =
            m_pManager->GetDefaultAttributeList(horizontal ? L"HScrollBar" : L"VScrollBar");
        if (!list.IsEmpty()) bar->ApplyAttributeList(list);
    }
    const CDuiString& style = horizontal ? m_sHorizontalScrollBarStyle : m_sVerticalScrollBarStyle;
    if (!style.IsEmpty()) bar->ApplyAttributeList(style);
    bar->SetVisible(false);  // until there is something to scroll
    if (m_pManager) bar->Init();
    return bar;
}

// A bar exists just while its direction is enabled, and other methods test the pointer for that.
// Enabling a direction twice keeps the existing bar and its position.
void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
    if (enableVertical && !m_pVerticalScrollBar) m_pVerticalScrollBar = MakeScrollBar(false);
    if (!enableVertical && m_pVerticalScrollBar) {
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    if (enableHorizontal && !m_pHorizontalScrollBar) m_pHorizontalScrollBar = MakeScrollBar(true);
    if (!enableHorizontal && m_pHorizontalScrollBar) {
        delete m_pHorizontalScrollBar;
        m_pHorizontalScrollBar = nullptr;
    }
    NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
    return SIZE{m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetScrollPos() : 0,
                m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
    return SIZE{m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetScrollRange() : 0,
                m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollRange() : 0};
}

// The positions are read back because a bar may settle on another value than the one asked for; if
// nothing moved, the layout is skipped. Otherwise SetPos runs with the unchanged rectangle, since
// scrolling works by placing the items again at the new offset.
void CContainerUI::SetScrollPos(SIZE pos) {
    const SIZE before = GetScrollPos();
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetScrollPos(pos.cx, false);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(pos.cy, false);
    const SIZE after = GetScrollPos();
    if (after.cx == before.cx && after.cy == before.cy) return;
    SetPos(m_rcItem);
    Invalidate();
}

void CContainerUI::LineUp() {
    if (!m_pVerticalScrollBar) return;
    const SIZE pos = GetScrollPos();
    // The line size is scaled to match the pixel units of the scroll position.
    SetScrollPos(SIZE{pos.cx, pos.cy - Scale(m_pVerticalScrollBar->GetLineSize())});
}

void CContainerUI::LineDown() {
    if (!m_pVerticalScrollBar) return;
    const SIZE pos = GetScrollPos();
    SetScrollPos(SIZE{pos.cx, pos.cy + Scale(m_pVerticalScrollBar->GetLineSize())});
}

void CContainerUI::LineLeft() {
    if (!m_pHorizontalScrollBar) return;
    const SIZE pos = GetScrollPos();
    SetScrollPos(SIZE{pos.cx - Scale(m_pHorizontalScrollBar->GetLineSize()), pos.cy});
}

void CContainerUI::LineRight() {
    if (!m_pHorizontalScrollBar) return;
    const SIZE pos = GetScrollPos();
    SetScrollPos(SIZE{pos.cx + Scale(m_pHorizontalScrollBar->GetLineSize()), pos.cy});
}

// The base call gets false, so that Init does not run too early: items and scroll bars are
// initialised first and the container itself last.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CControlUI::SetManager(manager, parent, false);
    for (CControlUI* item : m_items) item->SetManager(manager, this, init);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(manager, this, init);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(manager, this, init);
    if (init && manager) Init();
}

void CContainerUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    // Passes on IsVisible() rather than the argument, so items follow the resulting state of the
    // container and not merely the last request.
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

// Area for the non-floating items. For a control at 0,0,200,100 with inset 1,2,3,4 and a visible
// vertical bar 10 thick, at a scale of one, it is 1,2,187,96. Hidden bars take no room.
RECT CContainerUI::InnerRect() const {
    const RECT inset = Scale(m_rcInset);
    RECT rc{m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
            m_rcItem.bottom - inset.bottom};
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        rc.right -= Scale(m_pVerticalScrollBar->GetThickness());
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        rc.bottom -= Scale(m_pHorizontalScrollBar->GetThickness());
    }
    // Insets larger than the control give an empty rectangle instead of one with negative lengths.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// The position counts from the outer corner of the container, so inset and scrolling do not move a
// floating item.
void CContainerUI::SetFloatPos(CControlUI* item) {
    const RECT p = Scale(item->GetFloatPos());
    item->SetPos(
        RECT{m_rcItem.left + p.left, m_rcItem.top + p.top, m_rcItem.left + p.right, m_rcItem.top + p.bottom});
}

// Items of a plain container do not make room for each other: each starts at the top left of the
// same area, and the needed size is the farthest extent reached, padding included.
SIZE CContainerUI::LayoutItems(const RECT& inner) {
    SIZE need{};
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(item);
            continue;
        }
        const RECT pad = Scale(item->GetPadding());
        RECT rc{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                inner.bottom - pad.bottom};
        const SIZE want = item->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
        // An item that asks for no width keeps the full padded width; the limits apply where it
        // asks for one. The height works the same way.
        if (want.cx > 0) {
            rc.right = rc.left + Clamp(want.cx, Scale(item->GetMinWidth()), Scale(item->GetMaxWidth()));
        }
        if (want.cy > 0) {
            rc.bottom = rc.top + Clamp(want.cy, Scale(item->GetMinHeight()), Scale(item->GetMaxHeight()));
        }
        item->SetPos(rc);
        need.cx = std::max<LONG>(need.cx, rc.right + pad.right - inner.left);
        need.cy = std::max<LONG>(need.cy, rc.bottom + pad.bottom - inner.top);
    }
    return need;
}

// With an inner height of 100 and content of 250, the first pass sets the range to 150 and shows
// the bar. That narrows the inner area, so a second pass lays out again, finds nothing changed and
// places the bar. The limit of three passes stops a bar that keeps coming and going from looping
// forever.
void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    // A bar that appears or goes narrows or widens the inner rectangle: lay out once more.
    for (int pass = 0; pass < 3; ++pass) {
        const RECT inner = InnerRect();
        const SIZE scroll = GetScrollPos();
        // The rectangle keeps its size and is only shifted, so scrolled items lie partly outside
        // the inner area and are clipped when painted.
        const RECT moved{inner.left - scroll.cx, inner.top - scroll.cy, inner.right - scroll.cx,
                         inner.bottom - scroll.cy};
        const SIZE need = LayoutItems(moved);
        bool changed = false;
        auto fit = [&](CScrollBarUI* bar, LONG needed, LONG length) {
            if (!bar) return;
            const bool wasVisible = bar->IsVisible();
            const int before = bar->GetScrollPos();
            bar->SetScrollRange(std::max<LONG>(0, needed - length));
            bar->SetVisible(bar->GetScrollRange() > 0);
            // The position counts as well: if the new range moves it, the items were just laid out
            // with an old offset.
            changed = changed || wasVisible != bar->IsVisible() || before != bar->GetScrollPos();
        };
        fit(m_pVerticalScrollBar, need.cy, inner.bottom - inner.top);
        fit(m_pHorizontalScrollBar, need.cx, inner.right - inner.left);
        if (changed) continue;
        const RECT now = InnerRect();
        if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
            // InnerRect has already left out the bar's thickness, so the bar starts where the
            // inner area ends and stays within the inset.
            m_pVerticalScrollBar->SetPos(RECT{
                now.right, now.top, now.right + Scale(m_pVerticalScrollBar->GetThickness()), now.bottom});
        }
        if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
            m_pHorizontalScrollBar->SetPos(RECT{now.left, now.bottom, now.right,
                                                now.bottom + Scale(m_pHorizontalScrollBar->GetThickness())});
        }
        break;
    }
    m_bUpdateNeeded = false;
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        const int delta = win::GET_WHEEL_DELTA_WPARAM(event.wParam);
        // Three times WHEEL_DELTA scrolls three lines, and a turn smaller than one step still
        // scrolls one.
        const int notches = std::max(1, std::abs(delta) / win::WHEEL_DELTA);
        // A vertical range takes the wheel first; the horizontal bar gets it when there is nothing
        // to scroll vertically. If neither can scroll, the event goes on to the base class.
        if (m_pVerticalScrollBar && m_pVerticalScrollBar->GetScrollRange() > 0) {
            for (int i = 0; i < notches; ++i) delta > 0 ? LineUp() : LineDown();
            return;
        }
        if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->GetScrollRange() > 0) {
            for (int i = 0; i < notches; ++i) delta > 0 ? LineLeft() : LineRight();
            return;
        }
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    RECT rc;
    int n;
    if (EqualsNoCase(name, L"inset")) {
        if (detail::ParseRect(value, &rc)) SetInset(rc);
    } else if (EqualsNoCase(name, L"childpadding")) {
        if (detail::ParseInt(value, &n)) SetChildPadding(n);
    } else if (EqualsNoCase(name, L"vscrollbar")) {
        // EnableScrollBar sets both directions, so the present state of the other bar is passed
        // along to leave it as it is.
        EnableScrollBar(detail::ParseBool(value), m_pHorizontalScrollBar != nullptr);
    } else if (EqualsNoCase(name, L"hscrollbar")) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"vscrollbarstyle")) {
        // Stored for a bar made later and applied at once to one that exists, so the style may
        // come before or after the attribute that enables the bar.
        m_sVerticalScrollBarStyle = value;
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(value);
    } else if (EqualsNoCase(name, L"hscrollbarstyle")) {
        m_sHorizontalScrollBarStyle = value;
        if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->ApplyAttributeList(value);
    } else if (EqualsNoCase(name, L"mousechild")) {
        SetMouseChildEnabled(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"autodestroy")) {
        SetAutoDestroy(detail::ParseBool(value));
    } else if (EqualsNoCase(name, L"delayeddestroy")) {
        SetDelayedDestroy(detail::ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// Returns the first control that proc accepts. Scroll bars come before items, and the container
// itself comes last unless UIFIND_ME_FIRST is set. A hidden or disabled container ends the search
// for its whole subtree when the matching flag is given.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
    if (!proc) return nullptr;
    if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // Data is a POINT only when UIFIND_HITTEST is set; for other searches it belongs to proc, and
    // pt must not be read.
    const POINT* pt = static_cast<const POINT*>(data);
    if (flags & UIFIND_HITTEST) {
        if (!pt || !PtInRectUI(m_rcItem, *pt)) return nullptr;
        // With child mouse input off, the container answers for the whole area and its items are
        // not asked.
        if (!m_bMouseChildEnabled) return CControlUI::FindControl(proc, data, flags);
    }
    if (flags & UIFIND_ME_FIRST) {
        if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
    }
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
        if (!bar) continue;
        if (CControlUI* found = bar->FindControl(proc, data, flags)) return found;
    }
    const RECT inner = InnerRect();
    auto tryItem = [&](CControlUI* item) -> CControlUI* {
        // Items are clipped to the inner area when painted, so a point outside it must not hit
        // their hidden parts. Floating items are painted over the whole container and are exempt.
        if ((flags & UIFIND_HITTEST) && !item->IsFloat() && !PtInRectUI(inner, *pt)) return nullptr;
        return item->FindControl(proc, data, flags);
    };
    if (flags & UIFIND_TOP_FIRST) {
        // Later items are painted over earlier ones, so the reverse order finds the one on top.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* found = tryItem(*it)) return found;
        }
    } else {
        for (CControlUI* item : m_items) {
            if (CControlUI* found = tryItem(item)) return found;
        }
    }
    // The container was already tested at the start, so it is not asked a second time.
    if (flags & UIFIND_ME_FIRST) return nullptr;
    return CControlUI::FindControl(proc, data, flags);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!CControlUI::DoPaint(hDC, rcPaint)) return false;
    const RECT self = m_rcPaint;
    RECT inner;
    // Floating items are still painted when the inner area lies outside the region to paint, so an
    // empty intersection skips just the others.
    const bool innerShown = IntersectRectUI(&inner, self, InnerRect());
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            item->DoPaint(hDC, self);
        } else if (innerShown) {
            item->DoPaint(hDC, inner);
        }
    }
    // Bars are painted after the items, which puts them on top and matches FindControl asking them
    // first.
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
        if (bar && bar->IsVisible()) bar->DoPaint(hDC, self);
    }
    return true;
}

// --- Layouts --------------------------------------------------------------------------------

LPCTSTR CVerticalLayoutUI::GetClass() const {
    return L"VerticalLayoutUI";
}

// Names it does not know go to the container, so a layout also answers to "Container".
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"VerticalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

// Replaces the overlapping placement of the base class with a column. The gap is scaled here
// because Flow uses it as given, while Flow scales the items' own measures through the manager.
SIZE CVerticalLayoutUI::LayoutItems(const RECT& inner) {
    return Flow(m_items, inner, Axis{true}, Scale(m_iChildPadding), m_pManager,
                [this](CControlUI* item) { SetFloatPos(item); });
}

LPCTSTR CHorizontalLayoutUI::GetClass() const {
    return L"HorizontalLayoutUI";
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
    if (EqualsNoCase(name, L"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

// The same flow as a row: widths are shared out and an item without a height fills the row. In an
// inner width of 300 without gaps or padding, an item of 100 leaves 200 for one that has no width.
SIZE CHorizontalLayoutUI::LayoutItems(const RECT& inner) {
    return Flow(m_items, inner, Axis{false}, Scale(m_iChildPadding), m_pManager,
                [this](CControlUI* item) { SetFloatPos(item); });
}

}  // namespace DuiLib
