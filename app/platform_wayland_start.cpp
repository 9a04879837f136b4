// Before and as GLFW starts on Wayland: the compositor GLFW would reach,
// asked for its globals on a connection of the program's own within a
// deadline (GLFW waits for ever on one that does not answer, and crashes on
// some that die); whether it is still there at the end; and libdecor's GTK
// plugin, whose words are the program's to print.
#include "platform.h"
#include "platform_wayland.h"

#include <GLFW/glfw3.h>
#include <wayland-client.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace wayland;

namespace {

// What a compositor offers of the globals that GLFW cannot do without.
struct Offered {
    bool compositor = false, shm = false, shell = false;
};
void on_offered(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offered = static_cast<Offered*>(data);
    const std::string_view which = interface;
    offered->compositor |= which == wl_compositor_interface.name;
    offered->shm |= which == wl_shm_interface.name;
    offered->shell |= which == "xdg_wm_base";
}
void on_withdrawn(void*, wl_registry*, uint32_t) {}
const wl_registry_listener offered_listener = {on_offered, on_withdrawn};

// The compositor that GLFW's wl_display_connect(NULL) would reach, asked for
// its globals on a connection of the program's own.
// The program's own connection to the compositor, kept while glfwInit runs.
wl_display* probe = nullptr;

// The compositor that GLFW's wl_display_connect(NULL) would reach, asked for
// its globals on a connection of the program's own; a compositor that
// answers keeps that connection until GLFW has started.
CompositorFault ask_compositor() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        // Named and not there: GLFW would only say that it found no
        // platform. Not named: GLFW finds none either, and says so.
        const char* socket = std::getenv("WAYLAND_DISPLAY");
        return socket && *socket ? CompositorFault::NoSocket : CompositorFault::None;
    }
    Offered offered;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &offered_listener, &offered);
    const Answer answer = round_trip_within(display, nullptr, AnswerSeconds);
    wl_registry_destroy(registry);
    if (answer != Answer::Given) wl_display_disconnect(display);
    switch (answer) {
    case Answer::Closed: return CompositorFault::Closed;
    case Answer::Garbled: return CompositorFault::Garbled;
    case Answer::None: return CompositorFault::Silent;
    case Answer::Given: break;
    }
    probe = display;
    return offered.compositor && offered.shm && offered.shell ? CompositorFault::None
                                                              : CompositorFault::Lacking;
}

// GLFW 3.4's glfwInit reads the seat's version before it checks that the
// compositor sent any globals, so a compositor that dies in between crashes
// it (wl_proxy_get_version on a null seat: 2 of 100 kills under KWin in the
// first 10 ms). While glfwInit runs, a crash is taken for that one only when
// the program's own connection to the same compositor has ended too; any
// other crash stays what it is.
int probe_fd = -1;
struct sigaction crash_before = {};
void on_crash_in_glfw_init(int signal) {
    char c;
    // The end of the connection, or its reset: a compositor that dies with
    // requests unread resets it.
    const ssize_t got = probe_fd >= 0 ? ::recv(probe_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) : 1;
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
        [[maybe_unused]] const ssize_t said = ::write(2, LostConnection, sizeof LostConnection - 1);
        ::_exit(255);
    }
    ::sigaction(signal, &crash_before, nullptr); // the fault happens again, as it is
}

wl_display* glfw_display() {
    return glfw_started() && on_wayland() && glfw_native().display ? glfw_native().display()
                                                                   : nullptr;
}

} // namespace

bool window_system_answers() {
    if (!glfw_will_try_wayland()) return true;
    quiet_gtk_decorations(true);
    const CompositorFault fault = ask_compositor();
    if (fault == CompositorFault::None) {
        if (probe) {
            probe_fd = wl_display_get_fd(probe);
            struct sigaction crash = {};
            crash.sa_handler = on_crash_in_glfw_init;
            sigemptyset(&crash.sa_mask);
            ::sigaction(SIGSEGV, &crash, &crash_before);
        }
        return true;
    }
    if (probe) wl_display_disconnect(probe), probe = nullptr;
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    const char* x_display = std::getenv("DISPLAY");
    const bool to_x11 = x_display && *x_display && send_glfw_to_x11();
    const std::string line = compositor_fault_line(fault, socket && *socket ? socket : "wayland-0",
                                                   to_x11 ? x_display : "", AnswerSeconds);
    std::fprintf(stderr, "%s\n", line.c_str());
    return to_x11;
}

namespace {

// libdecor's GTK plugin (GNOME's title bar) runs GTK in the process, on a
// Wayland connection of GDK's own. GDK ends the process with status 1 when
// that connection breaks, often before GLFW's does, and says so in its own
// words; it also logs about its title bar. Its words go through GLib's log
// writer, which is the program's to set: those of a lost connection become
// the program's, and the rest are not the program's to print.
struct GLogField {
    const char* key;
    const void* value;
    long length; // -1: a string
};
int write_gtk_log(int /*level*/, const GLogField* fields, std::size_t count, void* /*data*/) {
    static bool said = false;
    for (std::size_t i = 0; i < count && !said; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") != 0 || fields[i].length != -1) continue;
        const char* message = static_cast<const char*>(fields[i].value);
        if (message && (std::strstr(message, "Lost connection to Wayland compositor") ||
                        std::strstr(message, "Error reading events from display") ||
                        std::strstr(message, "dispatching to Wayland display") ||
                        std::strstr(message, "Error flushing display"))) {
            said = true;
            [[maybe_unused]] const ssize_t written =
                ::write(2, LostConnection, sizeof LostConnection - 1);
        }
    }
    return 1; // G_LOG_WRITER_HANDLED
}

} // namespace

void wayland::quiet_gtk_decorations(bool before_glfw) {
    static bool done = false;
    if (done) return;
    // GDK speaks already while GLFW starts (libdecor loads GTK then), so
    // before GLFW GLib is loaded where it is installed, for its writer to
    // be the program's from the start; afterwards only where it is there.
    void* glib = ::dlopen("libglib-2.0.so.0", RTLD_LAZY | (before_glfw ? 0 : RTLD_NOLOAD));
    if (!glib) return;
    using Writer = int (*)(int, const GLogField*, std::size_t, void*);
    using SetWriter = void (*)(Writer, void*, void (*)(void*));
    const auto set_writer = reinterpret_cast<SetWriter>(::dlsym(glib, "g_log_set_writer_func"));
    if (set_writer) set_writer(write_gtk_log, nullptr, nullptr);
    done = true;
    // Loaded here, it stays for libdecor, with the writer set; found
    // loaded, libdecor holds it.
    if (!before_glfw) ::dlclose(glib);
}

void glfw_start_done() {
    quiet_gtk_decorations(false);
    if (!probe) return;
    ::sigaction(SIGSEGV, &crash_before, nullptr);
    probe_fd = -1;
    wl_display_disconnect(probe);
    probe = nullptr;
}

bool window_system_settled() {
    wl_display* display = glfw_display();
    if (!display || round_trip_within(display, nullptr, AnswerSeconds) == Answer::Given)
        return true;
    std::fputs(LostConnection, stderr);
    return false;
}

int compositor_process() {
    wl_display* display = glfw_display();
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (!display ||
        ::getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return 0;
    return peer.pid > 0 ? int(peer.pid) : 0;
}

bool window_system_broken() {
    wl_display* display = glfw_display();
    return display && wl_display_get_error(display) != 0;
}

bool window_system_connection_lost() {
    wl_display* display = glfw_display();
    if (!display) return false;
    // A compositor that died may not have been noticed yet: a failed write is
    // not an error to libwayland until a read finds the connection closed.
    wl_event_queue* queue = wl_display_create_queue(display);
    const bool lost = round_trip_within(display, queue, AnswerSeconds) != Answer::Given;
    wl_event_queue_destroy(queue);
    if (lost) std::fputs(LostConnection, stderr);
    return lost;
}
