// The notification icon as a StatusNotifierItem, seen by a watcher of the test's own on a
// private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/shell.h"
#include "platform/win/window.h"
#include "platform/x11/presenter.h"
#include "platform/x11/x11_testing.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

namespace {

using namespace win;
using x11_testing::WaitFor;

// The message the icon sends to its window: wParam holds the icon's id and lParam the mouse
// message, which is what the click checks below compare.
constexpr UINT kCallback = 10225;

// A private session bus for the test.
class SessionBus {
public:
    // Starts the daemon, reads its address from a pipe and puts it into the environment, where a
    // lookup of the session bus finds it. It must therefore be built before the presenter starts.
    // If any step fails the address stays empty and ok() is false.
    SessionBus() {
        int p[2];
        if (pipe(p) != 0) return;
        pid_ = x11_testing::Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, p[1]);
        // The parent drops its write end as soon as the daemon has its own copy.
        close(p[1]);
        if (pid_ > 0) address_ = x11_testing::ReadLine(p[0]);
        close(p[0]);
        if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~SessionBus() {
        // A variable that was unset or empty before ends up unset.
        if (saved_.empty()) {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
        }
        x11_testing::Stop(pid_);
    }
    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::string saved_;
};

// The status area's side: owns the watcher's name and records the items registered with it.
class Watcher {
public:
    // Context and loop exist before the thread starts, so the destructor can use them at any time.
    // The address is captured by copy because the thread may outlive the argument.
    explicit Watcher(const std::string& address) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this, address] {
            // Makes the callbacks registered below run on this thread's loop and not on the
            // default context, which nobody runs here.
            g_main_context_push_thread_default(context_);
            bus_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (bus_) {
                static const char* xml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
                  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
                  </interface></node>)xml";
                node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
                static const GDBusInterfaceVTable vtable = {
                    [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                        const gchar* service = nullptr;
                        // "&s" borrows the text from the parameters; the list stores its own copy
                        // before the reply releases them.
                        g_variant_get(parameters, "(&s)", &service);
                        auto* w = static_cast<Watcher*>(self);
                        // Registrations arrive on the watcher's thread while the test reads them
                        // from its own.
                        std::lock_guard<std::mutex> g(w->m_);
                        w->items_.emplace_back(sender, service);
                        g_dbus_method_invocation_return_value(invocation, nullptr);
                    },
                    nullptr,
                    nullptr,
                    {}};
                // The object is in place before the name is requested, so a program that reacts to
                // the name at once finds the method.
                g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                  &vtable, this, nullptr, nullptr);
                g_bus_own_name_on_connection(
                    bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                    [](GDBusConnection*, const gchar*, gpointer self) {
                        auto* w = static_cast<Watcher*>(self);
                        std::lock_guard<std::mutex> g(w->m_);
                        // Set only once the bus has granted the name. By then bus_ is set, and the
                        // mutex makes it visible to a thread that has seen Owned() return true.
                        w->owned_ = true;
                    },
                    nullptr, this, nullptr);
            }
            // Runs even without a connection, so the destructor's quit and join work the same way
            // in both cases.
            g_main_loop_run(loop_);
            if (bus_) {
                g_dbus_connection_close_sync(bus_, nullptr, nullptr);
                g_object_unref(bus_);
            }
            if (node_) g_dbus_node_info_unref(node_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~Watcher() {
        // Queued on the loop's own thread, so a quit requested before the loop runs is not lost.
        g_main_context_invoke(
            context_,
            [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // The thread uses loop and context until it ends, so both are released only after the
        // join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    bool Owned() {
        std::lock_guard<std::mutex> g(m_);
        return owned_;
    }
    // (sender, service) of the registrations so far.
    std::vector<std::pair<std::string, std::string>> Items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }
    // A call on the registered item; null when it fails (the item is gone).
    GVariant* Call(const std::string& service, const char* interface, const char* method, GVariant* args) {
        // Wait for Owned() before the first call, since bus_ is set on the other thread. The path
        // is the first item's, so further items cannot be reached this way. A floating `args` is
        // consumed by the call, and the wait ends after 5 seconds.
        return g_dbus_connection_call_sync(bus_, service.c_str(), "/StatusNotifierItem", interface, method,
                                           args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    }
    // Get answers with a variant inside a tuple; the inner value is unwrapped and belongs to the
    // caller, who must unref it.
    GVariant* Property(const std::string& service, const char* name) {
        GVariant* r = Call(service, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!r) return nullptr;
        GVariant* inner = nullptr;
        g_variant_get(r, "(v)", &inner);
        g_variant_unref(r);
        return inner;
    }

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::mutex m_;
    bool owned_ = false;
    std::vector<std::pair<std::string, std::string>> items_;
};

void SetTip(NOTIFYICONDATAW& d, const std::wstring& tip) {
    // Clearing the whole field first terminates the new text and leaves nothing of a longer old
    // one. The tip must be shorter than the field, as the copy checks no length.
    std::fill(std::begin(d.szTip), std::end(d.szTip), L'\0');
    std::copy(tip.begin(), tip.end(), d.szTip);
}

// Follows one icon through its life: added before the presenter starts, registered with a watcher
// that appears later, read, clicked, changed and deleted. The model's work runs on the UI thread,
// the bus answers arrive on others, so each effect is waited for.
TEST(StatusItem, TheIconReachesTheWatcherWithItsTipAndPixelsAndAnswersClicks) {
    x11_testing::XServer server;
    X11_TEST_NEEDS_SERVER(server);
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    desktop::Reset();
    testing_support::UiThread ui;
    testing_support::MessageLog log;
    const std::string icoPath = std::string(getenv("XDG_CACHE_HOME")) + "/tray.ico";
    {
        std::ofstream out(icoPath, std::ios::binary);
        // A single opaque orange 16x16 image; its channels 1.0, 0.5 and 0.0 are the FF, 80 and 00
        // expected from IconPixmap below.
        out << gdi_testing::Ico({{16, gdi_testing::SolidPng(16, 1.0, 0.5, 0.0)}});
    }
    HWND hwnd;
    NOTIFYICONDATAW data;
    // The window belongs to the thread that creates it, so it is made on the UI thread, which also
    // receives the icon's messages.
    ui.Run([&] {
        hwnd = log.Create(L"tray", WS_POPUP, 0, RECT{0, 0, 10, 10});
        data.hWnd = hwnd;
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kCallback;
        const std::wstring path(icoPath.begin(), icoPath.end());
        data.hIcon =
            static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
        SetTip(data, L"行情提醒 Vesk");
        ASSERT_TRUE(data.hIcon);
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    });

    // No watcher yet: the program goes on; once one appears the item registers with it.
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    // Created after the presenter, so registration has to come from the name watch and not from
    // adding the icon.
    Watcher watcher(bus.address());
    ASSERT_TRUE(WaitFor([&] { return watcher.Owned(); }));
    ASSERT_TRUE(WaitFor([&] { return !watcher.Items().empty(); }));
    const std::string service = watcher.Items().front().second;
    // rfind with start 0 matches only at the beginning, so this is a prefix check; the rest holds
    // the process id.
    EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;

    GVariant* tip = watcher.Property(service, "ToolTip");
    ASSERT_TRUE(tip);
    const gchar* title = nullptr;
    GVariant* pixmaps = nullptr;
    // "&s" borrows and "@" takes a reference, so `title` is valid only until `tip` is released,
    // while `pixmaps` needs its own unref.
    g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, &pixmaps, &title, nullptr);
    EXPECT_STREQ(title, "行情提醒 Vesk");
    g_variant_unref(pixmaps);
    g_variant_unref(tip);
    GVariant* icon = watcher.Property(service, "IconPixmap");
    ASSERT_TRUE(icon);
    ASSERT_EQ(g_variant_n_children(icon), 1u);
    gint w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(icon, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    gsize n = 0;
    const auto* argb = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    // 16 * 16 pixels of 4 bytes make 1024; a wrong length stops the test before the bytes are
    // read.
    ASSERT_EQ(n, 16u * 16u * 4u);
    EXPECT_EQ(argb[0], 0xFF);  // alpha, then red, green, blue (network order)
    EXPECT_EQ(argb[1], 0xFF);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(argb[2], 0x80, 1);
    EXPECT_EQ(argb[3], 0x00);
    g_variant_unref(bytes);
    g_variant_unref(icon);

    // Activate and ContextMenu: the callback message with a left and a right button down, the
    // cursor where the status area says.
    const char* item = "org.kde.StatusNotifierItem";
    if (GVariant* r = watcher.Call(service, item, "Activate", g_variant_new("(ii)", 30, 40)))
        g_variant_unref(r);
    // The item answers the call before it passes the click on, so the message may come after Call
    // returns.
    EXPECT_TRUE(WaitFor([&] {
        for (auto& e : log.Entries(hwnd, {kCallback})) {
            if (e.wParam == 1 && e.lParam == WM_LBUTTONDOWN) return true;
        }
        return false;
    }));
    POINT cursor;
    // The cursor is moved before the message is sent, so once the message is logged the position
    // can be checked without another wait.
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 30);
    EXPECT_EQ(cursor.y, 40);
    if (GVariant* r = watcher.Call(service, item, "ContextMenu", g_variant_new("(ii)", 50, 60)))
        g_variant_unref(r);
    EXPECT_TRUE(WaitFor([&] {
        for (auto& e : log.Entries(hwnd, {kCallback})) {
            if (e.wParam == 1 && e.lParam == WM_RBUTTONDOWN) return true;
        }
        return false;
    }));

    // A new tip is what the item says next; a deleted icon leaves the bus.
    ui.Run([&] {
        // Only the tip is marked as valid, so the change leaves icon and callback message alone.
        data.uFlags = NIF_TIP;
        SetTip(data, L"新的提示");
        ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    });
    // The change passes through the bus thread's queue, so Title is polled; a failed read counts
    // as not yet.
    EXPECT_TRUE(WaitFor([&] {
        GVariant* t = watcher.Property(service, "Title");
        const bool now = t && std::string(g_variant_get_string(t, nullptr)) == "新的提示";
        if (t) g_variant_unref(t);
        return now;
    }));
    ui.Run([&] { ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data)); });
    EXPECT_TRUE(WaitFor([&] {
        GVariant* t = watcher.Property(service, "Title");
        if (t) g_variant_unref(t);
        // Only the pointer is compared after the unref. Null means the call failed, because the
        // deleted icon's object and name are gone.
        return t == nullptr;
    }));
    // The presenter ends while the UI thread still runs, and the icon handle is destroyed after
    // that.
    x11::Stop();
    ui.Run([&] { DestroyIcon(data.hIcon); });
}

}  // namespace
