/*
 * Publishes the desktop model's notification icons on the session bus from one dedicated thread
 * that runs a GLib main loop. The public functions queue closures on that thread's context, and
 * the item list and the connection are touched only there, so they need no lock. Tip and pixels
 * are copied from the model into an item, served through property reads, and announced again by
 * signals when they change. Clicks travel the other way, from a bus method call to a mouse message
 * for the icon's window. Work queued before Start is dropped, but the thread begins by listing the
 * model's icons, so earlier ones still appear.
 */
#include "platform/x11/status_item.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/codepage.h"
#include "platform/win/debug.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"

namespace x11::status_item {
namespace {

using Lock = std::lock_guard<std::mutex>;
using win::HWND;
using win::UINT;

// Serves as both the bus name and the interface name in the registration call.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before CallMethod sees them, so the "(ii)"
// unpacking there needs no type check. The values GetProperty builds must match the types given
// here.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewTitle"/>
  </interface>
</node>)xml";

// What one icon shows, copied from the model. Its address is the user data of the registered bus
// object, so it is allocated on its own and must stay in place until that object is unregistered.
struct Item {
    HWND hwnd;
    UINT id = 0;
    int serial = 0;
    std::string busName;  // owned for the first item; the others register by their path
    std::string path;
    guint registration = 0;
    guint nameOwner = 0;
    std::string tip;
    int width = 0, height = 0;
    std::vector<uint8_t> argb;  // straight (not premultiplied) ARGB, network byte order
};

// The mutex covers context, loop and thread. A non-null context also means "running": Start, Stop
// and OnBusThread all decide by it.
struct State {
    std::mutex m;
    GMainContext* context = nullptr;  // the bus thread's, while it runs
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Bus thread only.
    GDBusConnection* bus = nullptr;
    // The registered objects use its first interface, so it is released only after the items are
    // freed.
    GDBusNodeInfo* node = nullptr;
    guint watch = 0;
    bool watcherPresent = false;
    // Keeps the debug line about the absent watcher to one per run.
    bool toldNoWatcher = false;
    // Counts up and is not reused after a removal, so two items of one run cannot share an object
    // path.
    int nextSerial = 1;
    std::vector<Item*> items;
};

// Allocated once and not destroyed, so no destructor meets a still joinable thread at process
// exit.
State& S() {
    static State* s = new State;
    return *s;
}

// The key is the pair: one window may own several icons with different ids.
Item* Find(HWND h, UINT id) {
    for (Item* i : S().items) {
        if (i->hwnd == h && i->id == id) return i;
    }
    return nullptr;
}

// Queues `f` for the bus thread; dropped when it does not run.
template <class F>
void OnBusThread(F f) {
    // Held across the queueing as well, so Stop cannot release the context between the check and
    // its use. A call made on the bus thread itself would run `f` in place under this mutex, so
    // `f` must not take it.
    Lock g(S().m);
    if (!S().context) return;
    // The closure outlives this call, so it moves to the heap. The destroy callback deletes it
    // once its source is gone, whether or not it ran.
    auto* call = new F(std::move(f));
    g_main_context_invoke_full(
        S().context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<F*>(data))();
            return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<F*>(data); });
}

// The model's icon, read on the bus thread.
void ReadIcon(Item& item) {
    // An icon the model no longer lists leaves the item as it was, and an icon without readable
    // pixels keeps the previous image while the tip is still updated.
    for (const auto& icon : win::desktop::TrayIcons()) {
        if (icon.hwnd != item.hwnd || icon.id != item.id) continue;
        item.tip = win::WideToUtf8Strict(icon.tip);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (icon.icon && win::ReadIconPixels(icon.icon, &w, &h, &px)) {
            item.width = w;
            item.height = h;
            item.argb.resize(px.size() * 4);
            for (size_t i = 0; i < px.size(); ++i) {
                // The pixels come premultiplied and are divided by alpha with rounding: alpha 128
                // and channel 64 give (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 instead of a
                // division by zero, and a channel above its alpha is capped at 255.
                const uint32_t p = px[i], a = p >> 24;
                auto un = [a](uint32_t c) {
                    return a ? static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0;
                };
                // Written byte by byte, so the order is A, R, G, B whatever the host's endianness.
                item.argb[i * 4] = static_cast<uint8_t>(a);
                item.argb[i * 4 + 1] = un((p >> 16) & 0xFF);
                item.argb[i * 4 + 2] = un((p >> 8) & 0xFF);
                item.argb[i * 4 + 3] = un(p & 0xFF);
            }
        }
        return;
    }
}

// With no image yet the array is empty but still has the right type, which the property needs.
GVariant* Pixmaps(const Item& item) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (item.width > 0 && item.height > 0) {
        // The bytes are copied into the variant, so a later ReadIcon cannot change a reply under
        // way. The builder takes over the floating reference through "@ay".
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.argb.data(), item.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", item.width, item.height, bytes);
    }
    return g_variant_builder_end(&b);
}

std::string ProgramId() {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length. Without a
    // slash, npos + 1 wraps to 0 and the whole text is kept.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "program";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(path.find_last_of('/') + 1);
}

// Runs on the bus thread, where the object was registered, and so reads the item without a lock.
GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                      gpointer data) {
    auto* item = static_cast<Item*>(data);
    const std::string p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(ProgramId().c_str());
    if (p == "Title") return g_variant_new_string(item->tip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName") return g_variant_new_string("");
    if (p == "IconPixmap") return Pixmaps(*item);
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", Pixmaps(*item), item->tip.c_str(), "");
    return nullptr;
}

void CallMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* item = static_cast<Item*>(data);
    const std::string m = method;
    UINT mouse = 0;
    gint x = 0, y = 0;
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") {
        g_variant_get(parameters, "(ii)", &x, &y);
        // SecondaryActivate maps to 0, and Scroll leaves `mouse` at 0 too: both are answered and
        // have no further effect.
        mouse = m == "ContextMenu" ? win::WM_RBUTTONDOWN : m == "Activate" ? win::WM_LBUTTONDOWN : 0;
    }
    // Answers before the click goes on, so the caller does not wait for the program. The
    // invocation is used up here and must not be touched afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!mouse) return;
    // The click happened where the status area says; the program reads the cursor there.
    win::desktop::MoveCursor(x, y);
    win::desktop::TrayIconMouse(item->hwnd, item->id, mouse);
}

const GDBusInterfaceVTable kVTable = {CallMethod, GetProperty, nullptr, {}};

// Called when an item is added and again for each item when a watcher appears, so an item added
// without a watcher is not lost.
void RegisterWithWatcher(Item& item) {
    if (!S().bus) return;
    if (!S().watcherPresent) {
        if (!S().toldNoWatcher) {
            win::OutputDebugStringW(L"status item: no StatusNotifierWatcher on the session bus\n");
            S().toldNoWatcher = true;
        }
        return;
    }
    // The first item registers by its bus name, later ones by a path such as
    // "/StatusNotifierItem2", which the watcher has to pair with the sender.
    const std::string service = item.busName.empty() ? item.path : item.busName;
    // No callback is given, so the bus thread goes on without waiting for the answer.
    g_dbus_connection_call(S().bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", service.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// The signal carries no value; a listener has to read the property again.
void Emit(Item& item, const char* signal) {
    if (!S().bus || !item.registration) return;
    g_dbus_connection_emit_signal(S().bus, nullptr, item.path.c_str(), kInterface, signal, nullptr, nullptr);
}

void AddOnBus(HWND hwnd, UINT id) {
    // An icon can arrive twice, once from the listing at thread start and once from its queued
    // IconAdded; the second is ignored.
    if (Find(hwnd, id)) return;
    auto* item = new Item;
    item->hwnd = hwnd;
    item->id = id;
    item->serial = S().nextSerial++;
    // Filled before the object is registered, so the first property read already finds the tip and
    // pixels.
    ReadIcon(*item);
    S().items.push_back(item);
    if (!S().bus) return;
    item->path =
        item->serial == 1 ? "/StatusNotifierItem" : "/StatusNotifierItem" + std::to_string(item->serial);
    // The object goes up before the name is requested and the watcher told, so whoever follows
    // either finds it there.
    item->registration = g_dbus_connection_register_object(
        S().bus, item->path.c_str(), S().node->interfaces[0], &kVTable, item, nullptr, nullptr);
    if (item->serial == 1) {
        // Process 4321 gets "org.kde.StatusNotifierItem-4321-1".
        item->busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        item->nameOwner = g_bus_own_name_on_connection(
            S().bus, item->busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    }
    RegisterWithWatcher(*item);
}

// The object is unregistered before the delete because its callbacks hold this pointer. It must
// run while the connection is still open.
void Free(Item* item) {
    if (S().bus && item->registration) g_dbus_connection_unregister_object(S().bus, item->registration);
    if (item->nameOwner) g_bus_unown_name(item->nameOwner);
    delete item;
}

void RemoveOnBus(HWND hwnd, UINT id, bool wholeWindow) {
    auto& v = S().items;
    for (auto it = v.begin(); it != v.end();) {
        if ((*it)->hwnd == hwnd && (wholeWindow || (*it)->id == id)) {
            Free(*it);
            it = v.erase(it);
        } else {
            ++it;
        }
    }
}

void BusThread(GMainContext* context, GMainLoop* loop) {
    // GDBus delivers method calls and name changes to the context that is the thread's default at
    // registration, so this comes before any of them.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // A connection of its own (not the process's shared one), closed when the item stops.
    if (gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
        S().bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (!S().bus) {
        win::OutputDebugStringW(L"status item: no session bus; the icon stays off the status area\n");
        g_clear_error(&error);
    } else {
        S().node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The appeared handler also runs for a watcher that already owned the name, which is how
        // the items listed before the loop starts get registered.
        S().watch = g_bus_watch_name_on_connection(
            S().bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer) {
                S().watcherPresent = true;
                for (Item* i : S().items) RegisterWithWatcher(*i);
            },
            [](GDBusConnection*, const gchar*, gpointer) { S().watcherPresent = false; }, nullptr, nullptr);
    }
    for (const auto& icon : win::desktop::TrayIcons()) AddOnBus(icon.hwnd, icon.id);
    g_main_loop_run(loop);
    for (Item* i : S().items) Free(i);
    S().items.clear();
    if (S().watch) g_bus_unwatch_name(S().watch);
    S().watch = 0;
    if (S().node) g_dbus_node_info_unref(S().node);
    S().node = nullptr;
    if (S().bus) {
        // Pushes out what the clean-up has queued before the connection closes.
        g_dbus_connection_flush_sync(S().bus, nullptr, nullptr);
        g_dbus_connection_close_sync(S().bus, nullptr, nullptr);
        g_object_unref(S().bus);
    }
    S().bus = nullptr;
    S().watcherPresent = S().toldNoWatcher = false;
    // The next Start counts from 1 again, so its first item gets the plain path and the bus name.
    S().nextSerial = 1;
    // Calls queued before the loop ended are dropped with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
}

}  // namespace

void Start() {
    Lock g(S().m);
    if (S().context) return;
    S().context = g_main_context_new();
    S().loop = g_main_loop_new(S().context, FALSE);
    S().thread = std::thread(BusThread, S().context, S().loop);
}

void Stop() {
    GMainContext* context;
    GMainLoop* loop;
    std::thread thread;
    {
        Lock g(S().m);
        if (!S().context) return;
        context = S().context;
        loop = S().loop;
        thread = std::move(S().thread);
        // Cleared under the lock, so from here on OnBusThread drops new work. The join below
        // happens outside the lock, so other callers are not held up.
        S().context = nullptr;
        S().loop = nullptr;
    }
    // Quitting is queued instead of called directly: a quit that came before g_main_loop_run would
    // be forgotten and the join would hang.
    g_main_context_invoke(
        context,
        [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

void IconAdded(HWND hwnd, UINT id) {
    // Only the key travels; tip and pixels are read when the closure runs, so quick successive
    // changes show the latest state.
    OnBusThread([hwnd, id] { AddOnBus(hwnd, id); });
}

void IconChanged(HWND hwnd, UINT id) {
    OnBusThread([hwnd, id] {
        Item* item = Find(hwnd, id);
        if (!item) return;
        // The old values are kept to compare with after the read, so only real changes are
        // signalled. The tip feeds both Title and ToolTip, hence two signals for it.
        const std::string tip = item->tip;
        const auto argb = item->argb;
        ReadIcon(*item);
        if (item->argb != argb) Emit(*item, "NewIcon");
        if (item->tip != tip) {
            Emit(*item, "NewToolTip");
            Emit(*item, "NewTitle");
        }
    });
}

void IconRemoved(HWND hwnd, UINT id) {
    OnBusThread([hwnd, id] { RemoveOnBus(hwnd, id, false); });
}

void WindowDestroyed(HWND hwnd) {
    // The id is ignored when the whole window goes.
    OnBusThread([hwnd] { RemoveOnBus(hwnd, 0, true); });
}

}  // namespace x11::status_item
