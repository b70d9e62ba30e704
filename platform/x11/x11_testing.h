// Test helpers of platform/x11's tests: a private Xvfb (with openbox, xcompmgr or a session
// bus where a test needs them), outside tools run against it, and the root window's pixels.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace x11_testing {

// Waits (real time, generous) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 8000) {
    // The steady clock keeps the limit unaffected by changes of the system time. The condition is
    // tested before the deadline, so even `ms` 0 tries it once; a slow condition can overrun the
    // limit, as it is not interrupted.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Starts a program with extra environment entries; stdout goes to `stdoutFd` when given, and
// everything else to /dev/null.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int stdoutFd = -1, int extraFd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        // Compares up to and including the equals sign: "DISPLAY=:99" replaces "DISPLAY=:0" but
        // leaves "DISPLAY_X=1" alone. The inherited entry is dropped so that the child does not
        // see the name twice.
        for (const auto& x : env) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    // These arrays point into the strings of `argv` and `envs`, so neither may change until the
    // spawn has returned.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The actions run in the child in the order they are added; the parent's descriptors stay as
    // they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The extra descriptor becomes number 3 in the child, the number XServer passes to Xvfb.
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    pid_t pid = -1;
    // Looks the program up in PATH. A failed start gives -1, which Stop and the callers treat as
    // no process.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks politely first, then checks 200 times at 10 ms intervals, about 2 seconds, before killing.
// Both ways reap the child, so no zombie remains, and set the caller's pid to -1, so a second Stop
// does nothing.
inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Reads one line from `fd` (bounded wait).
inline std::string ReadLine(int fd, int ms = 8000) {
    std::string line;
    // Without this a read on a silent pipe would block and the time limit would not apply.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    WaitFor(
        [&] {
            char c;
            // One character at a time, so nothing after the newline is taken from the pipe. If the
            // limit passes first, the part read so far is returned, without a sign that it is
            // incomplete.
            while (read(fd, &c, 1) == 1) {
                if (c == '\n') return true;
                line.push_back(c);
            }
            return false;
        },
        ms);
    return line;
}

// Owns one Xvfb, a connection to it and the programs started on it. After a failed start ok() is
// false and the methods that use the connection must not be called.
class XServer {
public:
    explicit XServer(int width = 1600, int height = 900) {
        int p[2];
        if (pipe(p) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // With -displayfd the server picks a free display number itself and writes it to
        // descriptor 3 once it is ready, so parallel tests do not collide; "99" becomes ":99".
        // -noreset keeps its state when the last client leaves.
        xvfb_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                      -1, p[1]);
        close(p[1]);
        if (xvfb_ > 0) {
            const std::string n = ReadLine(p[0]);
            if (!n.empty()) display_ = ":" + n;
        }
        close(p[0]);
        if (display_.empty()) {
            Stop(xvfb_);
            return;
        }
        // xcb_connect returns an object even when it fails, so the error is asked for separately
        // and the object still has to be disconnected.
        c_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            display_.clear();
            Stop(xvfb_);
            return;
        }
        // Points into the connection's setup data and is valid only until the disconnect.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~XServer() {
        // Helpers end in reverse order of their start and before the server, so they do not lose
        // their display first.
        for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) Stop(*it);
        if (c_) xcb_disconnect(c_);
        Stop(xvfb_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return c_ != nullptr; }
    const std::string& display() const { return display_; }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return screen_->root; }
    // Ends the server as a session's end would (the presenter sees its display go away).
    void Kill() {
        // The connection goes first and becomes null, so ok() turns false and the destructor does
        // not disconnect twice.
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
        Stop(xvfb_);
    }

    xcb_atom_t Atom(const char* name) const {
        // The 0 asks the server to create an unknown atom, so 0 comes back only when the request
        // fails.
        auto* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    bool Owned(const char* selection) const {
        auto* r = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, Atom(selection)), nullptr);
        const bool owned = r && r->owner != XCB_NONE;
        free(r);
        return owned;
    }

    // A program on this display, stopped with the server.
    pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = env;
        // Added last; Spawn then leaves out the inherited DISPLAY.
        all.push_back("DISPLAY=" + display_);
        pid_t pid = Spawn(argv, all);
        if (pid > 0) helpers_.push_back(pid);
        return pid;
    }
    // Runs a tool to its end; its exit code.
    int Run(const std::vector<std::string>& argv) {
        pid_t pid = Spawn(argv, {"DISPLAY=" + display_});
        if (pid <= 0) return -1;
        int status = 0;
        // Waits without a limit, so the tool must end by itself. A tool that could not start or
        // was ended by a signal gives -1.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A tool's first line of output.
    std::string Output(const std::vector<std::string>& argv) {
        int p[2];
        if (pipe(p) != 0) return {};
        pid_t pid = Spawn(argv, {"DISPLAY=" + display_}, p[1]);
        close(p[1]);
        std::string line = pid > 0 ? ReadLine(p[0]) : std::string();
        // The read end closes before the wait, so a tool with more to print gets a write error and
        // does not block for ever on a full pipe.
        close(p[0]);
        if (pid > 0) waitpid(pid, nullptr, 0);
        return line;
    }
    // The top-level window of a program (its client window), or 0.
    xcb_window_t WindowOf(pid_t pid) {
        std::string id;
        // A program needs time to map its window, so the search is repeated until it prints an id.
        // If several windows match, the first one printed counts.
        WaitFor([&] {
            id = Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
            return !id.empty();
        });
        return id.empty() ? 0 : static_cast<xcb_window_t>(std::stoul(id));
    }
    // Asks the window manager to add EWMH states to a window, as a pager would.
    void AddStates(xcb_window_t window, const char* first, const char* second = nullptr) {
        // EWMH state changes go through the window manager: the message names the window but is
        // sent to the root, where the substructure masks deliver it to the manager.
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = Atom("_NET_WM_STATE");
        e.data.data32[0] = 1;  // add
        e.data.data32[1] = Atom(first);
        e.data.data32[2] = second ? Atom(second) : 0;
        e.data.data32[3] = 2;  // from a pager
        xcb_send_event(c_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }
    // openbox as the window manager; true once it manages the screen.
    bool StartWindowManager() {
        Start({"openbox", "--sm-disable"});
        // The selection shows that a manager has claimed screen 0, the property that it has
        // announced its EWMH support; both are needed before going on.
        if (!WaitFor([&] { return Owned("WM_S0") && HasProperty("_NET_SUPPORTING_WM_CHECK"); })) return false;
        // Ready once it maps a window that asks for it (its start-up goes on after the check).
        xcb_window_t probe = xcb_generate_id(c_);
        // The probe is an ordinary top-level window, so under a manager its map request is
        // redirected and it becomes viewable only when the manager handles it.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, screen_->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, probe);
        xcb_flush(c_);
        const xcb_atom_t nudge = Atom("VESK_TEST_NUDGE");
        const bool ready = WaitFor(
            [&] {
                const uint32_t v = 0;
                // Each round writes the property again, which sends a PropertyNotify to clients
                // that listen on the root.
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, nudge, XCB_ATOM_CARDINAL, 32, 1,
                                    &v);
                auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, probe), nullptr);
                const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
                return viewable;
            },
            20000);
        // The probe goes whether or not the wait succeeded, so it does not show up in later
        // images.
        xcb_destroy_window(c_, probe);
        xcb_flush(c_);
        return ready;
    }
    // xcompmgr as the compositing manager; true once it composites.
    bool StartCompositor() {
        Start({"xcompmgr"});
        // A compositing manager for screen 0 claims this selection.
        return WaitFor([&] { return Owned("_NET_WM_CM_S0"); });
    }
    bool HasProperty(const char* name) const {
        // Reads at most one unit, as only the type matters: type none means the property does not
        // exist.
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, screen_->root, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        const bool has = r && r->type != XCB_NONE;
        free(r);
        return has;
    }

    // The root window's pixels (0x00RRGGBB) in a rectangle.
    std::vector<uint32_t> Image(int x, int y, int w, int h) const {
        std::vector<uint32_t> out;
        // A rectangle that reaches outside the root is an X error, which gives a null reply and so
        // an empty result.
        auto* r = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
            nullptr);
        if (!r) return out;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
        // The length is in bytes and each pixel of this 24-bit screen takes 4. The smaller of the
        // two counts is copied, so neither padding nor a short reply leads past the data.
        const size_t n = static_cast<size_t>(xcb_get_image_data_length(r)) / 4;
        out.assign(data, data + std::min(n, static_cast<size_t>(w) * static_cast<size_t>(h)));
        // The top byte is unused at this depth and is cleared, so that pixels can be compared
        // directly.
        for (auto& p : out) p &= 0xFFFFFF;
        free(r);
        return out;
    }
    uint32_t Pixel(int x, int y) const {
        auto v = Image(x, y, 1, 1);
        // The fallback has a non-zero top byte, which Image clears in real pixels, so it cannot be
        // mistaken for a colour.
        return v.empty() ? 0xDEADBEEF : v[0];
    }
    // The whole root as PNG, for a person to look at.
    bool WriteRootPng(const std::string& path) const {
        const int w = screen_->width_in_pixels, h = screen_->height_in_pixels;
        auto px = Image(0, 0, w, h);
        // An incomplete image is refused here, since the row copies below read w * h pixels.
        if (px.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        const int stride = cairo_image_surface_get_stride(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        // Copied row by row because cairo's stride may be larger than w * 4.
        for (int y = 0; y < h; ++y) {
            std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                        px.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                        static_cast<size_t>(w) * 4);
        }
        // cairo must be told about pixels written behind its back before it uses the surface
        // again.
        cairo_surface_mark_dirty(s);
        const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        return ok;
    }

private:
    pid_t xvfb_ = -1;
    std::string display_;
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::vector<pid_t> helpers_;
};

// Channels of a 0x00RRGGBB pixel within `tolerance` of each other.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    // Compares blue, green and red in turn and ignores the top byte. With tolerance 3, 0xFF8000
    // and 0xFF7F00 are near (green differs by 1), but 0xFF8000 and 0xFF7C00 are not (green differs
    // by 4).
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace x11_testing

// GTEST_SKIP returns from the function it stands in, so this belongs directly in the test body,
// before anything uses the server. The test then counts as skipped, not failed.
#define X11_TEST_NEEDS_SERVER(server) \
    if (!(server).ok()) GTEST_SKIP() << "Xvfb could not start here; the display tests need it"
