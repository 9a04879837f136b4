// The desktop's thread: it owns the bus links (the session bus, and the
// system bus for colord) and a client per service, and sleeps in poll() on
// them and on a pipe the loop writes to when it asks.
#include "desktop.h"

#include "clients.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

// State shared by the caller's side and the desktop's thread. wake_pipe and wake_loop are set
// before the thread starts and reset after it is joined, so they are read without the lock.
struct Desktop {
    std::thread thread;
    int wake_pipe[2] = {-1, -1};
    void (*wake_loop)() = nullptr;
    std::mutex lock; // guards what follows
    bool stop = false;
    // Flags, not a queue: several asks made before the thread looks become one.
    bool night_asked = false, scales_asked = false, placement_asked = false;
    bool colord_asked = false;
    PlacementQuestion placement;
    std::string profiles_display; // "": not asked
    DesktopNews news;
} desktop;

void wake_thread() {
    const char byte = 0;
    // A full pipe wakes the thread as well.
    if (::write(desktop.wake_pipe[1], &byte, 1) < 0) {
    }
}

template <typename Tell> void tell(Tell put) {
    {
        const std::lock_guard<std::mutex> hold(desktop.lock);
        put(desktop.news);
    }
    // Called with the lock released: the mutex is not recursive, so a callback that took the news
    // itself would deadlock.
    if (desktop.wake_loop) desktop.wake_loop();
}

void run_desktop() {
    // Declared before the clients built on them: locals go in reverse order, so the links outlast
    // their clients.
    BusLink link, system(BusLink::Bus::System);
    ColordProfiles colord(system, [](const std::vector<OutputProfileTold>& told) {
        tell([&](DesktopNews& news) { news.colord_told = true, news.colord = told; });
    });
    NightLights nights(link, [](const NightLight& n, int mutter) {
        tell([&](DesktopNews& news) {
            news.night_light_told = true, news.night_light = n, news.mutter = mutter;
        });
    });
    GnomeScales gnome(link, [](const std::vector<OfferedScales>& s) {
        tell([&](DesktopNews& news) { news.scales_told = true, news.scales = s; });
    });
    KWinScript kwin(link, [](const WindowPlacement& p) {
        tell([&](DesktopNews& news) { news.placement_told = true, news.placement = p; });
    });
    XRoot root(
        [](const std::vector<ScreenProfile>& read, bool all) {
            tell([&](DesktopNews& news) {
                news.profiles_told = true;
                // Profile reads add up until the news is taken, and one full read keeps
                // profiles_all true. Reads of one and two profiles leave three entries, where the
                // other news keeps just the latest.
                news.profiles_all = news.profiles_all || all;
                news.profiles.insert(news.profiles.end(), read.begin(), read.end());
            });
        },
        [](int pid) {
            tell([&](DesktopNews& news) { news.x_manager_told = true, news.x_manager = pid; });
        });
    for (;;) {
        bool night = false, scales = false, placement = false, profiles = false;
        PlacementQuestion question;
        std::string profiles_display;
        {
            const std::lock_guard<std::mutex> hold(desktop.lock);
            if (desktop.stop) break;
            // Each swap takes a request and clears it under the same lock, so one that comes later
            // stays set for the next pass.
            std::swap(night, desktop.night_asked);
            std::swap(scales, desktop.scales_asked);
            std::swap(placement, desktop.placement_asked);
            std::swap(profiles, desktop.colord_asked);
            question = desktop.placement;
            profiles_display = desktop.profiles_display;
        }
        // The name is copied, not cleared, so once set it goes to watch on every pass.
        if (!profiles_display.empty()) root.watch(profiles_display);
        if (night) nights.ask();
        if (scales) gnome.ask();
        if (placement) kwin.ask(question);
        if (profiles) colord.ask();
        // Processed after the asks and before poll, so the events and timeouts read below take in
        // the calls just made.
        link.process();
        system.process();
        root.process();
        // A descriptor of -1 is passed over by poll, and so is a timeout of -1.
        pollfd fds[4] = {{desktop.wake_pipe[0], POLLIN, 0},
                         {link.fd(), link.events(), 0},
                         {system.fd(), system.events(), 0},
                         {root.fd(), POLLIN, 0}};
        // The nearest timeout wins: from -1, 250 and 40, ms becomes 250, then 40. With all three
        // at -1, poll waits for a descriptor alone.
        int ms = -1;
        for (const int t : {link.timeout_ms(), system.timeout_ms(), root.timeout_ms()})
            if (t >= 0) ms = ms < 0 ? t : std::min(ms, t);
        ::poll(fds, 4, ms);
        char drained[64];
        // Ends when the pipe is empty, because its read end does not block. A byte drained here
        // belongs to a request already stored, which the next pass picks up.
        while (::read(desktop.wake_pipe[0], drained, sizeof drained) > 0) {
        }
    }
    // Ended while the clients are there: none of their questions still out
    // is answered now, into a client that is going.
    link.end();
    system.end();
}

// Stores first, wakes second: the other way round, the thread could drain the byte, find no
// request and sleep on. Without a running thread the request is dropped.
template <typename Ask> void ask(Ask put) {
    if (!desktop.thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(desktop.lock);
        put();
    }
    wake_thread();
}

} // namespace

void start_desktop(void (*wake)()) {
    if (desktop.thread.joinable() || ::pipe2(desktop.wake_pipe, O_NONBLOCK | O_CLOEXEC) < 0) return;
    desktop.wake_loop = wake;
    desktop.stop = false;
    desktop.news = DesktopNews{};
    desktop.thread = std::thread(run_desktop);
}

void ask_night_light() {
    ask([] { desktop.night_asked = true; });
}

void ask_colord_profiles() {
    ask([] { desktop.colord_asked = true; });
}

void ask_offered_scales() {
    ask([] { desktop.scales_asked = true; });
}

void watch_x_display(const std::string& display_name) {
    ask([&] { desktop.profiles_display = display_name; });
}

void ask_window_placement(const PlacementQuestion& question) {
    ask([&] { desktop.placement_asked = true, desktop.placement = question; });
}

DesktopNews take_desktop_news() {
    const std::lock_guard<std::mutex> hold(desktop.lock);
    // A moved-from value is unspecified, so fresh news replaces it and nothing is told twice.
    DesktopNews news = std::move(desktop.news);
    desktop.news = DesktopNews{};
    return news;
}

void stop_desktop() {
    if (!desktop.thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(desktop.lock);
        desktop.stop = true;
    }
    wake_thread();
    // Joined without the lock, which the thread needs to see stop. The pipe is closed afterwards,
    // since the thread polls it until it ends.
    desktop.thread.join();
    ::close(desktop.wake_pipe[0]);
    ::close(desktop.wake_pipe[1]);
    desktop.wake_pipe[0] = desktop.wake_pipe[1] = -1;
    desktop.wake_loop = nullptr;
}
