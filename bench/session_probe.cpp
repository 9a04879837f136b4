// Times whole runs of a windowed program on the X server in DISPLAY:
//   startup: from exec until the window is mapped and an Escape has been handled
//   idle:    CPU clock ticks used in 3 s without events after the first frame
//   drag:    CPU time per mouse move during a left-button drag of 200 moves
// Usage: session_probe PAIRS PROGRAM FLOOR_PROGRAM   (run in Orvanta.glsl's directory)
#include "x_run.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace probe;

// User plus system time of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[2048] = {};
    std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const char* p = std::strrchr(buf, ')'); // the command name may hold spaces
    long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                          &stime) != 2)
        return -1;
    return utime + stime;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double startup_seconds(Display* dpy, const char* program) {
    auto t0 = Clock::now();
    Run run = start(dpy, program);
    if (run.pid <= 0) return -1;
    finish(dpy, run);
    return seconds_since(t0);
}

// After the first frame has settled: ticks used in 3 s of no events.
long idle_ticks(Display* dpy, const char* program) {
    Run run = start(dpy, program);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long before = cpu_ticks(run.pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long used = cpu_ticks(run.pid) - before;
    finish(dpy, run);
    return used;
}

// CPU seconds per move of a 200-move drag, paced so each move is its own frame.
double drag_seconds_per_move(Display* dpy, const char* program) {
    Run run = start(dpy, program);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int screen = DefaultScreen(dpy);
    XTestFakeMotionEvent(dpy, screen, 200, 300, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long before = cpu_ticks(run.pid);
    for (int i = 0; i < 200; ++i) {
        XTestFakeMotionEvent(dpy, screen, 200 + (i * 3) % 600, 300, CurrentTime);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    long used = cpu_ticks(run.pid) - before;
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    finish(dpy, run);
    return static_cast<double>(used) / sysconf(_SC_CLK_TCK) / 200;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PAIRS PROGRAM FLOOR_PROGRAM\n", argv[0]);
        return 2;
    }
    const int pairs = std::max(1, std::atoi(argv[1]));
    const char* program = argv[2];
    const char* floor = argv[3];
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }

    // Alternate the two, so drifts of a shared machine hit both alike.
    startup_seconds(dpy, floor); // warm the caches for both
    startup_seconds(dpy, program);
    std::vector<double> ours, bare, ratios;
    for (int i = 0; i < pairs; ++i) {
        double b = startup_seconds(dpy, floor);
        double o = startup_seconds(dpy, program);
        bare.push_back(b);
        ours.push_back(o);
        ratios.push_back(o / b);
    }
    std::printf("startup   orvanta %.1f ms, bare window %.1f ms (medians of %d pairs): "
                "median ratio %.3f (goal <= 1.10)\n",
                1e3 * median(ours), 1e3 * median(bare), pairs, median(ratios));

    long idle = idle_ticks(dpy, program);
    long idleFloor = idle_ticks(dpy, floor);
    std::printf("idle      orvanta %ld clock ticks in 3 s, bare window %ld (goal 0)\n", idle,
                idleFloor);

    double drag = drag_seconds_per_move(dpy, program);
    double dragFloor = drag_seconds_per_move(dpy, floor);
    std::printf("drag      orvanta %.2f ms CPU per move, bare window %.2f ms: ratio %.2f\n",
                1e3 * drag, 1e3 * dragFloor, dragFloor > 0 ? drag / dragFloor : 0.0);
    XCloseDisplay(dpy);
    return 0;
}
