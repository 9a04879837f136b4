// Running a windowed program under the X server in DISPLAY, for the probes.
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace probe {

using Clock = std::chrono::steady_clock;

struct Run {
    pid_t pid = -1;
    Window window = 0;
};

// Starts the program with its standard output discarded; -1 when it cannot be.
inline pid_t spawn(const char* program, char** env = environ) {
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, &actions, nullptr, argv, env) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts the program and waits for its top-level window to be mapped.
inline Run start(Display* dpy, const char* program) {
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, True);
    Run run;
    run.pid = spawn(program);
    while (run.pid > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && e.xmap.event == root) {
            run.window = e.xmap.window;
            break;
        }
    }
    XSelectInput(dpy, root, NoEventMask);
    return run;
}

inline void send_escape(Display* dpy, Window w) {
    XKeyEvent k{};
    k.type = KeyPress;
    k.display = dpy;
    k.window = w;
    k.root = DefaultRootWindow(dpy);
    k.keycode = XKeysymToKeycode(dpy, XK_Escape);
    k.same_screen = True;
    XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&k));
    XFlush(dpy);
}

inline int finish(Display* dpy, const Run& run) {
    send_escape(dpy, run.window);
    int status = 0;
    waitpid(run.pid, &status, 0);
    return status;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace probe
