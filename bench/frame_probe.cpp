// Times frames as the X server sees them: a frame is done when XDamage has
// reported every pixel of the window redrawn.
//   frame_probe drag PAIRS FRAMES WIDTHxHEIGHT PROGRAM FLOOR_PROGRAM
//     a left-button drag through XTest, one move per frame, at the given window
//     size: wall and CPU time (all threads, from /proc) per frame of both,
//     alternating the two in PAIRS pairs, and the ratios
//   frame_probe first PAIRS PROGRAM FLOOR_PROGRAM
//     exec until the first whole frame, each run with an empty shader cache
// Run in Orvanta.glsl's directory; LP_NUM_THREADS and the like pass through.
#include "x_run.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <signal.h>

namespace {

using namespace probe;

// Nanoseconds on a CPU of all threads of a process.
std::int64_t cpu_ns(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::int64_t total = 0;
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* t = readdir(d)) {
            if (t->d_name[0] == '.') continue;
            if (FILE* f = std::fopen((tasks + "/" + t->d_name + "/schedstat").c_str(), "r")) {
                std::int64_t ns = 0;
                if (std::fscanf(f, "%" SCNd64, &ns) == 1) total += ns;
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return total;
}

// Waits for the next X event up to the deadline; false when none came.
bool next_event(Display* dpy, XEvent* e, Clock::time_point deadline) {
    while (!XPending(dpy)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    XNextEvent(dpy, e);
    return true;
}

// Damage of one window, gathered until every row is covered.
class FrameWatch {
  public:
    FrameWatch(Display* dpy, int damage_event, Window w, int width, int height)
        : dpy_(dpy), event_(damage_event + XDamageNotify), window_(w), width_(width),
          rows_(height, 0) {
        damage_ = XDamageCreate(dpy, w, XDamageReportRawRectangles);
        XSync(dpy, False);
    }
    ~FrameWatch() { XDamageDestroy(dpy_, damage_); }

    // Waits until the window has been redrawn whole; false on timeout.
    bool wait_frame(std::chrono::seconds patience = std::chrono::seconds(20)) {
        std::fill(rows_.begin(), rows_.end(), 0);
        int done = 0;
        const int height = static_cast<int>(rows_.size());
        const auto deadline = Clock::now() + patience;
        XEvent e;
        while (done < height) {
            if (!next_event(dpy_, &e, deadline)) return false;
            if (e.type != event_) continue;
            const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
            if (d->drawable != window_) continue;
            const int x0 = std::max(0, int(d->area.x)),
                      x1 = std::min(width_, d->area.x + d->area.width);
            const int y0 = std::max(0, int(d->area.y)),
                      y1 = std::min(height, d->area.y + d->area.height);
            for (int y = y0; y < y1 && x1 > x0; ++y)
                if (rows_[y] < width_ && (rows_[y] += x1 - x0) >= width_) ++done;
        }
        return true;
    }

  private:
    Display* dpy_;
    int event_;
    Window window_;
    int width_;
    std::vector<int> rows_;
    Damage damage_ = 0;
};

struct Figures {
    double wall = -1, cpu = -1; // seconds per frame
};

Figures drag_frames(Display* dpy, int damage_event, const char* program, int frames, int width,
                    int height) {
    Figures f;
    Run run = start(dpy, program);
    if (run.pid <= 0) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XResizeWindow(dpy, run.window, width, height);
    XSync(dpy, False);
    {
        FrameWatch watch(dpy, damage_event, run.window, width, height);
        // The program draws again after the resize; wait for that whole frame.
        if (!watch.wait_frame()) {
            XResizeWindow(dpy, run.window, width, height); // no frame came: ask again
            if (!watch.wait_frame()) {
                finish(dpy, run);
                return f;
            }
        }
        int left = 0, top = 0;
        Window child;
        XTranslateCoordinates(dpy, run.window, DefaultRootWindow(dpy), 0, 0, &left, &top, &child);
        const int screen = DefaultScreen(dpy);
        const int x = left + width / 4, y = top + height / 2;
        XTestFakeMotionEvent(dpy, screen, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XFlush(dpy);
        // Orvanta draws nothing for the press itself (the picture is the same);
        // each move after it is a frame.
        bool ok = true;
        // A few frames first, so caches and the drag have settled.
        for (int i = 0; ok && i < 3; ++i) {
            XTestFakeMotionEvent(dpy, screen, x + 1 + i, y, CurrentTime);
            XFlush(dpy);
            ok = watch.wait_frame();
        }
        const auto t0 = Clock::now();
        const std::int64_t cpu0 = cpu_ns(run.pid);
        for (int i = 0; ok && i < frames; ++i) {
            XTestFakeMotionEvent(dpy, screen, x + (i % 2 ? 9 : 5), y, CurrentTime);
            XFlush(dpy);
            ok = watch.wait_frame();
        }
        if (ok) {
            f.wall = std::chrono::duration<double>(Clock::now() - t0).count() / frames;
            f.cpu = double(cpu_ns(run.pid) - cpu0) * 1e-9 / frames;
        }
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
    }
    finish(dpy, run);
    return f;
}

// Exec until the first whole frame, with a shader cache of its own, empty.
double first_frame(Display* dpy, int damage_event, const char* program) {
    char cache_template[] = "/tmp/orvanta-cache-XXXXXX";
    if (!mkdtemp(cache_template)) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MESA_SHADER_CACHE_DIR=", 22) != 0) env.emplace_back(*e);
    env.push_back(std::string("MESA_SHADER_CACHE_DIR=") + cache_template);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Every window the program makes is watched from its creation, so the
    // first frame cannot come before the watch.
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, True);
    const auto t0 = Clock::now();
    Run run;
    run.pid = spawn(program, envp.data());
    double seconds = -1;
    std::unique_ptr<FrameWatch> watch;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    XEvent e;
    while (run.pid > 0 && next_event(dpy, &e, deadline)) {
        if (e.type == CreateNotify && e.xcreatewindow.parent == root &&
            e.xcreatewindow.width == 800 && e.xcreatewindow.height == 600 && !watch) {
            run.window = e.xcreatewindow.window;
            watch = std::make_unique<FrameWatch>(dpy, damage_event, run.window, 800, 600);
            if (watch->wait_frame())
                seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            break;
        }
    }
    XSelectInput(dpy, root, NoEventMask);
    watch.reset();
    if (run.window) {
        finish(dpy, run);
    } else if (run.pid > 0) { // it made no window in time: do not leave it running
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
    std::string rm = std::string("rm -rf '") + cache_template + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", cache_template);
    return seconds;
}

struct Spread {
    double median, low, high;
};
Spread spread(const std::vector<double>& v) {
    return {median(v), *std::min_element(v.begin(), v.end()),
            *std::max_element(v.begin(), v.end())};
}

} // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    int damage_event = 0, damage_error = 0;
    if (!dpy || !XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        std::fprintf(stderr, "an X display with the DAMAGE extension is needed\n");
        return 2;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "drag" && argc == 7) {
        const int pairs = std::max(1, std::atoi(argv[2])), frames = std::max(1, std::atoi(argv[3]));
        int width = 0, height = 0;
        if (std::sscanf(argv[4], "%dx%d", &width, &height) != 2) return 2;
        std::vector<double> wall, cpu, ours_wall, ours_cpu, floor_wall, floor_cpu;
        for (int i = 0; i < pairs; ++i) {
            Figures f = drag_frames(dpy, damage_event, argv[6], frames, width, height);
            Figures o = drag_frames(dpy, damage_event, argv[5], frames, width, height);
            if (f.wall <= 0 || o.wall <= 0 || f.cpu <= 0) {
                std::fprintf(stderr, "pair %d: no frames measured\n", i + 1);
                return 1;
            }
            floor_wall.push_back(f.wall);
            floor_cpu.push_back(f.cpu);
            ours_wall.push_back(o.wall);
            ours_cpu.push_back(o.cpu);
            wall.push_back(o.wall / f.wall);
            cpu.push_back(o.cpu / f.cpu);
        }
        const Spread w = spread(wall), c = spread(cpu);
        std::printf(
            "drag %dx%d: orvanta %.2f ms wall %.2f ms CPU per frame, floor %.2f ms wall "
            "%.2f ms CPU; ratio wall %.3f (%.3f-%.3f), CPU %.3f (%.3f-%.3f), %d pairs of %d "
            "frames\n",
            width, height, 1e3 * median(ours_wall), 1e3 * median(ours_cpu),
            1e3 * median(floor_wall), 1e3 * median(floor_cpu), w.median, w.low, w.high, c.median,
            c.low, c.high, pairs, frames);
        return 0;
    }
    if (mode == "first" && argc == 5) {
        const int pairs = std::max(1, std::atoi(argv[2]));
        std::vector<double> ours, floor, ratio;
        for (int i = 0; i < pairs; ++i) {
            const double f = first_frame(dpy, damage_event, argv[4]);
            const double o = first_frame(dpy, damage_event, argv[3]);
            if (f <= 0 || o <= 0) {
                std::fprintf(stderr, "pair %d: no first frame seen\n", i + 1);
                return 1;
            }
            floor.push_back(f);
            ours.push_back(o);
            ratio.push_back(o / f);
        }
        const Spread r = spread(ratio);
        std::printf("first frame, empty shader cache: orvanta %.1f ms, floor %.1f ms; ratio %.3f "
                    "(%.3f-%.3f), %d pairs\n",
                    1e3 * median(ours), 1e3 * median(floor), r.median, r.low, r.high, pairs);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: %s drag PAIRS FRAMES WIDTHxHEIGHT PROGRAM FLOOR_PROGRAM\n"
                 "       %s first PAIRS PROGRAM FLOOR_PROGRAM\n",
                 argv[0], argv[0]);
    return 2;
}
