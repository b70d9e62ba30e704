// The whole tray program on a desktop: VeskTray from a demo program folder against the stand-in
// service, on a private Xvfb with openbox and a private session bus with a notification-area
// host. The ball shows a quote from the stand-in (on the screen and in the printed lines), a
// movement the stand-in sends appears as a message, the icon is registered with the host, and
// SIGTERM ends the session cleanly with the exit report stored.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_testing.h"
#include "station/service/demo_folder.h"
#include "station/service/stand_in.h"
#include "station/service/tray_process.h"
#include "testing/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// org.kde.StatusNotifierWatcher on a bus, as a desktop's panel offers it; keeps the items that
// registered.
class NotifierHost {
public:
    // Everything of the bus runs on a thread of its own with its own main loop, where the
    // registered object's calls are dispatched.
    explicit NotifierHost(const std::string& address) {
        // Carries the result of Connect back to the constructor, which waits for it. When the
        // constructor returns, ok() therefore has its final answer.
        std::promise<bool> ready;
        thread_ = std::thread([this, address, &ready] {
            context_ = g_main_context_new();
            // Must come before Connect: GDBus delivers the calls of a registered object to the
            // context that was the thread's default at the time of registration.
            g_main_context_push_thread_default(context_);
            loop_ = g_main_loop_new(context_, FALSE);
            const bool owned = Connect(address);
            ready.set_value(owned);
            // Runs only when the name was obtained. After a failure the thread goes straight on to
            // the cleanup and ends by itself.
            if (owned) g_main_loop_run(loop_);
            // Connect can stop at different points, so each part is tested before it is released.
            // The object goes before its connection, and the context goes last because the loop
            // and the connection use it.
            if (object_) g_dbus_connection_unregister_object(bus_, object_);
            if (info_) g_dbus_node_info_unref(info_);
            if (bus_) {
                g_dbus_connection_close_sync(bus_, nullptr, nullptr);
                g_object_unref(bus_);
            }
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context_);
            g_main_context_unref(context_);
        });
        owned_ = ready.get_future().get();
    }
    ~NotifierHost() {
        // Without the name no loop was entered and there is nothing to quit. Otherwise the quit is
        // passed to the loop's own context, and the thread then leaves g_main_loop_run and does
        // the cleanup.
        if (owned_) {
            g_main_context_invoke(
                context_, [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_);
        }
        // Needed in both cases, since destroying a std::thread that is still joinable ends the
        // program.
        thread_.join();
    }
    bool ok() const { return owned_; }
    std::vector<std::string> Items() const {
        // Returns a copy made under the lock, because Call may add an item on the bus thread while
        // the test reads.
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }

private:
    bool Connect(const std::string& address) {
        GError* error = nullptr;
        // Opens a connection of its own to the given address, so the desktop's real session bus is
        // not touched. The message-bus flag makes GDBus introduce itself to the daemon, which is
        // required before a name can be requested.
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus_) {
            g_clear_error(&error);
            return false;
        }
        static const char kXml[] =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
            "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
            "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
            "<property name='ProtocolVersion' type='i' access='read'/>"
            "</interface></node>";
        info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable vtable = {Call, Property, nullptr, {}};
        // The object is registered before the name is requested, so a program that sees the name
        // appear also finds the object behind it. The this pointer comes back as self in Call.
        object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // Stays 0 when the call fails or gets no reply within 5000 ms, so that case also counts as
        // not owning the name.
        guint32 code = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &code);
            g_variant_unref(reply);
        }
        return code == 1;  // the primary owner
    }

    // Runs on the bus thread. Only the registration of an item is recorded; a registration of a
    // host is merely answered.
    static void Call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* item = nullptr;
            // With &s the string is borrowed from the parameters and not copied, so it must not be
            // freed and is copied into the list below.
            g_variant_get(parameters, "(&s)", &item);
            auto* host = static_cast<NotifierHost*>(self);
            std::lock_guard<std::mutex> g(host->m_);
            // Sender and item are joined by a space: sender ":1.7" with "/item" is kept as ":1.7
            // /item".
            host->items_.push_back(std::string(sender) + " " + (item ? item : ""));
        }
        // Both methods need a reply, or the caller would wait until its timeout. Neither has
        // output arguments, so the reply is empty.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    // Answers the reads of the three declared properties. The type of each variant must match the
    // one in the XML: b, i and, for the remaining name, as.
    static GVariant* Property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                              GError**, gpointer) {
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        // The length 0 makes this an empty array of strings, which is why the null pointer is
        // allowed.
        return g_variant_new_strv(nullptr, 0);
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
    bool owned_ = false;
    std::thread thread_;
    // Guards items_, which the bus thread fills and the test thread reads. It is mutable so that
    // the const Items can lock it.
    mutable std::mutex m_;
    std::vector<std::string> items_;
};

// The name of an index and a price must stand on the same line. The price needs two digits after
// the point: 3210.55 matches and 12.3 does not, so a line showing only the name is no quote.
bool HasIndexQuote(const std::string& line) {
    static const std::regex price(R"(\d+\.\d\d)");
    for (const stand_in::DemoStock& index : stand_in::Indexes()) {
        if (line.find(index.name) != std::string::npos && std::regex_search(line, price)) return true;
    }
    return false;
}

// The name of a demo stock is enough here, with no price asked for.
bool HasMovement(const std::string& line) {
    for (const stand_in::DemoStock& stock : stand_in::DemoStocks()) {
        if (line.find(stock.name) != std::string::npos) return true;
    }
    return false;
}

// The surroundings are set up from the outside in: screen, bus, notification host, service,
// folder, and only then the tray program, which needs all of them when it starts. Local objects
// are destroyed in reverse order, so the tray's process object goes first.
TEST(TrayEndToEnd, BallShowsQuotesAndAMovementIconRegistersAndTheSessionEndsCleanly) {
    x11_testing::XServer x;
    // Only a missing Xvfb skips the test; a later part that cannot start fails it.
    if (!x.ok()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(x.StartWindowManager());
    stand_in::ChildProcess bus;
    std::string busAddress;
    // With --nofork the daemon stays the child process itself, so Terminate reaches it. It prints
    // its address on standard output, and the first line that is not empty is taken as that
    // address.
    ASSERT_TRUE(bus.Start({"/usr/bin/env", "dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}));
    ASSERT_TRUE(bus.WaitForLine([](const std::string& l) { return !l.empty(); }, seconds(10), &busAddress));
    // The name is owned before the tray program starts, so the icon finds a watcher at its first
    // attempt.
    NotifierHost host(busAddress);
    ASSERT_TRUE(host.ok());

    stand_in::Options options;
    // The first movement is due after 3 seconds. With equal minimum and maximum the later ones
    // have a fixed spacing of 6, which leaves room for several within the 20 seconds the test
    // waits.
    options.firstMovementAfter = std::chrono::milliseconds(3000);
    options.movementMin = options.movementMax = std::chrono::milliseconds(6000);
    stand_in::StandInService service(options);
    service.Start();
    testing_support::TempProgramFolder temp;  // only a scratch folder here
    const fs::path folder = temp.root() / "program";
    std::string error;
    ASSERT_TRUE(stand_in::CopyTrayProgram(VESK_BIN_DIR, folder, error)) << error;
    ASSERT_TRUE(stand_in::WriteDemoFolder(folder, service.Urls(), error)) << error;
    fs::create_directories(temp.root() / "run");
    // The XDG rules require the runtime directory to be accessible to its owner only.
    fs::permissions(temp.root() / "run", fs::perms::owner_all);

    stand_in::ChildProcess tray;
    // State, settings and runtime files are directed into the scratch folder, so the test neither
    // reads nor changes those of the person running it. The printed texts switched on at the end
    // are what the WaitForLine calls examine.
    ASSERT_TRUE(tray.Start({(folder / "VeskTray").string()},
                           {"DISPLAY=" + x.display(), "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                            "XDG_STATE_HOME=" + (temp.root() / "state").string(),
                            "XDG_CONFIG_HOME=" + (temp.root() / "config").string(),
                            "XDG_RUNTIME_DIR=" + (temp.root() / "run").string(), "VESK_PRINT_TEXTS=1"}));

    // A quote from the stand-in, printed and on the screen.
    std::string quote;
    ASSERT_TRUE(tray.WaitForLine(HasIndexQuote, seconds(20), &quote)) << testing::PrintToString(tray.Lines());
    const xcb_window_t ball = x.WindowOf(tray.Pid());
    // A window id of 0 is never valid in X, so it stands for no window found.
    ASSERT_NE(ball, 0u);
    auto* geometry = xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), ball), nullptr);
    ASSERT_TRUE(geometry);
    // The geometry gives a position relative to the parent window, which under a window manager
    // may be a frame. Translating the window's corner 0,0 to the root gives the position on the
    // screen that the image below needs.
    auto* at = xcb_translate_coordinates_reply(
        x.connection(), xcb_translate_coordinates(x.connection(), ball, x.root(), 0, 0), nullptr);
    ASSERT_TRUE(at);
    const int bx = at->dst_x, by = at->dst_y, bw = geometry->width, bh = geometry->height;
    // Replies from xcb are allocated with malloc and belong to the caller. The needed numbers have
    // been copied out just before.
    free(at);
    free(geometry);
    fs::create_directories(VESK_E2E_TEST_OUTPUT);
    const std::string shot = VESK_E2E_TEST_OUTPUT "/tray_e2e_ball.png";  // for a person to look at
    x.WriteRootPng(shot);
    const std::vector<uint32_t> pixels = x.Image(bx, by, bw, bh);
    int ink = 0, body = 0;
    for (uint32_t p : pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Counts pixels that are dark, red or green, the colours text may have: 0x202020, 0xFF3030
        // and 0x00A050 each add 1. Near-white pixels such as 0xFFFFFF fall under body instead.
        ink += (r < 0x70 && g < 0x70 && b < 0x70) || (r > 0xD0 && g < 0x80 && b < 0x80) ||
               (g > 0x90 && r < 0x70 && b < 0xA0);
        body += r > 0xF0 && g > 0xE0 && b > 0xE0;
    }
    // More than a quarter of the window must be near white: for 100 by 40 pixels that is over
    // 1000. Comparing with the measured size keeps the check independent of the ball's dimensions.
    EXPECT_GT(body, bw * bh / 4) << "the ball's body, " << shot;
    EXPECT_GT(ink, 80) << "text on the ball, " << shot;

    // A movement of a self-selected stock shows as a message.
    EXPECT_TRUE(tray.WaitForLine(HasMovement, seconds(20))) << testing::PrintToString(tray.Lines());
    // The icon registered with the desktop's host.
    EXPECT_TRUE(x11_testing::WaitFor([&] { return !host.Items().empty(); }, 10000));

    // The session ends: a clean exit, the exit report stored for the next start.
    const int status = tray.Terminate(seconds(15));
    // The exit code has a meaning only if the process ended by itself, so WIFEXITED is asked
    // first; death by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // WriteDemoFolder put only the two switches into this file, so the entries looked for below
    // must have been written by the tray program during its run.
    const std::string ini = testing_support::TempProgramFolder::Read(folder / "Data/Common/tray.ini");
    EXPECT_NE(ini.find("statexit_pending=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("statexit_reason=system_shutdown"), std::string::npos) << ini;
    // The bus ends after the tray program has gone, so that the program still has its connection
    // while it shuts down.
    bus.Terminate();
}

}  // namespace
