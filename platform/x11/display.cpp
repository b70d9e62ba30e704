/*
 * Mirrors this process's top-level model windows into X windows and feeds X input, focus and
 * monitor changes back into the model. Window operations may come from any thread; they record a
 * note under m_ and wake the presenter thread through an eventfd. That thread runs Run, which
 * alternates between draining X events (HandleEvent) and carrying out the notes (ProcessNotes).
 * Notes hold handles or flags, not state: the model is read afresh when they are carried out, so
 * repeated notes merge. Start must open the connection before the thread begins, and Teardown ends
 * it on a stop request or a lost display.
 */
#include <cairo-xcb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/debug.h"
#include "platform/win/desktop.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/presenter.h"
#include "platform/win/window_table.h"
#include "platform/x11/presenter.h"
#include "platform/x11/status_item.h"

namespace x11 {
namespace {

using Lock = std::lock_guard<std::mutex>;
using win::HWND;
using win::POINT;
using win::RECT;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the presenter reads of a model window.
struct ModelWindow {
    bool exists = false;
    bool ours = false;  // a top-level window of this process
    bool visible = false;
    win::DWORD style = 0;
    win::DWORD exStyle = 0;
    RECT rect;
    std::wstring title;
    std::wstring className;
};

// Copies the fields under the table lock, so that no X request is made while it is held. A window
// that is unknown or being destroyed comes back with `exists` false. A minimised window counts as
// not visible, which makes SyncWindow unmap its X window.
ModelWindow ReadModel(HWND hwnd) {
    ModelWindow m;
    Lock g(win::detail::TableMutex());
    auto r = win::detail::FindWindowRecordLocked(hwnd);
    if (!r || r->destroying) return m;
    m.exists = true;
    m.ours = !r->foreign && !(r->style & win::WS_CHILD);
    m.style = r->style;
    m.exStyle = r->exStyle;
    m.visible = (r->style & win::WS_VISIBLE) && !(r->style & win::WS_MINIMIZE);
    m.rect = r->rect;
    m.title = r->title;
    if (r->cls) m.className = r->cls->name;
    return m;
}

// An X window standing for a model window.
struct Mirror {
    // Zero when no suitable visual was found; SyncWindow then leaves the entry alone and does not
    // try again.
    xcb_window_t window = 0;
    bool overrideRedirect = false;  // a caption-less popup: no window manager places it
    bool layered = false;
    // Decided once in CreateMirror, because the visual and depth of an X window cannot change
    // after its creation.
    bool argb = false;  // a 32-bit visual under a compositor
    bool mapped = false;
    bool topmost = false;
    // Compared with the model's rectangle to decide whether a configure request is needed, and
    // with the real position when a window manager moves the window.
    RECT placed;  // what the X window was last given
    // Where a window manager last put the window against the model's place, and whether that was
    // answered: each such move is answered once; one it insists on is left alone.
    POINT movedTo;
    bool corrected = false;
    cairo_surface_t* surface = nullptr;
    // PushPixels compares new pixels with these to find the changed part, and an exposure is
    // repainted from them without asking the model.
    win::detail::WindowPixels shown;  // what the X window shows now
};

// The foreground window of another program, as the model holds it.
struct Foreign {
    // Zero while no window of another program is followed.
    xcb_window_t client = 0;
    HWND hwnd;
};

class Presenter {
public:
    ~Presenter();
    bool Open(const char* display);
    void Run();
    void RequestStop();
    bool Flush(int timeoutMs);

    // The table's operations: queue and wake.
    void NoteWindow(HWND hwnd);
    void NoteRestack();
    void NoteForeground();
    void NoteCapture();
    void NoteDestroyed(HWND hwnd);
    bool Alive() const { return alive_.load(); }

private:
    void Wake();
    void ProcessNotes();
    bool SyncWindow(HWND hwnd);  // true when a window was mapped
    void CreateMirror(HWND hwnd, const ModelWindow& m, Mirror& mirror);
    void DestroyMirror(Mirror& mirror);
    void PushPixels(Mirror& mirror, HWND hwnd);
    void PaintPart(Mirror& mirror, int x, int y, int w, int h);
    void Shape(Mirror& mirror);
    void Restack();
    void ApplyFocus();
    void ApplyCapture();
    void HandleEvent(xcb_generic_event_t* event);
    void ReadMonitors();
    void ReconsiderForeground();
    void FollowForeign(xcb_window_t client);
    void RefreshForeign();
    void DropForeign();
    bool ReadForeign(xcb_window_t client, win::desktop::ForeignWindow* out, bool* desktopType);
    HWND Ours(xcb_window_t window);
    bool IsOurWindow(xcb_window_t window);
    xcb_visualtype_t* VisualOf(uint8_t depth, xcb_visualid_t* id);
    bool CompositorRunning();
    void InitKeys();
    win::UINT VirtualKey(xcb_keycode_t code);
    void Teardown();

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_atom_t motifHints_ = 0;
    uint8_t randrEvent_ = 0;
    bool randr15_ = false;
    uint8_t shapeEvent_ = 0;
    bool shape_ = false;
    // Written by any thread and read by the presenter thread.
    int wakeFd_ = -1;
    xcb_colormap_t argbColormap_ = 0;
    cairo_device_t* cairoDevice_ = nullptr;  // cairo's state for this connection
    std::vector<xcb_keysym_t> keysyms_;
    xcb_keycode_t minKeycode_ = 0;
    int keysymsPerCode_ = 0;

    // Guards the notes and flush counters below, up to flushDone_. Only the presenter thread
    // writes flushDone_, so that thread may read it without the lock. alive_ is atomic because
    // WithPresenter and others read it without m_.
    std::mutex m_;
    std::condition_variable flushed_;
    // Handle values in a set, so ten notes for one window before the next pass cost one
    // SyncWindow.
    std::set<win::UINT> dirty_;
    std::set<win::UINT> destroyed_;
    bool restack_ = false;
    bool foreground_ = false;
    bool capture_ = false;
    bool stop_ = false;
    uint64_t flushRequested_ = 0;
    uint64_t flushDone_ = 0;
    std::atomic<bool> alive_{false};

    // Presenter thread only.
    std::map<win::UINT, Mirror> mirrors_;
    std::map<xcb_window_t, HWND> byWindow_;
    Foreign foreign_;
    bool pointerGrabbed_ = false;
    bool keyboardGrabbed_ = false;
    // The window that last asked for or received the keyboard focus. ApplyFocus skips a repeated
    // request for it, and a focus-out event clears it so that a later request goes out again.
    HWND focused_;
};

std::mutex g_lifetime;
Presenter* g_presenter = nullptr;  // guarded by g_lifetime
std::thread g_thread;

// Runs `f` with g_lifetime held, so the presenter cannot be freed under it; without a live
// presenter the call is dropped. `f` must not take g_lifetime again, since the mutex is not
// recursive.
template <class F>
void WithPresenter(F f) {
    Lock g(g_lifetime);
    if (g_presenter && g_presenter->Alive()) f(*g_presenter);
}

void OpShown(HWND h) {
    WithPresenter([h](Presenter& p) { p.NoteWindow(h); });
}
void OpRestacked() {
    WithPresenter([](Presenter& p) { p.NoteRestack(); });
}
void OpDestroyed(HWND h) {
    WithPresenter([h](Presenter& p) { p.NoteDestroyed(h); });
}
void OpForeground(HWND) {
    WithPresenter([](Presenter& p) { p.NoteForeground(); });
}
void OpCapture(HWND) {
    WithPresenter([](Presenter& p) { p.NoteCapture(); });
}

// Filled by position, so the order must match the fields of Operations. Several operations share
// OpShown because SyncWindow compares the whole window state anyway and needs no hint about what
// changed. The last three bypass the presenter and go straight to the status item.
const win::presenter::Operations kOperations{OpShown,
                                             OpShown,
                                             OpRestacked,
                                             OpShown,
                                             OpShown,
                                             OpDestroyed,
                                             OpForeground,
                                             OpForeground,
                                             OpCapture,
                                             status_item::IconAdded,
                                             status_item::IconChanged,
                                             status_item::IconRemoved};

// ---- queueing (any thread)

void Presenter::Wake() {
    // The eventfd adds up its writes, so a wake sent before the thread reaches poll is not lost.
    // The descriptor is non-blocking: a write that would overflow the counter fails instead of
    // stalling the caller, and the counter is then non-zero, which wakes the thread just as well.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void Presenter::NoteWindow(HWND hwnd) {
    {
        Lock g(m_);
        dirty_.insert(hwnd.value);
    }
    // The note is stored before the wake; the other way round the thread could wake, find nothing
    // and sleep again with the note pending. The other Note methods keep the same order.
    Wake();
}

void Presenter::NoteRestack() {
    {
        Lock g(m_);
        restack_ = true;
    }
    Wake();
}

void Presenter::NoteForeground() {
    {
        Lock g(m_);
        foreground_ = true;
        // Restack raises the foreground window, so a change of foreground is a change of stacking
        // as well.
        restack_ = true;
    }
    Wake();
}

void Presenter::NoteCapture() {
    {
        Lock g(m_);
        capture_ = true;
    }
    Wake();
}

void Presenter::NoteDestroyed(HWND hwnd) {
    {
        Lock g(m_);
        destroyed_.insert(hwnd.value);
        // A pending update of a destroyed window is pointless. Should the same handle value be
        // noted again later, ProcessNotes still works, because it removes destroyed windows before
        // it syncs the dirty ones.
        dirty_.erase(hwnd.value);
    }
    status_item::WindowDestroyed(hwnd);
    Wake();
}

void Presenter::RequestStop() {
    {
        Lock g(m_);
        stop_ = true;
    }
    Wake();
}

// Waits until the notes queued before the call have reached the server. Each call takes a ticket:
// with tickets 3 and 4 waiting, one ProcessNotes pass that reads flushRequested_ as 4 sets
// flushDone_ to 4 and releases both. Returns false on a timeout or when the presenter has ended.
// It must not be called on the presenter thread, which would wait for itself.
bool Presenter::Flush(int timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    const uint64_t ticket = ++flushRequested_;
    g.unlock();
    Wake();
    g.lock();
    return flushed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        return flushDone_ >= ticket || !alive_.load();
    }) && alive_.load();
}

// ---- set-up

Presenter::~Presenter() {
    // Closed here and not in Teardown, because a Flush may still call Wake after the thread has
    // ended and must not write to a descriptor number that was reused.
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Creates the atom when the server does not know it yet (the 0 is only_if_exists). Returns 0 when
// there is no reply.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

// Connects, picks the screen, creates the wake descriptor and sets up the extensions; false when a
// required part is missing. EWMH atoms are required, while RandR and Shape are optional and have
// fallbacks. alive_ becomes true last, so notes and flushes are refused until everything they use
// exists.
bool Presenter::Open(const char* display) {
    c_ = xcb_connect(display, &screenNumber_);
    // xcb_connect reports failure through the connection's error state, and a connection in that
    // state must still be disconnected to free it.
    if (!c_ || xcb_connection_has_error(c_)) {
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Steps to the screen that the display string names, as returned in screenNumber_.
    for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    screen_ = it.data;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c_, &ewmh_);
    // Waits for the replies and frees `cookies`, whether it succeeds or not.
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    if (!ewmhReady_) return false;
    motifHints_ = Intern(c_, "_MOTIF_WM_HINTS");

    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_randr_id);
        ext && ext->present) {
        // The server assigns extension event numbers at run time, so HandleEvent compares against
        // this base instead of constants.
        randrEvent_ = ext->first_event;
        auto* v = xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr);
        // The monitor list request exists from RandR 1.5 on; with an older version ReadMonitors
        // treats the whole screen as one monitor.
        randr15_ = v && (v->major_version > 1 || v->minor_version >= 5);
        free(v);
        xcb_randr_select_input(c_, screen_->root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    }
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shape_id);
        ext && ext->present) {
        shape_ = true;
        shapeEvent_ = ext->first_event;
    }
    // Property changes on the root announce the active window, work area and current desktop.
    // Substructure events announce that other programs' windows were mapped or restacked, which
    // Restack must answer for topmost windows.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &rootMask);
    InitKeys();
    xcb_flush(c_);
    alive_ = true;
    return true;
}

// Loads the keyboard map into one flat table with keysymsPerCode_ entries for each keycode,
// starting at minKeycode_. Without a reply the table stays empty and VirtualKey returns 0 for all
// keys.
void Presenter::InitKeys() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* r =
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr);
    if (!r) return;
    keysymsPerCode_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
    free(r);
}

// Takes the first keysym of the keycode, the one without modifiers, and translates it. With a
// lowest keycode of 8 and 7 keysyms per code, keycode 38 is found at (38 - 8) * 7 = 210. Zero
// means that the key has no translation, and HandleEvent then drops it.
win::UINT Presenter::VirtualKey(xcb_keycode_t code) {
    if (keysymsPerCode_ <= 0 || code < minKeycode_) return 0;
    const size_t i = static_cast<size_t>(code - minKeycode_) * static_cast<size_t>(keysymsPerCode_);
    if (i >= keysyms_.size()) return 0;
    const xcb_keysym_t s = keysyms_[i];
    switch (s) {
        case 0xff1b:
            return win::VK_ESCAPE;
        case 0xff0d:
        case 0xff8d:
            return win::VK_RETURN;
        case 0xff51:
            return win::VK_LEFT;
        case 0xff52:
            return win::VK_UP;
        case 0xff53:
            return win::VK_RIGHT;
        case 0xff54:
            return win::VK_DOWN;
        case 0xff09:
            return 0x09;  // tab
        case 0xff08:
            return 0x08;  // backspace
        case 0x20:
            return 0x20;
        default:
            break;
    }
    // Virtual keys of letters are the upper-case codes whatever the shift state: 'a' (0x61)
    // becomes 0x41.
    if (s >= 'a' && s <= 'z') return s - 'a' + 'A';
    if ((s >= 'A' && s <= 'Z') || (s >= '0' && s <= '9')) return s;
    return 0;
}

// Finds a true-colour visual of the given depth, or null; `id` is left untouched when none is
// found.
xcb_visualtype_t* Presenter::VisualOf(uint8_t depth, xcb_visualid_t* id) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != depth) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            // At the root's depth only the root visual will do: CreateMirror gives such a window
            // no colormap, and one inherited from the root is valid only for the root's own
            // visual.
            if (depth == screen_->root_depth && v.data->visual_id != screen_->root_visual) continue;
            if (id) *id = v.data->visual_id;
            return v.data;
        }
    }
    return nullptr;
}

// A compositing manager announces itself by owning the _NET_WM_CM_Sn selection of its screen. No
// reply counts as no compositor.
bool Presenter::CompositorRunning() {
    auto* r = xcb_get_selection_owner_reply(
        c_, xcb_get_selection_owner(c_, ewmh_._NET_WM_CM_Sn[screenNumber_]), nullptr);
    const bool running = r && r->owner != XCB_NONE;
    free(r);
    return running;
}

// ---- the thread

void Presenter::Run() {
    // Windows the model already has appear as if just shown.
    for (auto& r : win::detail::AllWindows()) NoteWindow(r->hwnd);
    // Queued rather than carried out here: the first ProcessNotes below creates the mirrors first
    // and then stacks and focuses them.
    NoteRestack();
    NoteForeground();
    ReadMonitors();
    ReconsiderForeground();
    const int xfd = xcb_get_file_descriptor(c_);
    for (;;) {
        {
            Lock g(m_);
            // Checked at the top of each round, so notes still queued when the stop is seen are
            // not carried out.
            if (stop_) break;
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // Of a run of pointer motions only the last one matters.
            if ((e->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
                // Holds the event that ended the run of motions. It was already taken from the
                // queue, so it is handled right after the last motion: motion, motion, press
                // becomes the second motion and then the press. Handling it in this order keeps
                // the press at the right cursor position.
                xcb_generic_event_t* next;
                while ((next = xcb_poll_for_queued_event(c_)) &&
                       (next->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
                    free(e);
                    e = next;
                }
                HandleEvent(e);
                free(e);
                if (next) {
                    HandleEvent(next);
                    free(next);
                }
                continue;
            }
            HandleEvent(e);
            free(e);
        }
        if (xcb_connection_has_error(c_)) break;
        ProcessNotes();
        if (xcb_connection_has_error(c_)) break;
        xcb_flush(c_);
        // Waiting for replies in ProcessNotes can read events from the socket into XCB's own
        // queue. The descriptor then shows nothing to read and poll would sleep on them, so a
        // queued event sends the loop round again before it waits.
        if (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
            HandleEvent(e);
            free(e);
            continue;
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // No timeout: the thread sleeps until the display or a Wake has something. After an
        // interrupting signal the `revents` fields are still zero, and the loop just starts over.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            // Reading resets the eventfd's counter to zero, so many wakes cost one pass. It
            // happens before the next ProcessNotes takes the notes; a note added after the read
            // has its own wake, and none is left lying.
            uint64_t n;
            [[maybe_unused]] ssize_t got = read(wakeFd_, &n, sizeof n);
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            if (xcb_connection_has_error(c_)) break;
        }
    }
    Teardown();
}

// Ends the presenter's work on its own thread, after a stop request or after the connection broke.
// The operations are uninstalled and alive_ is cleared before the mirrors go. On a broken
// connection just the local cairo objects are released, since requests would reach nobody.
void Presenter::Teardown() {
    const bool lost = c_ && xcb_connection_has_error(c_);
    if (lost) win::OutputDebugStringW(L"x11: the display went away; going on without it\n");
    win::presenter::Install(nullptr);
    alive_ = false;
    status_item::Stop();
    if (!lost) {
        // DestroyMirror removes the entry from byWindow_ but not from mirrors_, so this iteration
        // stays valid.
        for (auto& [h, mirror] : mirrors_) DestroyMirror(mirror);
        xcb_flush(c_);
    } else {
        for (auto& [h, mirror] : mirrors_) {
            if (mirror.surface) cairo_surface_destroy(mirror.surface);
            mirror.surface = nullptr;
        }
    }
    mirrors_.clear();
    byWindow_.clear();
    DropForeign();
    // cairo keeps its state per connection and would take a later connection at the same
    // address for this one: it is finished before the connection goes.
    if (cairoDevice_) {
        cairo_device_finish(cairoDevice_);
        cairo_device_destroy(cairoDevice_);
        cairoDevice_ = nullptr;
    }
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    ewmhReady_ = false;
    xcb_disconnect(c_);
    c_ = nullptr;
    Lock g(m_);
    // Releases all waiting Flush calls. They return false because alive_ is already cleared.
    flushDone_ = flushRequested_;
    flushed_.notify_all();
}

// Takes all pending notes in one swap and works on them with m_ released, so other threads can go
// on queueing. The order matters: destroyed windows go first, then windows are created and mapped,
// and stacking, focus and grabs follow because they skip windows that are not mapped.
void Presenter::ProcessNotes() {
    std::set<win::UINT> dirty, destroyed;
    bool restack, foreground, capture;
    uint64_t ticket;
    {
        Lock g(m_);
        dirty.swap(dirty_);
        destroyed.swap(destroyed_);
        restack = restack_;
        foreground = foreground_;
        capture = capture_;
        restack_ = foreground_ = capture_ = false;
        // Read under the same lock as the notes, so a ticket covers precisely the notes taken
        // here; a later Flush gets a higher ticket and waits for the next pass.
        ticket = flushRequested_;
    }
    for (win::UINT h : destroyed) {
        auto it = mirrors_.find(h);
        if (it == mirrors_.end()) continue;
        DestroyMirror(it->second);
        mirrors_.erase(it);
    }
    // `|=` does not short-circuit, so each window is synced even after `restack` is true. A newly
    // mapped window needs its place in the stack, hence the result is added here.
    for (win::UINT h : dirty) restack |= SyncWindow(HWND(h));
    if (restack) Restack();
    if (foreground) ApplyFocus();
    // A change of foreground matters for the grab too, because the keyboard is grabbed only when
    // the capturing window has the focus or is the foreground.
    if (capture || foreground) ApplyCapture();
    if (ticket > flushDone_) {
        // A round trip: everything sent so far has been carried out by the server.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        Lock g(m_);
        flushDone_ = ticket;
        flushed_.notify_all();
    }
}

// ---- windows

HWND Presenter::Ours(xcb_window_t window) {
    auto it = byWindow_.find(window);
    return it == byWindow_.end() ? HWND() : it->second;
}

bool Presenter::IsOurWindow(xcb_window_t window) {
    return byWindow_.count(window) != 0;
}

// Brings one X window in line with the model: creates it on first showing, then applies rectangle,
// topmost state, visibility and pixels, sending requests only for what differs. The result tells
// ProcessNotes whether stacking is needed.
bool Presenter::SyncWindow(HWND hwnd) {
    const ModelWindow m = ReadModel(hwnd);
    auto it = mirrors_.find(hwnd.value);
    // Also covers a window that became a child: it loses its own X window.
    if (!m.exists || !m.ours) {
        if (it != mirrors_.end()) {
            DestroyMirror(it->second);
            mirrors_.erase(it);
        }
        return false;
    }
    if (it == mirrors_.end()) {
        if (!m.visible) return false;  // created when first shown
        it = mirrors_.emplace(hwnd.value, Mirror{}).first;
        CreateMirror(hwnd, m, it->second);
    }
    Mirror& mirror = it->second;
    if (!mirror.window) return false;
    // X refuses windows of zero width or height, so an empty rectangle becomes 1 by 1.
    const int w = std::max<int>(1, m.rect.right - m.rect.left),
              h = std::max<int>(1, m.rect.bottom - m.rect.top);
    if (!SameRect(mirror.placed, m.rect)) {
        const uint32_t values[] = {static_cast<uint32_t>(m.rect.left), static_cast<uint32_t>(m.rect.top),
                                   static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
        xcb_configure_window(
            c_, mirror.window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
        if (!mirror.overrideRedirect) {
            // The 1 marks position and size as chosen by the user, which window managers tend to
            // respect where they would otherwise place the window themselves.
            xcb_size_hints_t hints{};
            xcb_icccm_size_hints_set_position(&hints, 1, m.rect.left, m.rect.top);
            xcb_icccm_size_hints_set_size(&hints, 1, w, h);
            xcb_icccm_set_wm_normal_hints(c_, mirror.window, &hints);
        }
        if (mirror.surface) cairo_xcb_surface_set_size(mirror.surface, w, h);
        mirror.placed = m.rect;
        // A new place from the model may be put back once more if the window manager moves the
        // window away from it.
        mirror.corrected = false;
    }
    const bool topmost = (m.exStyle & win::WS_EX_TOPMOST) != 0;
    if (!mirror.overrideRedirect && topmost != mirror.topmost) {
        // A managed window's band goes through the window manager.
        xcb_ewmh_request_change_wm_state(&ewmh_, screenNumber_, mirror.window,
                                         topmost ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                         ewmh_._NET_WM_STATE_ABOVE, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    }
    // Kept for override-redirect windows as well: Restack reads it to decide whether the front one
    // is raised.
    mirror.topmost = topmost;
    bool mapped = false;
    if (m.visible && !mirror.mapped) {
        xcb_map_window(c_, mirror.window);
        mirror.mapped = mapped = true;
    } else if (!m.visible && mirror.mapped) {
        xcb_unmap_window(c_, mirror.window);
        if (!mirror.overrideRedirect) {
            // A managed window is withdrawn with a synthetic unmap (ICCCM 4.1.4).
            xcb_unmap_notify_event_t e{};
            e.response_type = XCB_UNMAP_NOTIFY;
            e.event = screen_->root;
            e.window = mirror.window;
            xcb_send_event(c_, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&e));
        }
        // The mirror itself is kept, with its pixels, and is mapped again at the next showing.
        mirror.mapped = false;
    }
    // After the map: what is drawn into an unmapped window is lost (a managed one is drawn
    // again on its first exposure).
    PushPixels(mirror, hwnd);
    return mapped;
}

// Chooses the visual, creates the window and sets its properties. The window is not mapped here:
// window managers read the properties when a window is mapped, so SyncWindow maps it afterwards.
// The kind of window is fixed by the styles at this moment.
void Presenter::CreateMirror(HWND hwnd, const ModelWindow& m, Mirror& mirror) {
    // WS_CAPTION consists of two bits, so the whole mask is compared: a popup with only the border
    // bit has no caption and still bypasses the window manager.
    mirror.overrideRedirect = (m.style & win::WS_POPUP) && (m.style & win::WS_CAPTION) != win::WS_CAPTION;
    mirror.layered = (m.exStyle & win::WS_EX_LAYERED) != 0;
    xcb_visualid_t visual = screen_->root_visual;
    uint8_t depth = screen_->root_depth;
    xcb_visualtype_t* type = VisualOf(depth, &visual);
    // Alpha has an effect only when a compositor blends the window; without one, the root visual
    // is used and Shape cuts out the transparent part.
    if (mirror.layered && CompositorRunning()) {
        xcb_visualid_t argbVisual;
        if (xcb_visualtype_t* t32 = VisualOf(32, &argbVisual)) {
            mirror.argb = true;
            type = t32;
            visual = argbVisual;
            depth = 32;
            // One colormap serves all windows with alpha. A window whose visual differs from its
            // parent's needs a colormap of that visual, or its creation fails.
            if (!argbColormap_) {
                argbColormap_ = xcb_generate_id(c_);
                xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, argbColormap_, screen_->root, visual);
            }
        }
    }
    if (!type) return;
    const int w = std::max<int>(1, m.rect.right - m.rect.left),
              h = std::max<int>(1, m.rect.bottom - m.rect.top);
    mirror.window = xcb_generate_id(c_);
    const uint32_t eventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                               XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                               XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Value order follows the bit order of the mask.
    std::vector<uint32_t> values;
    // The border pixel must be given although the border is 0 wide: a 32-bit window cannot inherit
    // the border of a root of another depth, and the server would reject it. A back pixmap of none
    // keeps the server from clearing exposed areas before they are repainted.
    uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    values = {XCB_BACK_PIXMAP_NONE, 0, mirror.overrideRedirect ? 1u : 0u, eventMask};
    if (mirror.argb) {
        mask |= XCB_CW_COLORMAP;
        values.push_back(argbColormap_);
    }
    xcb_create_window(c_, depth, mirror.window, screen_->root, static_cast<int16_t>(m.rect.left),
                      static_cast<int16_t>(m.rect.top), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values.data());
    mirror.placed = m.rect;
    // Lets events find the model window. An X window missing from this map is treated as another
    // program's.
    byWindow_[mirror.window] = hwnd;

    const std::string title = win::WideToUtf8Strict(m.title);
    xcb_ewmh_set_wm_name(&ewmh_, mirror.window, static_cast<uint32_t>(title.size()), title.c_str());
    xcb_icccm_set_wm_name(c_, mirror.window, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()),
                          title.c_str());
    const std::string cls = win::WideToUtf8Strict(m.className);
    // WM_CLASS holds two zero-terminated strings, instance and class, here the same. The class
    // "Tip" gives "Tip", zero, "Tip", zero, and size() counts all 8 bytes, embedded zeros
    // included.
    std::string classHint = cls + '\0' + cls + '\0';
    xcb_icccm_set_wm_class(c_, mirror.window, static_cast<uint32_t>(classHint.size()), classHint.c_str());
    xcb_ewmh_set_wm_pid(&ewmh_, mirror.window, static_cast<uint32_t>(getpid()));
    const bool tool = (m.exStyle & win::WS_EX_TOOLWINDOW) != 0;
    xcb_atom_t type0 =
        mirror.overrideRedirect
            ? (tool ? ewmh_._NET_WM_WINDOW_TYPE_POPUP_MENU : ewmh_._NET_WM_WINDOW_TYPE_NOTIFICATION)
            : (tool ? ewmh_._NET_WM_WINDOW_TYPE_UTILITY : ewmh_._NET_WM_WINDOW_TYPE_NORMAL);
    xcb_ewmh_set_wm_window_type(&ewmh_, mirror.window, 1, &type0);
    // These properties speak to a window manager, which does not handle override-redirect windows.
    if (!mirror.overrideRedirect) {
        std::vector<xcb_atom_t> states;
        if (tool) {
            states.push_back(ewmh_._NET_WM_STATE_SKIP_TASKBAR);
            states.push_back(ewmh_._NET_WM_STATE_SKIP_PAGER);
        }
        if (m.exStyle & win::WS_EX_TOPMOST) states.push_back(ewmh_._NET_WM_STATE_ABOVE);
        // The state is already in the property written below, so SyncWindow must not ask the
        // window manager for it a second time.
        mirror.topmost = (m.exStyle & win::WS_EX_TOPMOST) != 0;
        // Writing the property directly is right only before the first map; for a mapped window
        // EWMH wants a request to the window manager, as SyncWindow sends.
        if (!states.empty())
            xcb_ewmh_set_wm_state(&ewmh_, mirror.window, static_cast<uint32_t>(states.size()), states.data());
        // The model's windows draw their own frame, if any.
        const uint32_t motif[5] = {2 /* decorations */, 0, 0, 0, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, mirror.window, motifHints_, motifHints_, 32, 5, motif);
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, m.rect.left, m.rect.top);
        xcb_icccm_size_hints_set_size(&hints, 1, w, h);
        xcb_icccm_set_wm_normal_hints(c_, mirror.window, &hints);
        xcb_icccm_wm_hints_t wmHints{};
        // Tells the window manager that it may give this window the keyboard focus.
        xcb_icccm_wm_hints_set_input(&wmHints, 1);
        xcb_icccm_wm_hints_set_normal(&wmHints);
        xcb_icccm_set_wm_hints(c_, mirror.window, &wmHints);
    }
    mirror.surface = cairo_xcb_surface_create(c_, mirror.window, type, w, h);
    // Holds a reference of its own, so that Teardown can still finish the device after the last
    // surface is gone.
    if (!cairoDevice_) cairoDevice_ = cairo_device_reference(cairo_surface_get_device(mirror.surface));
}

// Releases the surface while its X window still exists, then the window. Clearing byWindow_ makes
// events still under way for this id resolve to no model window. The caller removes the entry from
// mirrors_.
void Presenter::DestroyMirror(Mirror& mirror) {
    if (mirror.surface) cairo_surface_destroy(mirror.surface);
    mirror.surface = nullptr;
    if (mirror.window) {
        byWindow_.erase(mirror.window);
        if (c_ && !xcb_connection_has_error(c_)) xcb_destroy_window(c_, mirror.window);
    }
    mirror.window = 0;
}

// Fetches the window's pixels and sends the smallest rectangle that holds all changes. With the
// size unchanged and only the pixels (10,5) and (30,20) different, the bounds become x 10 to 31
// and y 5 to 21, a part of 21 by 16. A new size sends everything, and a window never drawn sends
// nothing.
void Presenter::PushPixels(Mirror& mirror, HWND hwnd) {
    win::detail::WindowPixels now;
    if (!win::detail::GetWindowPixels(hwnd, &now) || now.width <= 0 || now.height <= 0) return;
    const auto& old = mirror.shown;
    int x0 = 0, y0 = 0, x1 = now.width, y1 = now.height;
    if (old.width == now.width && old.height == now.height) {
        // Only the changed part goes to the server.
        x0 = now.width;
        // Starts from inverted bounds, so the first differing row sets them; if no row differs, x1
        // stays 0 and the method returns.
        y0 = now.height;
        x1 = y1 = 0;
        for (int y = 0; y < now.height; ++y) {
            const uint32_t* a = old.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(now.width);
            const uint32_t* b = now.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(now.width);
            if (std::memcmp(a, b, static_cast<size_t>(now.width) * 4) == 0) continue;
            // The row is known to differ somewhere, so both scans below stop inside it.
            int l = 0, r = now.width - 1;
            while (a[l] == b[l]) ++l;
            while (a[r] == b[r]) --r;
            x0 = std::min(x0, l);
            x1 = std::max(x1, r + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        if (x1 <= x0) return;
    }
    // Stored even while the window is unmapped, so a later exposure has something to paint. `old`
    // refers to this same object and must not be used as the old picture from here on.
    mirror.shown = std::move(now);
    // The outline may change with any pixel, so it is set again from the whole picture, not just
    // from the changed part.
    if (mirror.layered) Shape(mirror);
    if (mirror.mapped) PaintPart(mirror, x0, y0, x1 - x0, y1 - y0);
}

// Draws a rectangle of the stored pixels into the X window, for changes and for exposures alike.
void Presenter::PaintPart(Mirror& mirror, int x, int y, int w, int h) {
    const auto& px = mirror.shown;
    if (!mirror.surface || px.width <= 0 || w <= 0 || h <= 0) return;
    x = std::max(0, x);
    y = std::max(0, y);
    // An exposure can reach beyond the last picture when the X window has grown since: with a
    // picture 100 wide, x = 90 and w = 30 leave 10 columns.
    w = std::min(w, px.width - x);
    h = std::min(h, px.height - y);
    if (w <= 0 || h <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(image);
    // Cairo may pad its rows, so output rows advance by the stride, while the stored pixels are
    // packed by width.
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < h; ++row) {
        auto* out =
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * static_cast<size_t>(stride));
        const uint32_t* in =
            px.argb.data() + static_cast<size_t>(y + row) * static_cast<size_t>(px.width) + x;
        for (int col = 0; col < w; ++col) {
            uint32_t p = in[col];
            if (!mirror.argb) {
                // No alpha on the screen: the shape cuts the margin, the rest shows its own colour.
                const uint32_t a = p >> 24;
                // The stored colours are premultiplied, so partly transparent ones are scaled back
                // up: alpha 128 with a channel of 64 gives (64 * 255 + 64) / 128 = 128. The limit
                // of 255 catches a channel larger than its alpha. Alpha 0 is excluded because it
                // would divide by zero.
                if (a != 0 && a != 255) {
                    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                    p = (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
                }
                p |= 0xFF000000u;
            }
            out[col] = p;
        }
    }
    // Cairo must be told that the image's memory was written directly, or it may use an older
    // copy.
    cairo_surface_mark_dirty(image);
    cairo_t* cr = cairo_create(mirror.surface);
    // Replaces the target pixels including alpha. The default operator would blend a translucent
    // pixel over what was there before, and it would grow denser with each repaint.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The offset puts the image's first pixel at (x, y), matching the rectangle filled next.
    cairo_set_source_surface(cr, image, x, y);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_flush(mirror.surface);
}

// Without a compositor the transparent margin is cut away (pixels under half opacity, so a
// soft shadow is not drawn as a dark band); with one only the input shape is set, so clicks on
// fully transparent pixels reach what lies below.
void Presenter::Shape(Mirror& mirror) {
    // Without the extension the window stays rectangular.
    if (!shape_) return;
    const auto& px = mirror.shown;
    const uint32_t threshold = mirror.argb ? 1 : 128;
    // One rectangle, a single row high, for each run of pixels that reach the threshold. A row
    // with alphas 0, 40, 200, 255, 0 gives a run at x 2 of length 2 with threshold 128, and a run
    // at x 1 of length 3 with threshold 1.
    std::vector<xcb_rectangle_t> rects;
    for (int y = 0; y < px.height; ++y) {
        const uint32_t* row = px.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(px.width);
        for (int x = 0; x < px.width;) {
            while (x < px.width && (row[x] >> 24) < threshold) ++x;
            const int start = x;
            while (x < px.width && (row[x] >> 24) >= threshold) ++x;
            if (x > start) {
                rects.push_back(xcb_rectangle_t{static_cast<int16_t>(start), static_cast<int16_t>(y),
                                                static_cast<uint16_t>(x - start), 1});
            }
        }
    }
    const xcb_shape_kind_t kind = mirror.argb ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING;
    // The rows are scanned top to bottom and left to right, which is what the YX_SORTED promise
    // requires. With no rectangles the shape is empty: nothing is shown without alpha support, and
    // no clicks are taken with it.
    xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_SORTED, mirror.window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
}

// Our windows in the model's order: each below the one in front of it, the front one raised
// when it is topmost or the foreground window.
void Presenter::Restack() {
    std::vector<HWND> z;
    HWND foreground;
    {
        // The order is copied so that the table lock is not held during the X requests.
        Lock g(win::detail::TableMutex());
        z = win::detail::Desktop().zorder;
        foreground = win::detail::Desktop().foreground;
    }
    xcb_window_t above = 0;
    for (HWND h : z) {
        auto it = mirrors_.find(h.value);
        // Managed windows are left out: a window manager may have put them into frames, and X
        // rejects a stacking request relative to a window that is not a sibling.
        if (it == mirrors_.end() || !it->second.mapped || !it->second.overrideRedirect) continue;
        Mirror& mirror = it->second;
        // For an order A, B, C, B goes below A and C below B. A itself is raised only if topmost
        // or foreground; otherwise it stays where it is, so that a background window does not jump
        // over other programs.
        if (!above) {
            if (mirror.topmost || h == foreground) {
                const uint32_t mode = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(c_, mirror.window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
            }
        } else {
            const uint32_t values[] = {above, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c_, mirror.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
        }
        above = mirror.window;
    }
    // A managed foreground window was skipped above and is raised on its own; with a window
    // manager running, this request is passed to it to decide.
    if (foreground) {
        auto it = mirrors_.find(foreground.value);
        if (it != mirrors_.end() && it->second.mapped && !it->second.overrideRedirect) {
            const uint32_t mode = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c_, it->second.window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
    }
}

// Gives the keyboard to the model's focus window, or to its foreground window when there is no
// focus. Windows without a mapped mirror, such as another program's, are left alone; X also
// refuses the focus for a window that is not viewable.
void Presenter::ApplyFocus() {
    HWND want;
    {
        Lock g(win::detail::TableMutex());
        want =
            win::detail::Desktop().focus ? win::detail::Desktop().focus : win::detail::Desktop().foreground;
    }
    auto it = mirrors_.find(want.value);
    if (it == mirrors_.end() || !it->second.mapped) return;
    if (want == focused_) return;
    // Remembered at the request, before any focus event confirms it, so that further notes do not
    // repeat it.
    focused_ = want;
    // A window manager does not look after override-redirect windows, so they get the focus
    // directly; for a managed window the manager is asked to activate it.
    if (it->second.overrideRedirect) {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, it->second.window, XCB_CURRENT_TIME);
    } else {
        xcb_ewmh_request_change_active_window(&ewmh_, screenNumber_, it->second.window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, XCB_CURRENT_TIME, 0);
    }
}

// The model's capture is a pointer grab; a capture of the focus window (a menu) takes the
// keyboard as well.
void Presenter::ApplyCapture() {
    HWND capture, focus, foreground;
    {
        Lock g(win::detail::TableMutex());
        capture = win::detail::Desktop().capture;
        focus = win::detail::Desktop().focus;
        foreground = win::detail::Desktop().foreground;
    }
    // No capture, or one by a window without a mapped mirror, ends in the release at the bottom.
    auto it = mirrors_.find(capture.value);
    const bool grab = it != mirrors_.end() && it->second.mapped;
    if (grab) {
        // Grabbing again while this client already holds the pointer is allowed and moves the grab
        // to the new window. With owner_events set to 1, events over our other windows are still
        // reported to those windows.
        auto* r = xcb_grab_pointer_reply(
            c_,
            xcb_grab_pointer(c_, 1, it->second.window,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                 XCB_EVENT_MASK_LEAVE_WINDOW,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        // The server can refuse, for instance while another client holds a grab; the flag then
        // stays false and nothing is released later.
        pointerGrabbed_ = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        free(r);
        const bool keys = capture == focus || capture == foreground;
        if (keys && !keyboardGrabbed_) {
            auto* k = xcb_grab_keyboard_reply(c_,
                                              xcb_grab_keyboard(c_, 1, it->second.window, XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                              nullptr);
            keyboardGrabbed_ = k && k->status == XCB_GRAB_STATUS_SUCCESS;
            free(k);
        }
        return;
    }
    if (pointerGrabbed_) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    if (keyboardGrabbed_) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    pointerGrabbed_ = keyboardGrabbed_ = false;
}

// ---- events from the display

void Presenter::HandleEvent(xcb_generic_event_t* event) {
    // The top bit marks events sent by another client, such as a window manager's ConfigureNotify;
    // without it they are handled like the server's own.
    const uint8_t type = event->response_type & 0x7F;
    using win::desktop::Button;
    switch (type) {
        case 0:
            return;  // an error of a request whose window went meanwhile
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            // Root coordinates are passed on because the mirrors stand at the model's screen
            // rectangles.
            win::desktop::MoveCursor(e->root_x, e->root_y);
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            const bool down = type == XCB_BUTTON_PRESS;
            // The cursor moves first, so the button acts at the place of this event.
            win::desktop::MoveCursor(e->root_x, e->root_y);
            switch (e->detail) {
                case 1:
                    down ? win::desktop::ButtonDown(Button::Left) : win::desktop::ButtonUp(Button::Left);
                    break;
                case 2:
                    down ? win::desktop::ButtonDown(Button::Middle) : win::desktop::ButtonUp(Button::Middle);
                    break;
                case 3:
                    down ? win::desktop::ButtonDown(Button::Right) : win::desktop::ButtonUp(Button::Right);
                    break;
                // X reports a wheel notch as a press and a release of button 4 or 5; counting only
                // the press turns one notch into one WHEEL_DELTA.
                case 4:
                    if (down) win::desktop::Wheel(win::WHEEL_DELTA);
                    break;
                case 5:
                    if (down) win::desktop::Wheel(-win::WHEEL_DELTA);
                    break;
                default:
                    break;
            }
            return;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (win::UINT vk = VirtualKey(e->detail)) {
                type == XCB_KEY_PRESS ? win::desktop::KeyDown(vk) : win::desktop::KeyUp(vk);
            }
            return;
        }
        // After the pointer leaves for another program's window no motion events follow, unless
        // the pointer is grabbed, so the leave event brings the model its last known position
        // outside.
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            win::desktop::MoveCursor(e->root_x, e->root_y);
            return;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            auto* e = reinterpret_cast<xcb_focus_in_event_t*>(event);
            // Keyboard grabs, including those of ApplyCapture, produce focus events although the
            // focus itself has not moved.
            if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) return;
            // In these cases the focus concerns the pointer's window or stays within the window's
            // own children, so nothing changes for the model.
            if (e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_INFERIOR) return;
            // Without this, ApplyFocus would take the window for still focused and skip the next
            // request.
            if (type == XCB_FOCUS_OUT && Ours(e->event) == focused_) focused_ = HWND();
            ReconsiderForeground();
            return;
        }
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            HWND h = Ours(e->window);
            auto it = mirrors_.find(h.value);
            if (it != mirrors_.end()) PaintPart(it->second, e->x, e->y, e->width, e->height);
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (HWND h = Ours(e->window)) {
                auto it = mirrors_.find(h.value);
                if (it == mirrors_.end() || it->second.overrideRedirect) return;
                // A window manager moved a managed window: put the model's place back, once
                // for each place the model gave.
                Mirror& mirror = it->second;
                // The position in the event can be relative to the window manager's frame, so the
                // server is asked for the place on the root.
                auto* t = xcb_translate_coordinates_reply(
                    c_, xcb_translate_coordinates(c_, mirror.window, screen_->root, 0, 0), nullptr);
                if (!t) return;
                const int x = t->dst_x, y = t->dst_y;
                free(t);
                // Suppose the model placed the window at (100,100) and the manager moves it to
                // (100,124): it is sent back once. If it turns up at (100,124) again it is left
                // there, which prevents an endless exchange; a move to a different place is
                // answered again.
                if ((x != mirror.placed.left || y != mirror.placed.top) &&
                    !(mirror.corrected && mirror.movedTo.x == x && mirror.movedTo.y == y)) {
                    mirror.corrected = true;
                    mirror.movedTo = POINT{x, y};
                    const uint32_t values[] = {static_cast<uint32_t>(mirror.placed.left),
                                               static_cast<uint32_t>(mirror.placed.top)};
                    xcb_configure_window(c_, mirror.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                         values);
                }
                return;
            }
            if (foreign_.client && e->window == foreign_.client) {
                RefreshForeign();
                return;
            }
            if (e->event == screen_->root) {
                // Another window was restacked: the topmost band goes back above it.
                bool anyTopmost = false;
                for (auto& [h, mirror] : mirrors_) anyTopmost |= mirror.mapped && mirror.topmost;
                // Our own windows are excluded, since Restack configures them and would otherwise
                // set itself off again.
                if (anyTopmost && !IsOurWindow(e->window)) Restack();
            }
            return;
        }
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (e->event == screen_->root && !IsOurWindow(e->window)) {
                bool anyTopmost = false;
                for (auto& [h, mirror] : mirrors_) anyTopmost |= mirror.mapped && mirror.topmost;
                // A newly mapped window may have landed above our topmost ones, so they are raised
                // again.
                if (anyTopmost) Restack();
            }
            return;
        }
        case XCB_DESTROY_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // The destroy and unmap events have the same layout up to the window field, so one
            // cast serves both. A mere unmap is ignored: the active-window property tells when the
            // foreground changes.
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (foreign_.client && e->window == foreign_.client && type == XCB_DESTROY_NOTIFY) DropForeign();
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == screen_->root) {
                if (e->atom == ewmh_._NET_ACTIVE_WINDOW) ReconsiderForeground();
                // The work area is kept per desktop, so a switch of desktop can change it too.
                if (e->atom == ewmh_._NET_WORKAREA || e->atom == ewmh_._NET_CURRENT_DESKTOP) ReadMonitors();
            } else if (foreign_.client && e->window == foreign_.client &&
                       (e->atom == ewmh_._NET_WM_STATE || e->atom == ewmh_._NET_FRAME_EXTENTS)) {
                RefreshForeign();
            }
            return;
        }
        default:
            break;
    }
    // These numbers depend on the server and cannot be case labels.
    if (randrEvent_ &&
        (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent_ + XCB_RANDR_NOTIFY)) {
        ReadMonitors();
    }
}

// ---- monitors

void Presenter::ReadMonitors() {
    // Collected in full and compared with the model's list at the end; the primary monitor goes
    // first.
    std::vector<win::desktop::Monitor> monitors;
    if (randr15_) {
        auto* r = xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, screen_->root, 1), nullptr);
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                win::desktop::Monitor mon;
                mon.rect = RECT{m->x, m->y, m->x + m->width, m->y + m->height};
                mon.work = mon.rect;
                if (m->primary) {
                    monitors.insert(monitors.begin(), mon);
                } else {
                    monitors.push_back(mon);
                }
            }
            free(r);
        }
    }
    // Without the monitor list the whole root window serves as the only monitor.
    if (monitors.empty()) {
        win::desktop::Monitor mon;
        mon.rect = RECT{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
        mon.work = mon.rect;
        monitors.push_back(mon);
    }
    // The window manager's work area (of the current desktop), cut to each monitor.
    uint32_t desktop = 0;
    xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_), &desktop,
                                       nullptr);
    xcb_ewmh_get_workarea_reply_t areas;
    if (xcb_ewmh_get_workarea_reply(&ewmh_, xcb_ewmh_get_workarea(&ewmh_, screenNumber_), &areas, nullptr)) {
        if (areas.workarea_len > 0) {
            // The property holds one rectangle per desktop; if it has fewer than the current
            // desktop's number requires, the first one is used.
            const xcb_ewmh_geometry_t& a = areas.workarea[desktop < areas.workarea_len ? desktop : 0];
            const RECT work{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.x + a.width),
                            static_cast<int>(a.y + a.height)};
            for (auto& mon : monitors) {
                // With two 1920 by 1080 monitors side by side and a work area from (0,30) to
                // (3840,1080), the second monitor gets (1920,30) to (3840,1080). A monitor that
                // the work area does not touch keeps its full rectangle.
                RECT cut{std::max(mon.rect.left, work.left), std::max(mon.rect.top, work.top),
                         std::min(mon.rect.right, work.right), std::min(mon.rect.bottom, work.bottom)};
                if (cut.right > cut.left && cut.bottom > cut.top) mon.work = cut;
            }
        }
        xcb_ewmh_get_workarea_reply_wipe(&areas);
    }
    const auto now = win::desktop::Monitors();
    bool same = now.size() == monitors.size();
    for (size_t i = 0; same && i < now.size(); ++i) {
        same = SameRect(now[i].rect, monitors[i].rect) && SameRect(now[i].work, monitors[i].work);
    }
    // Called only on a real difference, because one change on the display can bring several
    // events.
    if (!same) win::desktop::SetMonitors(monitors);
}

// ---- the foreground window of other programs

void Presenter::ReconsiderForeground() {
    // Asks for the present focus instead of trusting the event that led here, which may be
    // outdated by now.
    auto* f = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t focus = f ? f->focus : XCB_NONE;
    free(f);
    if (HWND h = Ours(focus)) {
        // Our own window has the keyboard: the model's foreground is its own business unless it
        // is not one of ours (the user came back to us).
        const HWND fg = win::GetForegroundWindow();
        if (!mirrors_.count(fg.value)) {
            // Set before the model changes, so the foreground note that follows does not request a
            // focus the window already has.
            focused_ = h;
            win::SetForegroundWindow(h);
        }
        return;
    }
    // Stays at none when the property cannot be read, which counts as no active program.
    xcb_window_t active = XCB_NONE;
    xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screenNumber_), &active,
                                     nullptr);
    if (active != XCB_NONE && !IsOurWindow(active)) {
        FollowForeign(active);
        return;
    }
    // Nothing of another program is active: the desktop is.
    DropForeign();
    HWND shell = win::GetShellWindow();
    if (win::GetForegroundWindow() != shell) win::SetForegroundWindow(shell);
}

// Reads another program's window into the model's terms. All requests go out before the first
// reply is awaited, so the answers share one round trip. False when geometry or position is
// missing, as for a window that has just gone; the other properties are optional.
bool Presenter::ReadForeign(xcb_window_t client, win::desktop::ForeignWindow* out, bool* desktopType) {
    auto geometry = xcb_get_geometry(c_, client);
    auto origin = xcb_translate_coordinates(c_, client, screen_->root, 0, 0);
    auto pid = xcb_ewmh_get_wm_pid(&ewmh_, client);
    auto state = xcb_ewmh_get_wm_state(&ewmh_, client);
    auto type = xcb_ewmh_get_wm_window_type(&ewmh_, client);
    auto extents = xcb_ewmh_get_frame_extents(&ewmh_, client);
    auto cls = xcb_icccm_get_wm_class(c_, client);
    auto* g = xcb_get_geometry_reply(c_, geometry, nullptr);
    auto* o = xcb_translate_coordinates_reply(c_, origin, nullptr);
    uint32_t processId = 0;
    xcb_ewmh_get_wm_pid_reply(&ewmh_, pid, &processId, nullptr);
    bool fullscreen = false, maxH = false, maxV = false, above = false;
    xcb_ewmh_get_atoms_reply_t atoms;
    if (xcb_ewmh_get_wm_state_reply(&ewmh_, state, &atoms, nullptr)) {
        for (uint32_t i = 0; i < atoms.atoms_len; ++i) {
            fullscreen |= atoms.atoms[i] == ewmh_._NET_WM_STATE_FULLSCREEN;
            maxH |= atoms.atoms[i] == ewmh_._NET_WM_STATE_MAXIMIZED_HORZ;
            maxV |= atoms.atoms[i] == ewmh_._NET_WM_STATE_MAXIMIZED_VERT;
            above |= atoms.atoms[i] == ewmh_._NET_WM_STATE_ABOVE;
        }
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    *desktopType = false;
    if (xcb_ewmh_get_wm_window_type_reply(&ewmh_, type, &atoms, nullptr)) {
        for (uint32_t i = 0; i < atoms.atoms_len; ++i)
            *desktopType |= atoms.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP;
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    // Zeroed, so a window without frame extents gets just its client rectangle.
    xcb_ewmh_get_extents_reply_t frame{};
    const bool framed = xcb_ewmh_get_frame_extents_reply(&ewmh_, extents, &frame, nullptr) != 0;
    xcb_icccm_get_wm_class_reply_t classReply;
    std::string className;
    if (xcb_icccm_get_wm_class_reply(c_, cls, &classReply, nullptr)) {
        // The reply owns the string, so it is copied before the wipe.
        if (classReply.class_name) className = classReply.class_name;
        xcb_icccm_get_wm_class_reply_wipe(&classReply);
    }
    const bool ok = g && o;
    if (ok) {
        out->processId = processId;
        out->className = win::Utf8ToWideStrict(className);
        const int x = o->dst_x, y = o->dst_y;
        // The frame is added around the client area: a client at (105,130) of 800 by 600 with
        // extents left 5, right 5, top 30 and bottom 5 becomes (100,100) to (910,735).
        out->rect = RECT{x - static_cast<int>(frame.left), y - static_cast<int>(frame.top),
                         x + g->width + static_cast<int>(frame.right),
                         y + g->height + static_cast<int>(frame.bottom)};
        // A top extent stands for a title bar. A window with one that is not full-screen is given
        // the overlapped style; all others count as popups.
        const bool decorated = framed && frame.top > 0;
        out->style = win::WS_VISIBLE;
        if (!fullscreen && decorated) {
            out->style |= win::WS_OVERLAPPEDWINDOW;
        } else {
            out->style |= win::WS_POPUP;
        }
        // Maximised in one direction only does not count as maximised.
        if (maxH && maxV && !fullscreen) out->style |= win::WS_MAXIMIZE;
        out->exStyle = above ? win::WS_EX_TOPMOST : 0;
    }
    free(g);
    free(o);
    return ok;
}

// Makes another program's active window the model's foreground. One already followed is refreshed;
// a desktop window counts as the shell; anything else replaces the followed window.
void Presenter::FollowForeign(xcb_window_t client) {
    if (foreign_.client == client && win::IsWindow(foreign_.hwnd)) {
        RefreshForeign();
        if (win::GetForegroundWindow() != foreign_.hwnd) win::SetForegroundWindow(foreign_.hwnd);
        return;
    }
    // Followed before it is read, so no change between the two is missed.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, client, XCB_CW_EVENT_MASK, &mask);
    win::desktop::ForeignWindow w;
    bool desktopType = false;
    // The window went away in the meantime; the one followed before stays in place.
    if (!ReadForeign(client, &w, &desktopType)) return;
    if (desktopType) {
        // If it is the followed window, DropForeign ends the event selection itself.
        if (client != foreign_.client) {
            const uint32_t none = 0;
            xcb_change_window_attributes(c_, client, XCB_CW_EVENT_MASK, &none);
        }
        DropForeign();
        HWND shell = win::GetShellWindow();
        if (win::GetForegroundWindow() != shell) win::SetForegroundWindow(shell);
        return;
    }
    const Foreign old = foreign_;
    foreign_.client = client;
    // The new window is added and made foreground before the old one is removed, so the model's
    // foreground passes directly from one to the other.
    foreign_.hwnd = win::desktop::AddForeignWindow(w);
    win::SetForegroundWindow(foreign_.hwnd);
    if (old.client) {
        const uint32_t none = 0;
        xcb_change_window_attributes(c_, old.client, XCB_CW_EVENT_MASK, &none);
        win::desktop::RemoveForeignWindow(old.hwnd);
    }
}

// Reads the followed window again after a change. The styles are written straight into the record,
// and the rectangle goes through SetWindowPos, called after the table lock is released because
// that lock is not recursive.
void Presenter::RefreshForeign() {
    if (!foreign_.client) return;
    win::desktop::ForeignWindow w;
    bool desktopType = false;
    if (!ReadForeign(foreign_.client, &w, &desktopType)) return;
    {
        Lock g(win::detail::TableMutex());
        auto r = win::detail::FindWindowRecordLocked(foreign_.hwnd);
        if (!r) return;
        r->style = w.style;
        r->exStyle = w.exStyle;
    }
    // The model raises the location change itself when the rectangle differs.
    win::SetWindowPos(foreign_.hwnd, HWND(), w.rect.left, w.rect.top, w.rect.right - w.rect.left,
                      w.rect.bottom - w.rect.top, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Ends the event selection on the followed window and removes it from the model. On a broken
// connection only the model's part is done. Without a followed window it does nothing.
void Presenter::DropForeign() {
    if (!foreign_.client) return;
    if (c_ && !xcb_connection_has_error(c_)) {
        const uint32_t none = 0;
        xcb_change_window_attributes(c_, foreign_.client, XCB_CW_EVENT_MASK, &none);
    }
    win::desktop::RemoveForeignWindow(foreign_.hwnd);
    foreign_ = Foreign{};
}

}  // namespace

// False when a presenter is already running or the display cannot be opened. One that ended by
// itself is joined and freed first, so starting again after a lost display works.
bool Start(const char* display) {
    Lock g(g_lifetime);
    if (g_presenter) {
        if (g_presenter->Alive()) return false;
        // The last one ended by itself (its display went away).
        if (g_thread.joinable()) g_thread.join();
        delete g_presenter;
        g_presenter = nullptr;
    }
    auto* p = new Presenter;
    if (!p->Open(display)) {
        delete p;
        return false;
    }
    g_presenter = p;
    status_item::Start();
    // Installed before Run lists the existing windows: a window created in between may be noted
    // twice, which is harmless, but is not missed.
    win::presenter::Install(&kOperations);
    g_thread = std::thread([p] { p->Run(); });
    return true;
}

void Stop() {
    Presenter* p;
    {
        Lock g(g_lifetime);
        p = g_presenter;
        // From here on the operations find no presenter and are dropped. The join follows outside
        // g_lifetime, because an operation called on the presenter thread takes that lock too and
        // would otherwise never let the thread end.
        g_presenter = nullptr;
    }
    if (!p) return;
    p->RequestStop();
    if (g_thread.joinable()) g_thread.join();
    delete p;
}

// False as well after the display went away, although the ended presenter still waits to be freed
// by Start or Stop.
bool Running() {
    Lock g(g_lifetime);
    return g_presenter && g_presenter->Alive();
}

bool Flush(int timeoutMs) {
    Presenter* p;
    {
        Lock g(g_lifetime);
        // g_lifetime is held only to fetch the pointer; holding it during the wait would block
        // window operations on all threads.
        p = g_presenter;
        if (!p || !p->Alive()) return false;
    }
    // Stop() waits for the thread before freeing it; Flush and Stop do not race in the programs.
    return p->Flush(timeoutMs);
}

// Only the exact value "1" turns the display off; an unset or empty DISPLAY also means no
// presenter.
bool StartIfDisplay() {
    const char* headless = std::getenv("VESK_HEADLESS");
    if (headless && std::string(headless) == "1") return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    return Start(display);
}

}  // namespace x11
