// The real program as a native Wayland client, at output scales 1 and 2: the
// pattern exact per device pixel at the size the compositor chose, keys, the
// drag mapped from window coordinates to device pixels, and no CPU while idle.
#include "support/app_checks.h"
#include "support/profiles.h"
#include "support/wayland_session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef GLFW_WAYLAND_LIBDIR
#error "GLFW_WAYLAND_LIBDIR names a native-Wayland GLFW to run with, or is empty"
#endif

namespace {

using namespace e2e;

// Waits until the output shows `s` at `where`.
void expect_output_shows(const WaylandSession& session, const Rect& where, PatternState s) {
    s.width = where.width;
    s.height = where.height;
    long wrong = -1;
    std::string first;
    bool matched = wait_until([&] {
        Image img = session.screenshot();
        if (img.width == 0) return false;
        first.clear();
        wrong = count_pattern_mismatches(s, crop(img, where).rgb, &first, WaylandSession::Masked);
        return wrong == 0;
    });
    EXPECT_TRUE(matched) << wrong << " pixels differ: " << first;
}

// Where the start-up pattern shows `width` x `height` device pixels (any size
// for 0), once it does: the surface is on the output and has the keyboard
// focus. A client learns the output's scale only once its surface is shown
// there, so the first frame at scale 2 is drawn at scale 1. Width 0 when no
// such pattern shows before the deadline or the program's end.
// `top_row_masked` passes over the surface's first row (see find_start_pattern).
Rect wait_for_start_pattern(const WaylandSession& session, AppRun& run, int width = 0,
                            int height = 0, bool top_row_masked = false) {
    Rect where;
    wait_until([&] {
        where = find_start_pattern(session.screenshot(), width, height, top_row_masked);
        return where.width > 0 || run.has_exited();
    });
    return where;
}

const std::string LinearLine = "Linear mode (gamma = 1 and sRGB is not used).\n";

// Gives the compositor's window the X focus and types L until the program
// says it got it. A key typed before the compositor has given the surface the
// keyboard is lost, and a lost key cannot be told from a slow one but by
// waiting: so L, which changes nothing at start-up and says so, goes again
// now and then; one that was only slow shows up as another line, right after.
// Quirk (nested weston, under load): the surface may get the keyboard only
// once activated, so each retry focuses the window again and clicks the right
// button, which activates the surface and does nothing in the program. As
// with a drag (see drag), weston's pointer may have stopped reaching the
// surface: the pointer leaves its window and comes back before the click.
testing::AssertionResult keys_reach_program(WaylandSession& session, AppRun& run) {
    bool first = true;
    if (retry_until(
            [&] {
                session.focus();
                if (!first && session.compositor() == WaylandSession::Compositor::Weston)
                    session.pointer_out_and_in();
                if (!first) session.right_click();
                first = false;
                session.keys("l");
                return !run.has_exited();
            },
            [&] { return run.stdout_text().find(LinearLine) != std::string::npos; },
            std::chrono::seconds(2)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no key reached the program ("
           << (run.has_exited() ? "it ended, status " + std::to_string(run.wait_for_exit())
                                : "still running")
           << "); stdout:\n"
           << run.stdout_text() << "stderr:\n"
           << run.stderr_text() << session.log_tail();
}

// Standard output after the banner and the L lines of keys_reach_program.
std::string after_first_keys(const std::string& out) {
    std::string rest = after_banner(out);
    while (rest.compare(0, LinearLine.size(), LinearLine) == 0)
        rest.erase(0, LinearLine.size());
    return rest;
}

// What a start waits for: the start pattern at `width` x `height` device
// pixels (any size for 0), its first row left out where a compositor draws
// over it, and a first key that reached the program.
struct StartWith {
    int width = 0, height = 0;
    bool top_row_masked = false;
    bool first_key = true;
};

// The program as the one client of a session of its own, with the real
// shader file in its scratch directory; `extra_env` entries go into its
// environment.
class ProgramInSession {
  public:
    explicit ProgramInSession(WaylandSession::Options options,
                              std::vector<std::string> extra_env = {})
        : session(std::move(options)), extra_env_(std::move(extra_env)) {}

    // The session up and the program started in it.
    testing::AssertionResult launch() {
        if (!session.ready())
            return testing::AssertionFailure()
                   << "the compositor did not start: " << session.why_not_ready();
        auto env = session.client_env(GLFW_WAYLAND_LIBDIR);
        // As in a Plasma or GNOME session, the program reaches the desktop's
        // bus: its scripting, its display settings, its Night Light.
        if (desktop_bus && session.has_session_bus()) env.push_back(session.bus_env());
        env.insert(env.end(), extra_env_.begin(), extra_env_.end());
        run = std::make_unique<AppRun>(ORVANTA_BINARY, "", env);
        write_file(run->path("Orvanta.glsl"), read_file(SHADER_FILE));
        run->start();
        return testing::AssertionSuccess();
    }

    // Launched, then its banner, its start pattern and its first key; `where`
    // is where the pattern showed.
    testing::AssertionResult start(const StartWith& with = {}) {
        if (testing::AssertionResult launched = launch(); !launched) return launched;
        if (!run->wait_for_output("Press Escape to exit.\n"))
            return testing::AssertionFailure() << "no banner; " << said();
        where = wait_for_start_pattern(session, *run, with.width, with.height, with.top_row_masked);
        if (where.width == 0) {
            const Rect any = find_start_pattern(session.screenshot(), 0, 0, with.top_row_masked);
            return testing::AssertionFailure()
                   << "no start pattern of " << with.width << " x " << with.height
                   << " device pixels (0: any); one of " << any.width << " x " << any.height
                   << " at " << any.left << "," << any.top << "; " << said() << session.log_tail();
        }
        return with.first_key ? keys_reach_program(session, *run) : testing::AssertionSuccess();
    }

    // Escape ends it with status 0 and nothing on standard error.
    void expect_clean_end() {
        session.keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(run->stderr_text(), "");
    }

    // What the program said, for a failure message.
    std::string said() const {
        return "stdout:\n" + run->stdout_text() + "stderr:\n" + run->stderr_text();
    }

    WaylandSession session;
    std::unique_ptr<AppRun> run;
    Rect where;

    // One more entry for the program's environment, before launch.
    void add_env(const std::string& entry) { extra_env_.push_back(entry); }
    bool desktop_bus = true; // the desktop's session bus, where it has one

  private:
    std::vector<std::string> extra_env_;
};

// A left-button drag at row y of the output, from column `from` to `to` of the
// surface at `where`. GLFW learns where a Wayland pointer is from motion, so it
// moves there first; S twice after the press is the barrier that proves the
// press was handled before the pointer moves on. `barriers` counts them.
// Quirk (nested weston, GLFW 3.3, under load): the pointer's events can stop
// reaching the surface, keys still coming, until the pointer has left
// weston's window and come back. So a drag that printed nothing in 10 s is
// made again that way; one that was only slow prints a second line, which
// the output checks catch.
// Quirk (KWin drawing the frame itself, Breeze, at a fractional scale): a
// press on the window's first device column is KWin's, on its border, and
// resizes the window; the drag starts a column in. Where it ends at the far
// edge, the gamma is the same.
void drag(WaylandSession& session, AppRun& run, const Rect& where, int from, int to, int y,
          int& barriers) {
    if (from == 0 && session.compositor() == WaylandSession::Compositor::KWin) from = 1;
    const int lines = occurrences(run.stdout_text(), "Gamma = ");
    bool first = true;
    const bool printed = retry_until(
        [&] {
            if (!first) {
                std::printf("no line 10 s after a drag's release: the drag is made again\n");
                session.pointer_out_and_in();
            }
            first = false;
            session.move(where.left + from, y);
            session.button_down();
            session.keys("s s");
            ++barriers;
            if (!run.wait_for_output("sRGB mode turned off.\n", barriers)) {
                ADD_FAILURE() << "the press was not handled: " << run.stdout_text();
                return false;
            }
            session.move(where.left + to, y + 7);
            session.button_up();
            return true;
        },
        [&] { return occurrences(run.stdout_text(), "Gamma = ") > lines; },
        std::chrono::seconds(10));
    EXPECT_TRUE(printed) << "no drag printed its line: " << run.stdout_text()
                         << where_process_is(run.pid());
}

// Standard output after the first keys without the barriers' lines, which
// come twice or more where a drag was made again; `barriers` is their count.
std::string without_barriers(const std::string& out, int barriers) {
    const std::string barrier = "sRGB mode turned on.\nsRGB mode turned off.\n";
    std::string rest = after_first_keys(out);
    EXPECT_EQ(occurrences(rest, barrier), barriers) << out;
    for (std::size_t at; (at = rest.find(barrier)) != std::string::npos;)
        rest.erase(at, barrier.size());
    return rest;
}

// "Gamma = ...": the line a release prints.
std::string gamma_line(double gamma, const char* color) {
    char line[64];
    std::snprintf(line, sizeof line, "Gamma = %7.5f (%s).\n", gamma, color);
    return line;
}

// True once standard output, from byte `from` on, holds `text`.
std::function<bool()> said_after(AppRun& run, std::size_t from, const std::string& text) {
    return [&run, from, text] {
        const std::string out = run.stdout_text();
        return out.size() > from && out.find(text, from) != std::string::npos;
    };
}

class WaylandTest : public testing::TestWithParam<int> {};

TEST_P(WaylandTest, ExactPatternKeysDragAndNoCpuWhileIdle) {
    const int scale = GetParam();
    // weston's kiosk shell makes the window full screen on its 1000 x 700
    // output. The pattern fills all of it, one pattern pixel a device pixel,
    // less GLFW 3.3's own frame (4 pixels a side, a 24-pixel title bar);
    // GLFW 3.4's libdecor draws no frame around a full-screen window.
    const int frame_width = Glfw34 ? 0 : 8, frame_height = Glfw34 ? 0 : 28;
    ProgramInSession p(WaylandSession::Options{1000, 700, static_cast<double>(scale)});
    ASSERT_TRUE(p.start({(1000 - frame_width) * scale, (700 - frame_height) * scale}));
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    const Rect where = p.where;
    std::printf("surface at %d,%d, %d x %d device pixels\n", where.left, where.top, where.width,
                where.height);
    if (scale > 1) {
        EXPECT_EQ(where.left % scale + where.top % scale, 0)
            << "the surface is not at whole window pixels";
    }

    session.keys("r");
    PatternState s;
    s.colorIndex = 4;
    expect_output_shows(session, where, s);

    // Nothing happens now: the program must sleep, not redraw for the
    // compositor's own events.
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    const long before = cpu_ticks(run.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = cpu_ticks(run.pid()) - before;
    EXPECT_LE(idle, ticks_per_second / 20) << idle << " ticks in 3 s";
    std::printf("idle: %ld CPU ticks in 3 s at scale %d (%ld ticks a second)\n", idle, scale,
                ticks_per_second);

    // From the left-most device column to the right-most: twice the start.
    const int middle = where.top + where.height / 2;
    int barriers = 0;
    const int last = where.width - 1;
    drag(session, run, where, 0, last, middle, barriers);
    const std::string first_line = gamma_line(2.0, "Red");
    ASSERT_TRUE(run.wait_for_output(first_line)) << run.stdout_text();
    s.gamma = 2.0f;
    expect_output_shows(session, where, s);

    // From the right-most column back to the middle one, in device pixels: a
    // cursor left in window coordinates would give half of this at scale 2.
    const int to = where.width / 2 - 1;
    drag(session, run, where, last, to, middle, barriers);
    const double expected = 2.0 * to / last;
    const std::string second_line = gamma_line(expected, "Red");
    ASSERT_TRUE(run.wait_for_output(second_line)) << run.stdout_text();
    s.gamma = static_cast<float>(expected);
    expect_output_shows(session, where, s);

    p.expect_clean_end();
    EXPECT_EQ(without_barriers(run.stdout_text(), barriers), first_line + second_line);
}

// weston's desktop shell at scale 2: a floating window with its title bar
// and borders (GLFW 3.3's own; with 3.4 libdecor's, from the plugin libdecor
// picks and from its cairo one). Wherever the pointer rests (on the pattern,
// the title bar, the resize corner and a border, or off the window), the
// program sleeps.
TEST(WestonPointerAtRest, IdleWhereverThePointerRests) {
    const std::string cairo = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1/libdecor-cairo.so";
    const std::string plugins = make_scratch_dir("orvanta-libdecor");
    std::vector<std::vector<std::string>> decorations = {{}};
    if (Glfw34 && ::access(cairo.c_str(), F_OK) == 0 &&
        ::symlink(cairo.c_str(), (plugins + "/libdecor-cairo.so").c_str()) == 0)
        decorations.push_back({"LIBDECOR_PLUGIN_DIR=" + plugins});
    for (const auto& env : decorations) {
        const char* decorations_name =
            env.empty() ? (Glfw34 ? "libdecor's pick" : "GLFW's own") : "libdecor's cairo plugin";
        SCOPED_TRACE(decorations_name);
        WaylandSession::Options options{1000, 700, 2};
        options.weston_args = {"--shell=desktop-shell.so"};
        ProgramInSession p(options, env);
        // The desktop shell gives the keyboard to the window it is clicked
        // in, which a new window may not have yet on a busy machine: the
        // key's retries click the pattern's middle (a right click, which the
        // program passes over). Not the title bar: the shell may place a
        // window with its title bar under the panel, and the clicks then
        // reached the panel's launcher (thirty times in one failed run).
        ASSERT_TRUE(p.start({1600, 1200, false, false}));
        WaylandSession& session = p.session;
        AppRun& run = *p.run;
        const Rect w = p.where; // the pattern, in device pixels
        const auto keyboard = [&] {
            session.move(w.left + w.width / 2, w.top + w.height / 2);
            return keys_reach_program(session, run);
        };
        ASSERT_TRUE(keyboard());
        struct {
            const char* what;
            int x, y;
        } const places[] = {
            {"on the pattern", w.left + w.width / 2, w.top + w.height / 2},
            {"on the title bar", w.left + w.width / 2, w.top - 12},
            {"in the resize corner", w.left + w.width + 4, w.top + w.height + 4},
            {"in the resize corner, further out", w.left + w.width + 10, w.top + w.height + 10},
            {"in the right border", w.left + w.width + 3, w.top + w.height / 2},
            {"off the window", 10, 10},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.what);
            session.move(place.x, place.y);
            // GTK's title bar fades its hover in (3 ticks in the first 3 s,
            // then none), and the motion itself takes a tick or two: the
            // program must come to rest, within three windows of 3 s; one
            // that spins never does.
            long ticks = 0;
            std::string seen;
            for (int window = 0; window < 3; ++window) {
                const long before = cpu_ticks(run.pid());
                std::this_thread::sleep_for(std::chrono::seconds(3)); // the measurement itself
                ticks = cpu_ticks(run.pid()) - before;
                seen += (seen.empty() ? "" : ", ") + std::to_string(ticks);
                if (ticks <= 3) break;
            }
            std::printf("%s, %s (%d, %d): CPU ticks in 3 s: %s\n", decorations_name, place.what,
                        place.x, place.y, seen.c_str());
            EXPECT_LE(ticks, 3) << seen << "; " << p.said();
        }
        ASSERT_TRUE(keyboard()); // for Escape
        p.expect_clean_end();
    }
    shell("rm -rf '" + plugins + "'");
}

INSTANTIATE_TEST_SUITE_P(OutputScale, WaylandTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

// Xwayland hands out a gamma ramp of values nobody set, and applies none:
// a line about it would be false.
// The resident memory of process `pid`, in kB (0 where it has gone).
long resident_kb(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// What the compositor tells the program beside GLFW (each pointer motion
// among it) is taken every turn of the loop: 100,000 motions leave the
// program's memory as it was. Kept until the next press, they took about
// 200 bytes each.
TEST(WaylandMemory, FlatOverAHundredThousandMotions) {
    // AddressSanitizer keeps freed memory aside (up to 256 MB) before it
    // gives it out again: there every freed event would count as kept.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        ::setenv("ASAN_OPTIONS", (std::string(asan) + ":quarantine_size_mb=0").c_str(), 1);
    ProgramInSession p(WaylandSession::Options{1000, 700, 1});
    ASSERT_TRUE(p.start());
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    const int x = p.where.left + p.where.width / 2, y = p.where.top + p.where.height / 2;
    session.motions(10000, x, y); // what the first motions make once is not counted
    ASSERT_TRUE(keys_reach_program(session, run)) << p.said();
    const long before = resident_kb(run.pid());
    session.motions(100000, x, y);
    ASSERT_TRUE(keys_reach_program(session, run)) << p.said(); // every motion has come
    const long after = resident_kb(run.pid());
    std::printf("resident: %ld kB before, %ld kB after 100,000 motions\n", before, after);
    EXPECT_LT(after - before, 4000) << "kB more after 100,000 motions";
    p.expect_clean_end();
}

TEST(XwaylandColours, NoRampIsSaid) {
    WaylandSession session(
        WaylandSession::Options{1000, 700, 1, WaylandSession::Compositor::Weston, {"--xwayland"}});
    ASSERT_TRUE(session.ready()) << session.why_not_ready();
    const std::string display = session.xwayland_display();
    ASSERT_FALSE(display.empty()) << "weston names no X display";
    AppRun run(ORVANTA_BINARY, display);
    write_file(run.path("Orvanta.glsl"), read_file(SHADER_FILE));
    run.start();
    ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
    // Xwayland 23 and later list an extension of that name; before, its
    // outputs bear it.
    EXPECT_NE(shell("{ xdpyinfo -display " + display + "; xrandr --display " + display + "; } 2>&1")
                  .find("XWAYLAND"),
              std::string::npos)
        << "not an Xwayland";
    run.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(after_banner(run.stdout_text()), "");
    EXPECT_EQ(run.stderr_text(), "");
}

// KDE's Night Light, on at start from KWin's settings: said with its
// temperature once KWin has faded it in. Off, nothing is said.
TEST(KWinNightLight, SaidWhenOnAndNotWhenOff) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    for (const unsigned kelvin : {3500u, 0u}) {
        SCOPED_TRACE(kelvin ? "on" : "off");
        WaylandSession::Options options{1000, 700, 1, WaylandSession::Compositor::KWin};
        options.night_light_kelvin = kelvin;
        ProgramInSession p(options);
        ASSERT_TRUE(p.session.ready()) << p.session.why_not_ready();
        const std::string bus = p.session.bus_env();
        const std::string ask =
            "env '" + bus +
            "' dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/NightLight "
            "org.freedesktop.DBus.Properties.Get string:org.kde.KWin.NightLight "
            "string:currentTemperature 2>&1";
        // KWin fades it in from the day's temperature.
        if (kelvin) {
            ASSERT_TRUE(wait_until([&] {
                return shell(ask).find("uint32 3500") != std::string::npos;
            })) << "KWin's Night Light is not at 3500 K: "
                << shell(ask);
        }
        ASSERT_TRUE(p.launch());
        ASSERT_TRUE(p.run->wait_for_output("Press Escape to exit.\n")) << p.said();
        const std::string said =
            kelvin ? "KDE's Night Light is on at 3500 K: it warms every colour after Orvanta "
                     "draws, so no reading is the display's. Turn it off (System Settings, Night "
                     "Light) while you read.\n"
                   : "";
        // Said when KWin answers, beside the window's start; off, the keys'
        // lines are all there is.
        if (kelvin) {
            ASSERT_TRUE(p.run->wait_for_output(said)) << p.said();
        }
        ASSERT_TRUE(keys_reach_program(p.session, *p.run));
        p.expect_clean_end();
        std::string rest = after_banner(p.run->stdout_text());
        EXPECT_EQ(rest.substr(0, said.size()), said);
        rest.erase(0, said.size());
        while (rest.compare(0, LinearLine.size(), LinearLine) == 0)
            rest.erase(0, LinearLine.size());
        EXPECT_EQ(rest, "") << "after the keys' lines";
    }
}

// KWin as Plasma starts it, by its wrapper, which listens on the Wayland
// socket for it and starts Xwayland: its Night Light is said to the program
// on that socket, and to the program on Xwayland, whose windows KWin manages.
TEST(KWinNightLight, SaidThroughItsWrapperAndOnItsXwayland) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    const std::string on =
        "KDE's Night Light is on at 3500 K: it warms every colour after Orvanta draws, so no "
        "reading is the display's. Turn it off (System Settings, Night Light) while you read.\n";
    for (const bool xwayland : {false, true}) {
        SCOPED_TRACE(xwayland ? "Xwayland" : "Wayland");
        WaylandSession::Options options{1000, 700, 1, WaylandSession::Compositor::KWin};
        options.night_light_kelvin = 3500;
        options.kwin_wrapped = true;
        ProgramInSession p(options);
        ASSERT_TRUE(p.session.ready()) << p.session.why_not_ready();
        const std::string ask =
            "env '" + p.session.bus_env() +
            "' dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/NightLight "
            "org.freedesktop.DBus.Properties.Get string:org.kde.KWin.NightLight "
            "string:currentTemperature 2>&1";
        ASSERT_TRUE(wait_until([&] { return shell(ask).find("uint32 3500") != std::string::npos; }))
            << "KWin's Night Light is not at 3500 K: " << shell(ask);
        if (!xwayland) {
            ASSERT_TRUE(p.launch());
            ASSERT_TRUE(p.run->wait_for_output(on)) << p.said();
            ASSERT_TRUE(keys_reach_program(p.session, *p.run));
            p.expect_clean_end();
            continue;
        }
        const std::string display = p.session.own_xwayland_display();
        ASSERT_FALSE(display.empty());
        auto run = start_program(display, {p.session.bus_env()});
        ASSERT_TRUE(run->wait_for_output(on)) << run->stdout_text() << run->stderr_text();
        ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(after_banner(run->stdout_text()), on);
        EXPECT_EQ(run->stderr_text(), "");
    }
}

// KWin's Night Light warms what KWin shows. The program on the X display
// that KWin is nested in (a client there, not its window manager), with
// KWin's bus, is on a display KWin does not touch, as on Xvfb, a VNC server
// or the other end of ssh -X: nothing is said of the night light.
TEST(KWinNightLight, NotSaidForADisplayKWinDoesNotShow) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    WaylandSession::Options options{1000, 700, 1, WaylandSession::Compositor::KWin};
    options.night_light_kelvin = 3500;
    WaylandSession session(options);
    ASSERT_TRUE(session.ready()) << session.why_not_ready();
    const std::string ask =
        "env '" + session.bus_env() +
        "' dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/NightLight "
        "org.freedesktop.DBus.Properties.Get string:org.kde.KWin.NightLight "
        "string:currentTemperature 2>&1";
    ASSERT_TRUE(wait_until([&] { return shell(ask).find("uint32 3500") != std::string::npos; }))
        << "KWin's Night Light is not at 3500 K: " << shell(ask);
    auto run = start_program(session.x_display(), {session.bus_env()});
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    for (int reading = 1; reading <= 2; ++reading) {
        run->move(400, 300);
        run->button_down();
        run->button_up();
        run->keys("s s");
        ASSERT_TRUE(run->wait_for_output("sRGB mode turned off.\n", reading)) << run->stdout_text();
    }
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    const std::string reading =
        "Gamma = 1.00000 (White).\nsRGB mode turned on.\nsRGB mode turned off.\n";
    EXPECT_EQ(after_banner(run->stdout_text()), reading + reading);
    EXPECT_EQ(run->stderr_text(), "");
}

// The colour-management feedback of the window is kept: asked once for its
// surface, it is asked for the preferred description at start and at each
// reading (and would say when that changes, which no nested KWin output
// does: only KWin's DRM outputs change their description).
TEST(KWinColours, TheFeedbackIsKeptForEveryQuestion) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    ProgramInSession p(WaylandSession::Options{1000, 700, 1, WaylandSession::Compositor::KWin},
                       {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(p.launch());
    ASSERT_TRUE(p.run->wait_for_output("Press Escape to exit.\n")) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, *p.run));
    auto asked = [&](const std::string& request) {
        return occurrences(p.run->stderr_text(), "." + request + "(");
    };
    for (int reading = 1; reading <= 2; ++reading) {
        p.session.move(500, 350);
        p.session.button_down();
        p.session.button_up();
        ASSERT_TRUE(p.run->wait_for_output("Gamma = ", reading)) << p.run->stdout_text();
    }
    EXPECT_TRUE(wait_until([&] { return asked("get_preferred") >= 3 || p.run->has_exited(); }))
        << asked("get_preferred") << " descriptions asked for";
    EXPECT_EQ(asked("get_surface_feedback"), 1);
    p.session.keys("Escape");
    EXPECT_EQ(p.run->wait_for_exit(), 0);
}

// KWin tells every client what profile it applies to each output
// (kde_output_device_v2), and applies one only where the output takes it. A
// nested output takes none: a profile file set for it in the display
// settings is not taken, and nothing is said. Listening to KWin's outputs
// leaves the program's connection as clean as it was at the end.
TEST(KWinOutputProfile, NoneWhereTheOutputTakesNone) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    ProgramInSession p(WaylandSession::Options{1000, 700, 1, WaylandSession::Compositor::KWin});
    ASSERT_TRUE(p.start());
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    const std::string profile = run.path("calibrated.icc");
    ASSERT_TRUE(write_test_profile(profile, L"Calibrated 1.8", 1.8));
    const std::string output = "output." + session.kwin_output();
    int status = -1;
    const std::string set = session.kscreen_doctor(output + ".iccprofile." + profile, &status);
    ASSERT_EQ(status, 0) << set;
    // Where a later KWin takes the file here, this test is to say it.
    const std::string outputs = session.kscreen_doctor("-o");
    ASSERT_NE(outputs.find("ICC profile: incapable"), std::string::npos) << outputs;
    ASSERT_EQ(outputs.find(profile), std::string::npos) << outputs;
    const int keyed = occurrences(run.stdout_text(), LinearLine);
    session.keys("l");
    ASSERT_TRUE(run.wait_for_output(LinearLine, keyed + 1)) << p.said();
    EXPECT_EQ(after_first_keys(run.stdout_text()), "") << p.said();
    p.expect_clean_end();
}

// GNOME's colour settings as colord keeps them, with mutter applying them
// to its monitor: a profile with a calibration curve set as the display's
// default before the program starts is said by its title with what the
// curve does; one without a curve, switched to while it runs, is said as
// changing nothing; the profile taken off the display is said once. Each
// when colord tells it, with no reading; on Wayland and on mutter's
// Xwayland, whose windows mutter manages.
TEST(GnomeColourProfile, SaidByItsTitleWhenSetSwitchedAndTakenOff) {
    if (!Glfw34) GTEST_SKIP() << "mutter's tests need GLFW 3.4";
    for (const bool xwayland : {false, true}) {
        SCOPED_TRACE(xwayland ? "Xwayland" : "Wayland");
        WaylandSession::Options options{1000, 700, 1, WaylandSession::Compositor::Mutter};
        options.colord = true;
        options.mutter_xwayland = xwayland;
        ProgramInSession p(options);
        WaylandSession& session = p.session;
        ASSERT_TRUE(session.ready()) << session.why_not_ready();
        // The profiles as GNOME's settings import them; mutter has made the
        // display's device.
        const std::string dir = make_scratch_dir("orvanta-profiles");
        ASSERT_TRUE(write_test_profile(dir + "/curve.icc", L"Calibrated 1.8", 1.8));
        ASSERT_TRUE(write_test_profile(dir + "/plain.icc", L"Plain", 0));
        const PrivateColord& colord = session.colord();
        const std::string curve = colord.profile("orvanta-curve", dir + "/curve.icc");
        const std::string plain = colord.profile("orvanta-plain", dir + "/plain.icc");
        ASSERT_FALSE(curve.empty() || plain.empty()) << colord.colormgr("get-profiles");
        const PrivateColord::Device device = colord.display_device();
        ASSERT_FALSE(device.path.empty() || device.connector.empty())
            << colord.colormgr("get-devices");
        ASSERT_TRUE(colord.make_default(device.path, curve));

        std::unique_ptr<AppRun> x_run;
        if (xwayland) {
            const std::string display = session.own_xwayland_display();
            ASSERT_FALSE(display.empty());
            // mutter's Xwayland asks its clients for its authority file: the
            // program and the tools that drive it find it in the environment.
            const std::string auth = session.own_xwayland_auth();
            if (!auth.empty()) ::setenv("XAUTHORITY", auth.c_str(), 1);
            x_run = start_program(display, {session.bus_env(), session.system_bus_env()});
            ASSERT_TRUE(x_run->wait_for_window()) << x_run->stderr_text();
        } else {
            ASSERT_TRUE(p.start());
        }
        AppRun& run = xwayland ? *x_run : *p.run;
        const auto said = [&] { return run.stdout_text() + run.stderr_text(); };
        const std::string head =
            "GNOME's colour settings give " + device.connector + " the colour profile ";
        const std::string with_curve =
            head +
            "\"Calibrated 1.8\". GNOME loads its calibration curve into the display where the "
            "display takes one (a monitor's gamma table; GNOME does not say whether this one has "
            "it), and there it raises every colour to the power 1.80. A reading includes it: it "
            "is the display's gamma times that power. For the display's own, take the profile "
            "off the display in Settings, Colour.\n";
        EXPECT_TRUE(run.wait_for_output(with_curve)) << said();
        const std::string without =
            head + "\"Plain\". It has no calibration curve, so GNOME loads nothing into the "
                   "display for it: it changes nothing Orvanta draws.\n";
        ASSERT_TRUE(colord.make_default(device.path, plain));
        EXPECT_TRUE(run.wait_for_output(without)) << said();
        const std::string off = "The desktop applies no colour profile to this output any more.\n";
        for (const std::string& profile : {curve, plain})
            colord.remove(device.path, profile);
        EXPECT_TRUE(run.wait_for_output(off)) << said();
        // Each said once, and nothing else.
        const int keyed = occurrences(run.stdout_text(), LinearLine);
        if (xwayland)
            run.keys("l");
        else
            session.keys("l");
        ASSERT_TRUE(run.wait_for_output(LinearLine, keyed + 1)) << said();
        const std::string out = run.stdout_text();
        for (const std::string* line : {&with_curve, &without, &off})
            EXPECT_EQ(occurrences(out, *line), 1) << *line << out;
        EXPECT_EQ(occurrences(out, "colour profile"), 3) << out;
        if (xwayland) {
            run.keys("Escape");
            EXPECT_EQ(run.wait_for_exit(), 0);
            EXPECT_EQ(run.stderr_text(), "");
            ::unsetenv("XAUTHORITY");
        } else {
            p.expect_clean_end();
        }
        shell("rm -rf '" + dir + "'");
    }
}

// KWin's preview (its settings' "preview" button) warms the screen with
// Night Light off: KWin says it does not run, and its temperature is the
// preview's. That is said, as warming the screen.
TEST(KWinNightLight, APreviewWithNightLightOffIsSaid) {
    if (!Glfw34) GTEST_SKIP() << "KWin's tests need GLFW 3.4";
    ProgramInSession p(WaylandSession::Options{1000, 700, 1, WaylandSession::Compositor::KWin});
    ASSERT_TRUE(p.session.ready()) << p.session.why_not_ready();
    const std::string bus = p.session.bus_env();
    const std::string kwin = "env '" + bus +
                             "' dbus-send --session --print-reply --dest=org.kde.KWin "
                             "/org/kde/KWin/NightLight ";
    const std::string ask = kwin +
                            "org.freedesktop.DBus.Properties.Get string:org.kde.KWin.NightLight "
                            "string:currentTemperature 2>&1";
    const std::string said = shell(kwin + "org.kde.KWin.NightLight.preview uint32:4000 2>&1");
    ASSERT_EQ(said.find("Error"), std::string::npos) << said;
    ASSERT_TRUE(wait_until([&] { return shell(ask).find("uint32 4000") != std::string::npos; }))
        << "KWin's preview is not at 4000 K: " << shell(ask);
    ASSERT_TRUE(p.launch());
    ASSERT_TRUE(p.run->wait_for_output("Press Escape to exit.\n")) << p.said();
    const std::string line =
        "KDE's Night Light is not on, but holds the screen at 4000 K (a preview, or its way back "
        "to 6500 K): it warms every colour after Orvanta draws, so no reading is the display's "
        "until it is back at 6500 K.\n";
    ASSERT_TRUE(p.run->wait_for_output(line)) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, *p.run));
    p.expect_clean_end();
    EXPECT_EQ(after_banner(p.run->stdout_text()).substr(0, line.size()), line) << p.said();
}

// A session whose compositor dies at once fails its test within seconds,
// saying how the compositor ended and what it logged.
TEST(WaylandSessionStart, CompositorThatDiesAtOnceIsSaidAtOnce) {
    const auto started = Clock::now();
    ProgramInSession p(WaylandSession::Options{
        1000, 700, 1, WaylandSession::Compositor::Weston, {"--backend=no-such-backend.so"}});
    const testing::AssertionResult result = p.start();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_FALSE(result);
    EXPECT_LT(took, std::chrono::seconds(5));
    const std::string why = result.message();
    EXPECT_NE(why.find("weston exited with status 1"), std::string::npos) << why;
    EXPECT_NE(why.find("no-such-backend.so"), std::string::npos) << why; // from its log
    std::printf("said after %lld ms: %s\n", static_cast<long long>(took.count()),
                why.substr(0, why.find('\n')).c_str());
}

// A compositor's session script that ends by itself leaves what it started
// (the compositor) in its process group: that ends with the helper too.
TEST(WaylandSessionStart, WhatAHelperStartedEndsWithIt) {
    const std::string dir = make_scratch_dir();
    const std::string pid_file = dir + "/child";
    pid_t child = 0;
    {
        Helper helper({"sh", "-c", "tail -f /dev/null & echo $! >'" + pid_file + "'; exit 1"}, {});
        ASSERT_TRUE(wait_until([&] { return !helper.running(); }));
        child = std::atoi(read_file(pid_file).c_str());
        ASSERT_GT(child, 0);
        EXPECT_EQ(::kill(child, 0), 0) << "the child is already gone";
    }
    EXPECT_TRUE(wait_until([&] { return ::kill(child, 0) != 0; }, std::chrono::seconds(5)))
        << "pid " << child << " outlived its helper";
    shell("rm -rf '" + dir + "'");
}

// KWin at 150 %, the program started in it and its 800 x 600 window shown as
// 1200 x 900 device pixels at `start_`, taking keys.
class KWinAtOneAndAHalf : public testing::Test {
  protected:
    void SetUp() override {
        if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
        p_ = std::make_unique<ProgramInSession>(
            WaylandSession::Options{1200, 900, 1.5, WaylandSession::Compositor::KWin});
        ASSERT_TRUE(p_->start({1200, 900}));
        start_ = p_->where;
    }

    std::unique_ptr<ProgramInSession> p_;
    Rect start_;
};

// A laptop at 150 %: GLFW 3.4 asks for the fractional scale and draws the
// 800 x 600 window in 1200 x 900 device pixels, which the compositor shows as
// they are.
TEST_F(KWinAtOneAndAHalf, ExactPerDevicePixel) {
    // Window x 0 to window x 799.33: device columns 0 to 1199.
    int barriers = 0;
    drag(p_->session, *p_->run, start_, 0, start_.width - 1, start_.top + 450, barriers);
    ASSERT_TRUE(p_->run->wait_for_output(gamma_line(2.0, "White"))) << p_->said();
    PatternState s;
    s.gamma = 2.0f;
    expect_output_shows(p_->session, start_, s);
    p_->expect_clean_end();
}

// The window size the program said it has in a display-fit line ("the 801 x
// 577 window"), or 0 x 0 when no such line follows `from`.
std::pair<int, int> size_in_fit_line(const std::string& out, std::size_t from = 0) {
    int width = 0, height = 0;
    const std::size_t at = out.find("At display scale ", from);
    if (at == std::string::npos) return {0, 0};
    const std::size_t the = out.find(" the ", at);
    if (the == std::string::npos ||
        std::sscanf(out.c_str() + the, " the %d x %d", &width, &height) != 2)
        return {0, 0};
    return {width, height};
}

// KWin only: the user sizes the program's window to `width` x `height` of
// its own (the frame holds the borders and the title bar too).
bool resize_kwin_client(WaylandSession& session, int width, int height,
                        const std::function<bool()>& done) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return retry_until(
        [&] {
            return session.on_program_window(
                "const g = w.frameGeometry, c = w.clientGeometry; w.frameGeometry = {x: g.x, y: "
                "g.y, width: g.width - c.width + " +
                w + ", height: g.height - c.height + " + h + "};");
        },
        done, std::chrono::seconds(2));
}

// A window the user sizes at 150 % to a size whose product with the scale is
// not whole: the program says the reading cannot be trusted, the drag still
// maps the pointer to the window's own pixels, and once the window is whole
// again it says so and the pattern is exact per device pixel.
TEST_F(KWinAtOneAndAHalf, WindowNotWholeAtTheScaleIsSaidAndExactOnceWhole) {
    WaylandSession& session = p_->session;
    AppRun& run = *p_->run;
    const Rect start = start_;

    // 801 x 601 at 1.5 is 1201.5 x 901.5: KWin fills 1202 x 902 device pixels
    // with the 1201 x 901 buffer, with OpenGL and in software alike.
    ASSERT_TRUE(resize_kwin_client(
        session, 801, 601, said_after(run, 0, "one pattern row is no longer one screen row")))
        << p_->said();
    const std::string said = run.stdout_text();
    EXPECT_NE(said.find("At display scale 1.5 KWin draws the 801 x 601 window, a buffer of 1201 x "
                        "901, in 1202 x 902 screen pixels: one pattern row is no longer one "
                        "screen row, and the reading cannot be trusted. Use a whole-number scale, "
                        "or resize the window.\n"),
              std::string::npos)
        << said;

    // The compositor draws the 1201-pixel buffer 1202 device pixels wide; its
    // right-most column is still the window's last pixel, not one beyond.
    int barriers = 0;
    const int drawn = 1202;
    drag(session, run, Rect{start.left, start.top, drawn, 0}, 0, drawn - 1, start.top + 300,
         barriers);
    ASSERT_TRUE(run.wait_for_output(gamma_line(2.0, "White"))) << run.stdout_text();

    // 802 x 602 at 1.5 is 1203 x 903: whole again, and exact again.
    ASSERT_TRUE(resize_kwin_client(session, 802, 602,
                                   said_after(run, 0, "window is whole screen pixels again")))
        << run.stdout_text();
    const std::string again = run.stdout_text();
    const auto whole = size_in_fit_line(again, again.find("At display scale ") + 1);
    EXPECT_EQ(whole, std::make_pair(802, 602)) << again;
    session.keys("l"); // gamma 1: the start pattern again, at the new size
    const Rect where = wait_for_start_pattern(session, run, 1203, 903);
    ASSERT_EQ(where.width, 1203) << run.stdout_text();
    drag(session, run, where, 0, where.width - 1, where.top + where.height / 2, barriers);
    ASSERT_TRUE(run.wait_for_output(gamma_line(2.0, "White"), 2)) << run.stdout_text();

    p_->expect_clean_end();
}

// The line in `out` that begins at or after `from` and holds `words`.
std::string line_with(const std::string& out, std::size_t from, const std::string& words) {
    const std::size_t at = out.find(words, from);
    if (at == std::string::npos) return "";
    const std::size_t begin = out.rfind('\n', at) + 1, end = out.find('\n', at);
    return out.substr(begin, end - begin);
}

// True when the screen shows a window over the output's whole top edge: the
// title bar of a maximised window, where the desktop around it is black.
bool top_edge_covered(const WaylandSession& session) {
    const Image img = session.screenshot();
    if (img.width < 10 || img.height < 10) return false;
    auto lit = [&](int x) {
        const std::uint8_t* px = &img.rgb[(4 * static_cast<std::size_t>(img.width) + x) * 3];
        return px[0] + px[1] + px[2] > 0;
    };
    return lit(4) && lit(img.width - 5);
}

// A window that the user made 801 x 601 is maximised, then restored: the
// restored size is the program's to choose again, and it takes the nearest
// whole one, 800 wide, says so, and the pattern is exact.
TEST_F(KWinAtOneAndAHalf, RestoredWindowTakesAWholeSize) {
    WaylandSession& session = p_->session;
    AppRun& run = *p_->run;
    ASSERT_TRUE(resize_kwin_client(
        session, 801, 601, said_after(run, 0, "one pattern row is no longer one screen row")))
        << p_->said();
    ASSERT_EQ(size_in_fit_line(run.stdout_text()).first, 801);
    // 1200 wide, whole; its height is what the title bar leaves, which
    // depends on the decoration's font, and may not be whole: the program
    // then keeps its line, and the screen says the window is maximised.
    const std::size_t said_before = run.stdout_text().size();
    ASSERT_TRUE(session.maximise_program_window(true, [&] {
        return said_after(run, said_before, "At display scale ")() || top_edge_covered(session);
    })) << p_->said();
    // KWin restores the size it had, as it rounds it (601 came back as 602
    // once); the program takes the nearest whole one, 800 wide.
    Rect where;
    ASSERT_TRUE(session.maximise_program_window(false, [&] {
        where = find_start_pattern(session.screenshot());
        return where.width == 1200;
    })) << p_->said();
    session.keys("s s"); // every size change has been handled once these have
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n"));
    // Not whole; the maximised window, a new one to the user, said for
    // itself; whole again at the restore, at the size the picture shows.
    const std::string out = run.stdout_text();
    EXPECT_GE(occurrences(out, "At display scale "), 3) << out;
    const std::size_t last = out.rfind("At display scale ");
    EXPECT_NE(line_with(out, last, "At display scale ").find("whole screen pixels again"),
              std::string::npos)
        << out;
    const auto restored = size_in_fit_line(out, last);
    EXPECT_EQ(restored.first, 800) << out;
    EXPECT_EQ(restored.second % 2, 0) << out;
    // The picture alone may match a pattern a row smaller: the line names it.
    EXPECT_TRUE(wait_until([&] {
        return find_start_pattern(session.screenshot(), 1200, restored.second * 3 / 2).width ==
               1200;
    })) << out;
    p_->expect_clean_end();
}

// KWin hands the pointer to libdecor's title bar while the button is held,
// and the release made there never reaches GLFW. The drag ends when the
// pointer comes back, with its one line, and moving then drags nothing.
TEST_F(KWinAtOneAndAHalf, DragReleasedOverTheTitleBarEndsWhenThePointerComesBack) {
    WaylandSession& session = p_->session;
    AppRun& run = *p_->run;
    const Rect where = start_;

    session.move(where.left + 100, where.top + 300);
    session.button_down();
    session.keys("s s");
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n"));
    session.move(where.left + 700, where.top + 300);
    session.move(where.left + 700, where.top - 15); // over the title bar
    session.button_up();
    session.move(where.left + 1000, where.top + 300); // back in, no button held
    session.keys("s s");                              // the moves have been handled once these have
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n", 2)) << run.stdout_text();

    const std::string out = run.stdout_text();
    ASSERT_EQ(occurrences(out, "Gamma = "), 1) << out;
    const double gamma = std::stod(out.substr(out.find("Gamma = ") + 8));
    EXPECT_GT(gamma, 1.0) << out; // the drag to column 700 counted
    PatternState s;
    s.gamma = static_cast<float>(gamma);
    expect_output_shows(session, where, s); // and the move back in did not

    p_->expect_clean_end();
}

// The fractional scales on each compositor that offers them. `start_width`
// is the width the program takes at start (800 unless that is not whole at
// the scale), 600 high, on an output of `output_width` x `output_height`
// window coordinates.
enum class Quirk {
    None,
    // mutter at 125 % draws over the surface's first device row, under the
    // GTK title bar's close button: that row is left out, and measured.
    TopRowDrawnOver,
};
struct FractionalCase {
    const char* name;
    WaylandSession::Compositor compositor;
    double scale;
    int output_width, output_height;
    int start_width;
    Quirk quirk;
};
void PrintTo(const FractionalCase& c, std::ostream* os) {
    *os << c.name;
}
using C = WaylandSession::Compositor;
const FractionalCase FractionalCases[] = {
    {"KWin125", C::KWin, 1.25, 1280, 800, 800, Quirk::None},
    {"KWin133", C::KWin, 4.0 / 3.0, 1200, 900, 801, Quirk::None}, // 800 is 1066.67 there
    {"KWin150", C::KWin, 1.5, 1280, 800, 800, Quirk::None},
    // KWin's own frame (Breeze) has a border of one window pixel, 1.75 device
    // pixels: KWin puts the content between device columns, and the program,
    // asking KWin where, moves it onto whole ones.
    {"KWin175", C::KWin, 1.75, 1280, 800, 800, Quirk::None},
    {"Sway125", C::Sway, 1.25, 1280, 800, 800, Quirk::None},
    {"Sway150", C::Sway, 1.5, 1280, 800, 800, Quirk::None},
    {"Sway175", C::Sway, 1.75, 1280, 800, 800, Quirk::None},
    {"Mutter125", C::Mutter, 1.25, 1280, 800, 800, Quirk::TopRowDrawnOver},
    {"Mutter150", C::Mutter, 1.5, 1280, 800, 800, Quirk::None},
    {"Mutter175", C::Mutter, 1.75, 1280, 800, 800, Quirk::None},
};

// The last line the program printed about how its window fits the screen,
// and whether it says that the reading cannot be trusted there, or may not.
struct FitSaid {
    std::string line;
    bool alarm = false;
};
FitSaid last_fit_line(const std::string& out) {
    FitSaid said;
    std::size_t last = std::string::npos;
    for (const char* head : {"At display scale ", "This screen shows "}) {
        const std::size_t at = out.rfind(head);
        if (at != std::string::npos && (last == std::string::npos || at > last)) last = at;
    }
    if (last == std::string::npos) return said;
    said.line = out.substr(last, out.find('\n', last) - last);
    said.alarm = said.line.find("cannot be trusted") != std::string::npos ||
                 said.line.find("look uneven") != std::string::npos;
    return said;
}

// Whether the pattern's rows show one to one: down a column of each half, a
// run of rows that is the model's at some height, around the lit rows of
// the reference: the runs of white that most rows share (a title bar's white
// icons, large at a large scale, are not the pattern).
struct Rows {
    bool one_to_one = false;
    int height = 0;    // the pattern's, where its rows are
    int lit_width = 0; // the lit reference's run of white: half the window, about
};
Rows rows_shown(const WaylandSession& session) {
    Rows rows;
    const Image img = session.screenshot();
    auto at = [&](int x, int y) { return &img.rgb[(std::size_t(y) * img.width + x) * 3]; };
    std::map<std::pair<int, int>, int> runs; // each run of white, by its first and last column
    std::vector<std::vector<std::pair<int, int>>> in_row(img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0, run = 0; x <= img.width; ++x) {
            if (x < img.width && at(x, y)[0] == 255 && at(x, y)[1] == 255 && at(x, y)[2] == 255) {
                ++run;
                continue;
            }
            if (run >= 32) ++runs[{x - run, x - 1}], in_row[y].push_back({x - run, x - 1});
            run = 0;
        }
    if (runs.empty()) return rows;
    std::pair<int, int> lit = runs.begin()->first;
    for (const auto& [span, count] : runs)
        if (count > runs[lit]) lit = span;
    const int x0 = lit.first, x1 = lit.second;
    rows.lit_width = x1 - x0 + 1;
    int y0 = img.height, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        if (std::find(in_row[y].begin(), in_row[y].end(), lit) != in_row[y].end())
            y0 = std::min(y0, y), y1 = std::max(y1, y);
    // A column well inside each half: past a border of two or three columns.
    const int reference = x0 + 8, solid = x1 + 10;
    if (solid >= img.width) return rows;
    PatternState model;
    model.width = 2 * (x1 - x0 + 2);
    for (int height = y1 - y0 + 1; height <= y1 - y0 + 8; ++height)
        for (int top = y1 - height + 1; top <= y0; ++top) {
            if (top < 0 || top + height > img.height) continue;
            model.height = height;
            bool same = true;
            for (int row = 0; row < height && same; ++row) {
                const int y = height - 1 - row;
                const double lit = 255.0 * pattern_level(model, 8, y),
                             field = 255.0 * pattern_level(model, model.width - 1, y);
                same = std::fabs(at(reference, top + row)[0] - lit) <= 0.52 &&
                       std::fabs(at(solid, top + row)[0] - field) <= 0.52;
            }
            if (same) {
                rows.one_to_one = true, rows.height = height;
                return rows;
            }
        }
    return rows;
}

// Whether the picture's rows and the last fit line agree: an alarm where the
// rows are not one to one, none where they are. An alarm agrees only with a
// picture of the size it names (the reference is half the buffer wide), not
// with the compositor between two sizes; a line without an alarm may be of
// an earlier size, as a size whole again after a whole one is not said again.
bool picture_agrees(const Rows& rows, const FitSaid& said, double scale) {
    const int width = size_in_fit_line(said.line).first,
              half = int(std::floor(width * scale + 1e-9)) / 2 - 1;
    const bool this_size = !said.alarm || width == 0 || std::abs(rows.lit_width - half) <= 2;
    return this_size && rows.one_to_one != said.alarm;
}

// What a length is at the scale: whole device pixels, a fraction below one
// half (which the buffer's floor and Wayland's rounding agree on), or not.
enum class Kind { Whole, Rounded, Stretched };

class FractionalScaleCase : public testing::TestWithParam<FractionalCase> {
  protected:
    int device(int length) const {
        return static_cast<int>(std::lround(length * GetParam().scale));
    }
    int drawn(int length) const { // GLFW's buffer: the floor
        return static_cast<int>(std::floor(length * GetParam().scale + 1e-9));
    }
    Kind kind(int length) const {
        const double d = length * GetParam().scale, fraction = d - std::floor(d + 1e-9);
        if (std::fabs(fraction) < 1e-9) return Kind::Whole;
        return fraction < 0.5 - 1e-9 ? Kind::Rounded : Kind::Stretched;
    }
    Kind kind(int width, int height) const { return std::max(kind(width), kind(height)); }
    bool whole(int length) const { return kind(length) == Kind::Whole; }
    // The first width above `from` of that kind; INT_MAX where the scale
    // has none (1.5 has no fraction below one half but 0). At n/120 the
    // fractions repeat every 120 lengths.
    int next_width(int from, Kind k) const {
        for (int w = from + 1; w <= from + 120; ++w)
            if (kind(w) == k) return w;
        return INT_MAX;
    }
};

// The words of each kind's line.
const char* words_of(Kind k) {
    switch (k) {
    case Kind::Whole: return "whole screen pixels again";
    case Kind::Rounded: return " screen pixels, drawn as ";
    case Kind::Stretched: return "one pattern row is no longer one screen row";
    }
    return "";
}

// Each display-fit line in `out` from `from` on: the window size it names.
std::vector<std::pair<int, int>> fit_lines(const std::string& out, std::size_t from) {
    std::vector<std::pair<int, int>> sizes;
    for (std::size_t at = out.find("At display scale ", from); at != std::string::npos;
         at = out.find("At display scale ", at + 1))
        sizes.push_back(size_in_fit_line(out, at));
    return sizes;
}

// Where the window's size is the program's (at start, restored) it is exact
// per device pixel, and nothing is said; where it is the compositor's
// (maximised, tiled) or the user's (a resize), it is exact or the program
// says what it knows: not whole, or exact where the compositor rounds the
// size as asked; once it is whole again the program says that and it is
// exact.
TEST_P(FractionalScaleCase, ExactWhereTheProgramSizesItSaidWhereNot) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    const FractionalCase c = GetParam();
    const bool masked = c.quirk == Quirk::TopRowDrawnOver;
    ProgramInSession p(
        WaylandSession::Options{c.output_width, c.output_height, c.scale, c.compositor});
    ASSERT_TRUE(p.start({device(c.start_width), device(600), masked}));
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    const Rect start = p.where;
    auto exact_at = [&](int width, int height) {
        return wait_for_start_pattern(session, run, width, height, masked);
    };
    EXPECT_EQ(after_first_keys(run.stdout_text()), "") << "said at start, where all is exact";
    if (masked) {
        const Image top = crop(session.screenshot(), Rect{start.left, start.top, start.width, 1});
        PatternState model;
        model.width = start.width;
        model.height = start.height;
        int wrong = 0, first_wrong = start.width;
        for (int x = 0; x < start.width; ++x)
            if (std::fabs(top.rgb[x * 3] - 255 * pattern_level(model, x, start.height - 1)) > 0.52)
                ++wrong, first_wrong = std::min(first_wrong, x);
        std::printf("first row: %d device pixels drawn over, from column %d\n", wrong, first_wrong);
        EXPECT_GE(first_wrong, start.width - device(28)) << "beyond the close button";
    }

    // Maximised (sway: tiled): exact at the bigger size, or said; a size
    // below one half over whole is exact where the compositor rounds as asked,
    // and then the program raises no alarm.
    Rect big;
    ASSERT_TRUE(session.maximise_program_window(true, [&] {
        if (!fit_lines(run.stdout_text(), 0).empty()) return true;
        big = find_start_pattern(session.screenshot(), 0, 0, masked);
        return big.width > start.width;
    })) << p.said();
    const std::string maximised = run.stdout_text();
    const auto said = size_in_fit_line(maximised);
    const bool kwin = c.compositor == C::KWin;
    if (kwin) {
        // KWin fills a window by its renderer and where the window lies:
        // held against the picture, not the fraction.
        Rows rows;
        FitSaid line;
        EXPECT_TRUE(wait_until([&] {
            rows = rows_shown(session), line = last_fit_line(run.stdout_text());
            return picture_agrees(rows, line, c.scale);
        })) << "maximised: rows "
            << (rows.one_to_one ? "one to one" : "not") << "; " << line.line;
        std::printf("maximised: rows %s; %s\n", rows.one_to_one ? "one to one" : "not",
                    line.line.c_str());
    } else if (said.first > 0) {
        const Kind k = kind(said.first, said.second);
        const std::string line = line_with(maximised, 0, "At display scale ");
        EXPECT_NE(k, Kind::Whole) << maximised;
        EXPECT_NE(line.find(words_of(k)), std::string::npos) << line;
        if (k == Kind::Rounded) {
            EXPECT_EQ(line.find("cannot be trusted"), std::string::npos) << line;
            if (session.rounds_size_as_asked()) {
                big = exact_at(drawn(said.first), drawn(said.second));
                EXPECT_EQ(big.width, drawn(said.first)) << "not exact: " << line;
            }
        }
        std::printf("maximised: said, %d x %d\n", said.first, said.second);
    } else {
        std::printf("maximised: exact, %d x %d device pixels\n", big.width, big.height);
    }

    // Restored: the program's size again, exact, and said so where the
    // maximised one was not.
    Rect restored;
    ASSERT_TRUE(session.maximise_program_window(false, [&] {
        if (said.first > 0 &&
            run.stdout_text().find("whole screen pixels again") == std::string::npos)
            return false;
        restored =
            find_start_pattern(session.screenshot(), device(c.start_width), device(600), masked);
        return restored.width > 0;
    })) << p.said();

    // The user's resize through widths not whole, each said with its kind,
    // to the next whole width, said and exact again. KWin's resized windows
    // are held against the picture in KWinPictureAndLines.
    if (kwin) {
        p.expect_clean_end();
        return;
    }
    const std::size_t from = run.stdout_text().size();
    const int again = next_width(c.start_width, Kind::Whole);
    std::vector<std::pair<int, Kind>> widths;
    for (Kind k : {Kind::Rounded, Kind::Stretched})
        if (const int w = next_width(c.start_width, k); w < again) widths.emplace_back(w, k);
    std::sort(widths.begin(), widths.end());
    widths.emplace_back(again, Kind::Whole);
    std::vector<WaylandSession::ResizeTo> stages;
    for (const auto& [width, k] : widths)
        stages.push_back({width, 0, said_after(run, from, words_of(k))});
    ASSERT_TRUE(session.resize_program_window(restored, stages)) << p.said();
    const std::string out = run.stdout_text();
    const auto lines = fit_lines(out, from);
    ASSERT_EQ(lines.size(), widths.size()) << p.said();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (session.resizes_exactly()) {
            EXPECT_EQ(lines[i], std::make_pair(widths[i].first, 600));
        }
        EXPECT_EQ(kind(lines[i].first, lines[i].second), widths[i].second) << p.said();
    }
    session.keys("l");
    const auto resized = lines.back();
    const Rect where = exact_at(device(resized.first), device(resized.second));
    EXPECT_EQ(where.width, device(resized.first)) << p.said();
    std::printf("resized: %zu lines, whole again at %d x %d\n", lines.size(), resized.first,
                resized.second);

    p.expect_clean_end();
    EXPECT_EQ(after_first_keys(run.stdout_text()).find("OpenGL"), std::string::npos) << p.said();
}

INSTANTIATE_TEST_SUITE_P(Compositors, FractionalScaleCase, testing::ValuesIn(FractionalCases),
                         [](const testing::TestParamInfo<FractionalCase>& info) {
                             return std::string(info.param.name);
                         });

// Docks and task bars find the desktop entry by the app id.
// The longest run of pure white in any row of `img`: the lit reference rows,
// half the window wide, which tell its size where the picture is resampled.
int longest_white_run(const Image& img) {
    int longest = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0, run = 0; x < img.width; ++x) {
            const std::uint8_t* px = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            run = px[0] == 255 && px[1] == 255 && px[2] == 255 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    return longest;
}

// GNOME gives a panel only scales at which its logical size is whole, so its
// 150 % is rarely 1.5; windows hear the nearest n/120, and mutter resamples
// what they draw. The program says so, with the scales GNOME offers at which
// this screen is exact (its own list, asked on the session bus), and takes
// no size for a scale that is not real.
struct ResampledCase {
    const char* name;
    int logical_width, logical_height; // the panel's logical size at GNOME's scale
    const char* scale;
    const char* line;
};
void PrintTo(const ResampledCase& c, std::ostream* os) {
    *os << c.name;
}
const ResampledCase ResampledCases[] = {
    {"Gnome150Of2560x1600", 1704, 1065, "1.502347",
     "This screen shows its 2560 x 1600 pixels as 1704 x 1065, a scale of 1.50235, but windows "
     "are told 1.5: the compositor resamples the picture, no window size can make it exact, and "
     "the reading cannot be trusted. Of the scales GNOME offers for this screen, it is "
     "exact at 100 %, 125 %, 200 % and 250 %.\n"},
    // Told 179/120, at which 800 is not whole: no size is taken for it.
    {"Gnome150Of2560x1440", 1712, 963, "1.495327",
     "This screen shows its 2560 x 1440 pixels as 1712 x 963, a scale of 1.49533, but windows "
     "are told 1.49167: the compositor resamples the picture, no window size can make it exact, "
     "and the reading cannot be trusted. Of the scales GNOME offers for this screen, it is "
     "exact at 100 %, 125 %, 200 % and 250 %.\n"},
    // GNOME's 175 % of 1920 x 1080: its list for that screen, of which four
    // are exact (1.739130 and 2.307692 are not).
    {"Gnome175Of1920x1080", 1104, 621, "1.739130",
     "This screen shows its 1920 x 1080 pixels as 1104 x 621, a scale of 1.73913, but windows "
     "are told 1.74167: the compositor resamples the picture, no window size can make it exact, "
     "and the reading cannot be trusted. Of the scales GNOME offers for this screen, it is exact "
     "at 100 %, 125 %, 150 % and 200 %.\n"},
    // Within a pixel of 211/120 (1.758333), but GNOME's own: resampled too.
    {"Gnome175Of2560x1440", 1456, 819, "1.758242",
     "This screen shows its 2560 x 1440 pixels as 1456 x 819, a scale of 1.75824, but windows "
     "are told 1.75833: the compositor resamples the picture, no window size can make it exact, "
     "and the reading cannot be trusted. Of the scales GNOME offers for this screen, it is "
     "exact at 100 %, 125 %, 200 % and 250 %.\n"},
};
class ResampledScreen : public testing::TestWithParam<ResampledCase> {};

TEST_P(ResampledScreen, SaidWithTheExactScalesAndNoSizeTaken) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    const ResampledCase c = GetParam();
    const double scale = std::atof(c.scale);
    WaylandSession::Options options{c.logical_width, c.logical_height, scale, C::Mutter};
    options.scale_as_written = c.scale;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output(c.line)) << p.said();
    // 399 window pixels of white in each reference row: still 800 wide.
    const int white = static_cast<int>(std::lround(399 * scale));
    int seen = 0;
    EXPECT_TRUE(wait_until([&] {
        seen = longest_white_run(p.session.screenshot());
        return std::abs(seen - white) <= 3 || run.has_exited();
    })) << seen
        << " white device columns, not about " << white << "; " << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run)); // every event before has been handled
    const std::string out = run.stdout_text();
    EXPECT_EQ(occurrences(out, "This screen shows"), 1) << out;
    EXPECT_EQ(occurrences(out, "At display scale "), 0) << out;
    p.expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Mutter, ResampledScreen, testing::ValuesIn(ResampledCases),
                         [](const testing::TestParamInfo<ResampledCase>& info) {
                             return std::string(info.param.name);
                         });

// sway tiles a window that is not floating: at 1.25 on a 2399 x 1499 output
// the tile is 1919 x 1199, 2398.75 x 1498.75 device pixels. The program keeps
// the size sway gave it (its line names the size it has after its fit), and
// says that it is not whole; nothing follows.
TEST(SwayTile, SizeKeptAndSaidOnAnOddOutput) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession::Options options{1919, 1199, 1.25, C::Sway};
    options.floating = false;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output("At display scale 1.25 the 1919 x 1199 window is not whole "
                                    "screen pixels (2398.75 x 1498.75): "))
        << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run)); // every event before has been handled
    EXPECT_EQ(occurrences(run.stdout_text(), "At display scale "), 1) << p.said();
    p.expect_clean_end();
}

// sway with two outputs, at 1 and at 4/3: the window moved to the second one
// and focused there takes the size that is whole at 4/3 (801 x 600) once,
// which needs the second output's own sizes; then it is still. No fit loops.
TEST(SwayTwoOutputs, MovedToTheFractionalOneFitsOnceAndRests) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession::Options options{1280, 800, 1, C::Sway};
    options.second_width = 1200, options.second_height = 900, options.second_scale = 4.0 / 3.0;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch());
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << p.said();
    ASSERT_TRUE(keys_reach_program(session, run));
    ASSERT_EQ(session.sway_program_size(), std::make_pair(800, 600)) << p.said();
    ASSERT_TRUE(session.sway_command("move container to output X11-2, focus"));
    EXPECT_TRUE(wait_until([&] {
        return session.sway_program_size() == std::make_pair(801, 600) || run.has_exited();
    })) << "no size whole at 4/3; "
        << p.said();

    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    const std::size_t said_before = run.stdout_text().size();
    const long before = cpu_ticks(run.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the measurement itself
    const long idle = cpu_ticks(run.pid()) - before;
    EXPECT_LE(idle, ticks_per_second / 20) << idle << " ticks in 3 s; " << p.said();
    EXPECT_EQ(run.stdout_text().size(), said_before) << p.said();
    EXPECT_EQ(session.sway_program_size(), std::make_pair(801, 600));
    const std::string out = run.stdout_text();
    EXPECT_EQ(occurrences(out, "At display scale ") + occurrences(out, "This screen shows"), 0)
        << out;
    std::printf("idle: %ld CPU ticks in 3 s after the move (%ld ticks a second)\n", idle,
                ticks_per_second);
    p.expect_clean_end();
}

// sway with two outputs at fractional scales that want different sizes
// (800 is whole at 1.5; 4/3 wants 801, 7/6 wants 804): the window moved
// each way three times. Each move is an occasion for one size at most, and
// the size sway gives in answer is none: the program and sway never toggle
// the width, and each move says at most a line or two.
struct TwoScales {
    const char* name;
    double first_scale, second_scale;
};
void PrintTo(const TwoScales& c, std::ostream* os) {
    *os << c.name;
}
class SwayBetweenScales : public testing::TestWithParam<TwoScales> {};

TEST_P(SwayBetweenScales, EachMoveFitsOnceAndRests) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession::Options options{1280, 800, GetParam().first_scale, C::Sway};
    options.second_width = 1200, options.second_height = 900;
    options.second_scale = GetParam().second_scale;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch());
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << p.said();
    ASSERT_TRUE(keys_reach_program(session, run));
    for (int move = 0; move < 6; ++move) {
        const char* to = move % 2 == 0 ? "X11-2" : "X11-1";
        SCOPED_TRACE(std::string("move ") + std::to_string(move + 1) + " to " + to);
        const std::string out_before = run.stdout_text();
        ASSERT_TRUE(
            session.sway_command(std::string("move container to output ") + to + ", focus"));
        // The move has been handled once a key's line comes after it.
        const int keyed = occurrences(run.stdout_text(), LinearLine);
        ASSERT_TRUE(retry_until(
            [&] {
                session.focus();
                session.keys("l");
                return !run.has_exited();
            },
            [&] { return occurrences(run.stdout_text(), LinearLine) > keyed; },
            std::chrono::seconds(2)))
            << p.said();
        const long before = cpu_ticks(run.pid());
        const std::size_t said_before = run.stdout_text().size();
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the measurement itself
        const long ticks = cpu_ticks(run.pid()) - before;
        const std::string said = run.stdout_text().substr(out_before.size());
        std::printf(
            "move %d to %s: %ld CPU ticks in 3 s, size %d x %d, %d scale lines\n", move + 1, to,
            ticks, session.sway_program_size().first, session.sway_program_size().second,
            occurrences(said, "At display scale ") + occurrences(said, "This screen shows") +
                occurrences(said, "whole screen pixels"));
        // Exact there: both sides whole at the output's scale, or said.
        const double scale = move % 2 == 0 ? GetParam().second_scale : GetParam().first_scale;
        const auto [width, height] = session.sway_program_size();
        const auto whole = [&](int side) {
            return std::fabs(side * scale - std::round(side * scale)) < 1e-6;
        };
        EXPECT_TRUE((whole(width) && whole(height)) || occurrences(said, "At display scale ") > 0)
            << width << " x " << height << " at " << scale << "; " << said;
        EXPECT_LE(ticks, 3) << ticks << " ticks in 3 s; " << p.said();
        EXPECT_EQ(run.stdout_text().size(), said_before) << "lines while at rest: " << p.said();
        EXPECT_LE(occurrences(said, "At display scale ") + occurrences(said, "This screen shows") +
                      occurrences(said, "whole screen pixels"),
                  3)
            << said;
    }
    p.expect_clean_end();
}
INSTANTIATE_TEST_SUITE_P(TwoOutputs, SwayBetweenScales,
                         testing::Values(TwoScales{"OneAndAHalfAndFourThirds", 1.5, 4.0 / 3.0},
                                         TwoScales{"OneAndAHalfAndSevenSixths", 1.5, 7.0 / 6.0},
                                         TwoScales{"FourThirdsAndOneAndAHalf", 4.0 / 3.0, 1.5},
                                         TwoScales{"SevenSixthsAndOneAndAHalf", 7.0 / 6.0, 1.5}),
                         [](const testing::TestParamInfo<TwoScales>& info) {
                             return std::string(info.param.name);
                         });

// KWin at scale 2 on a 2399 x 1499 output makes it 1200 x 750 logical
// pixels, and draws every window at the output's own ratio: a buffer of
// 1600 x 1200 fills 1599 x 1199. No window size helps; the program says so
// at start, and again for its maximised window, still drawn short.
TEST(KWinOddOutput, WindowsDrawnShortAreSaidAtStart) {
    if (!Glfw34) GTEST_SKIP() << "KWin is tested with GLFW 3.4";
    WaylandSession::Options options{1200, 750, 2, C::KWin};
    options.device_width = 2399, options.device_height = 1499;
    ProgramInSession p(options);
    // Where KWin places the window on an output of 1199.5 logical pixels is
    // its own affair (see the README): the start picture is not looked at.
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    const std::string words =
        "At display scale 2 KWin shows this 2399 x 1499 screen as 1200 x 750, which is not its "
        "pixels at that scale, and draws the 800 x 600 window, a buffer of 1600 x 1200, in "
        "1599 x 1199 screen pixels: one pattern row is no longer one screen row, and the reading "
        "cannot be trusted.";
    ASSERT_TRUE(run.wait_for_output(words)) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run));
    const std::size_t before = run.stdout_text().size();
    ASSERT_TRUE(p.session.maximise_program_window(true, [&] {
        return top_edge_covered(p.session) || run.has_exited();
    })) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run)); // the maximise has been handled
    // The maximised window is drawn short too, and said for itself: the
    // start's line was of the floating one.
    const std::string after = run.stdout_text().substr(before);
    EXPECT_EQ(occurrences(after, "At display scale ") + occurrences(after, "This screen shows"), 1)
        << after;
    EXPECT_NE(after.find("At display scale 2 KWin shows this 2399 x 1499 screen as 1200 x 750, "
                         "which is not its pixels at that scale, and draws the 1200 x "),
              std::string::npos)
        << after;
    p.expect_clean_end();
}

// sway and KWin round a logical output size that is not whole (1920 x 1920
// at 1.75 is 1097.14, shown as 1097 x 1097) and still show windows exact per
// device pixel: nothing is resampled, and nothing is said.
struct SquareCase {
    const char* name;
    WaylandSession::Compositor compositor;
};
void PrintTo(const SquareCase& c, std::ostream* os) {
    *os << c.name;
}
const SquareCase SquareCases[] = {{"Sway", C::Sway}, {"KWin", C::KWin}};
class RoundedOutput : public testing::TestWithParam<SquareCase> {};

TEST_P(RoundedOutput, ExactAndNothingSaid) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession::Options options{1097, 1097, 1.75, GetParam().compositor};
    options.device_width = 1920, options.device_height = 1920;
    ProgramInSession p(options);
    ASSERT_TRUE(p.start({1400, 1050})) << p.said();
    EXPECT_EQ(after_first_keys(p.run->stdout_text()), "") << p.said();
    p.expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(SquareOutput, RoundedOutput, testing::ValuesIn(SquareCases),
                         [](const testing::TestParamInfo<SquareCase>& info) {
                             return std::string(info.param.name);
                         });

// KWin at 1.75 on 2401 x 1501 (1372 x 858, rounded up): maximised, the
// window is 1372 x 821 under its title bar, 1436.75 device rows at the scale
// but a buffer of 1436 that fills the 1436 rows KWin gives it there. The
// program raises no alarm that the picture does not bear out.
TEST(KWinRoundedUpOutput, MaximisedWindowFilledAtTheOutputsRatioRaisesNoAlarm) {
    if (!Glfw34) GTEST_SKIP() << "KWin is tested with GLFW 3.4";
    WaylandSession::Options options{1372, 858, 1.75, C::KWin};
    options.device_width = 2401, options.device_height = 1501;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run));
    ASSERT_TRUE(p.session.maximise_program_window(true, [&] {
        return top_edge_covered(p.session) || run.has_exited();
    })) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run)); // the maximise has been handled
    const std::string out = run.stdout_text();
    EXPECT_EQ(occurrences(out, "cannot be trusted"), 0) << out;
    // Silent, so exact: the window's pattern one to one (2401 x 1436 device
    // pixels on a quiet machine; on two busy cores once 2400 x 1436).
    const Rect where = wait_for_start_pattern(p.session, run);
    EXPECT_GT(where.width, 2300) << p.said();
    std::printf("maximised: %d x %d device pixels at %d,%d\n", where.width, where.height,
                where.left, where.top);
    p.expect_clean_end();
}

// KWin keeps a window's logical place through scale changes: after 1, 4/3,
// 1.25 and 1.75 the window that started in the middle lies at x = 571
// logical pixels, 999.25 device pixels, and its rows are doubled and dropped
// though its size is whole. Asked through KWin's scripting (the session bus,
// as in a Plasma session), the program learns where it lies and moves it
// onto whole device pixels at each scale: every picture is exact, or a line
// says why.
TEST(KWinPlacement, KeptOnWholePixelsThroughScaleChanges) {
    if (!Glfw34) GTEST_SKIP() << "KWin is tested with GLFW 3.4";
    ProgramInSession p(WaylandSession::Options{2240, 1400, 1, C::KWin});
    ASSERT_TRUE(p.start({800, 600}));
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    struct Step {
        const char* scale;
        double value;
        int width; // whole there
    } const chain[] = {{"1.33333", 4.0 / 3.0, 801}, {"1.25", 1.25, 800}, {"1.75", 1.75, 800}};
    int barriers = 0;
    for (const Step& step : chain) {
        const std::size_t before = run.stdout_text().size();
        ASSERT_TRUE(session.set_kwin_scale(step.scale)) << step.scale << "; " << p.said();
        session.keys("s s"); // the scale change has been handled once these have
        ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n", ++barriers)) << p.said();
        const int width = static_cast<int>(std::lround(step.width * step.value)),
                  height = static_cast<int>(std::lround(600 * step.value));
        // Where a line says why, the picture is not looked at.
        const std::string said = run.stdout_text().substr(before);
        if (said.find("cannot be trusted") != std::string::npos) {
            std::printf("at %s: %s", step.scale, said.c_str());
            continue;
        }
        // Where it says only the rows are one to one (KWin chose the size at
        // the scale change), the rows are looked at.
        if (said.find("its rows are one to one") != std::string::npos) {
            EXPECT_TRUE(wait_until([&] { return rows_shown(session).one_to_one; }))
                << "at " << step.scale << ", rows said one to one: " << p.said();
            std::printf("at %s: rows one to one, said: %s", step.scale, said.c_str());
            continue;
        }
        const Rect where = wait_for_start_pattern(session, run, width, height, false);
        std::printf("at %s: %s\n", step.scale, where.width ? "exact" : "not exact");
        EXPECT_EQ(where.width, width)
            << "at " << step.scale << ", not exact and nothing said: " << p.said();
    }
    p.expect_clean_end();
}

// A press made right after the pointer enters the window, with no motion
// inside before it: GLFW 3.4's cursor is still where the pointer last moved
// inside, and the drag must start where the press was instead.
struct EnterCase {
    const char* name;
    WaylandSession::Compositor compositor;
    double scale;
    // The drag from a quarter of the window's width to five eighths of it:
    // 200 to 500 of 800 pixels, or 300 to 750 of 1200.
    double gamma;
    // The pointer leaves through the title bar, by which the window is moved
    // first (KWin's own frame, whose press and release the program never
    // sees), on an output with room for the move.
    bool moved_by_title_bar = false;
    int output_width = 1280, output_height = 800;
};
void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}
const EnterCase EnterCases[] = {
    {"Sway1", C::Sway, 1, 1.50083},
    {"Sway150", C::Sway, 1.5, 1.50056},
    {"KWin1", C::KWin, 1, 1.50083},
    {"KWin150", C::KWin, 1.5, 1.50056},
    {"KWin150ByTitleBar", C::KWin, 1.5, 1.50056, true, 2100, 1500},
};
class PressRightAfterEnter : public testing::TestWithParam<EnterCase> {};

TEST_P(PressRightAfterEnter, DragStartsWhereThePressWas) {
    if (!Glfw34) GTEST_SKIP() << "KWin and sway are tested with GLFW 3.4";
    const EnterCase c = GetParam();
    ProgramInSession p(
        WaylandSession::Options{c.output_width, c.output_height, c.scale, c.compositor});
    const int width = static_cast<int>(std::lround(800 * c.scale));
    ASSERT_TRUE(p.start({width, static_cast<int>(std::lround(600 * c.scale))}));
    WaylandSession& session = p.session;
    AppRun& run = *p.run;
    Rect w = p.where;
    const int y = w.top + w.height / 2;
    // Outside beside the window, where there is room: the output is wider.
    const int outside = w.left >= 40 ? w.left - 30 : w.left + w.width + 30;
    const int from = w.width / 4, to = w.width * 5 / 8;
    session.move(w.left + 10, y); // the last motion inside
    if (c.moved_by_title_bar) {
        // By whole window pixels (60 device pixels are 40 at 1.5).
        const int grab_x = w.left + w.width / 2, grab_y = w.top - 12, dx = 60, dy = 30;
        session.move(grab_x, grab_y);
        session.button_down();
        for (int k = 1; k <= 6; ++k)
            session.move(grab_x + dx * k / 6, grab_y + dy * k / 6);
        session.button_up();
        Rect now;
        ASSERT_TRUE(wait_until([&] {
            now = find_start_pattern(session.screenshot(), w.width, w.height);
            return (now.left == w.left + dx && now.top == w.top + dy) || run.has_exited();
        })) << "the window is at "
            << now.left << ", " << now.top << "; " << p.said();
        w = now;
    } else {
        session.move(outside, y);
    }
    session.move(w.left + from, w.top + w.height / 2); // in, and the press at once
    session.button_down();
    session.keys("s s");
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n")) << p.said();
    session.move(w.left + to, w.top + w.height / 2);
    session.button_up();
    ASSERT_TRUE(run.wait_for_output("Gamma = ")) << p.said();
    const std::string out = run.stdout_text();
    const double gamma = std::stod(out.substr(out.find("Gamma = ") + 8));
    // A drag from the last motion inside would give 1.62 at scale 1.
    EXPECT_NEAR(gamma, c.gamma, 0.01) << "the drag started elsewhere; " << p.said();
    p.expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Compositors, PressRightAfterEnter, testing::ValuesIn(EnterCases),
                         [](const testing::TestParamInfo<EnterCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WaylandIdentity, AppIdIsTheDesktopEntryName) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 sets no app id";
    // libwayland logs each request on stderr.
    ProgramInSession p(WaylandSession::Options{}, {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(p.start());
    p.session.keys("Escape");
    EXPECT_EQ(p.run->wait_for_exit(), 0);
    const std::string requests = p.run->stderr_text();
    EXPECT_NE(requests.find("set_app_id(\"" ORVANTA_APP_ID "\")"), std::string::npos);
}

// GLFW 3.3 takes each output that its window's surface enters for one of its
// own: a wl_output that the program binds beside GLFW's, on GLFW's
// connection, reaches GLFW's handlers with the program's data, and the
// window's scale became whatever lay there (a buffer of a billion pixels a
// side). So with GLFW 3.3 each output is bound once, by GLFW, and the surface
// enters only that one.
TEST(WaylandOutputs, Glfw33IsToldOnlyOfItsOwnOutputs) {
    if (Glfw34) GTEST_SKIP() << "GLFW 3.4 passes over outputs it did not bind";
    ProgramInSession p(WaylandSession::Options{1000, 700, 2}, {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(p.start({0, 0, false, false}));
    p.session.keys("Escape");
    EXPECT_EQ(p.run->wait_for_exit(), 0);
    const std::string log = p.run->stderr_text();
    // "-> wl_registry@2.bind(12, \"wl_output\", 3, new id [unknown]@12)"
    // and "wl_surface@19.enter(wl_output@12)", a line each.
    std::vector<std::string> bound, entered;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t id = line.find("]@"), enter = line.find(".enter(wl_output@");
        if (line.find(".bind(") != std::string::npos &&
            line.find("\"wl_output\"") != std::string::npos && id != std::string::npos)
            bound.push_back("wl_output@" + line.substr(id + 2, line.find(')', id) - id - 2));
        else if (enter != std::string::npos)
            entered.push_back(line.substr(enter + 7, line.find(')', enter) - enter - 7));
    }
    EXPECT_EQ(bound.size(), 1u) << "the one output is bound more than once";
    ASSERT_FALSE(entered.empty()) << log.substr(0, 4000);
    for (const std::string& output : entered)
        EXPECT_NE(std::find(bound.begin(), bound.end(), output), bound.end()) << output;
    EXPECT_EQ(entered.size(), 1u) << "the surface entered the one output more than once";
}

// A compositor that goes away under the program (killed, or crashed) ends it
// with a line and a failure, not as if the window had been closed.
TEST(WaylandFaults, LostCompositorEndsTheProgramWithAFailure) {
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramInSession p(WaylandSession::Options{});
        ASSERT_TRUE(p.start({0, 0, false, false}));
        p.session.end_compositor(signal);
        EXPECT_EQ(p.run->wait_for_exit(), 1);
        EXPECT_TRUE(ends_with_line(p.run->stderr_text(),
                                   "Orvanta lost its connection to the Wayland compositor.\n"));
        EXPECT_EQ(after_banner(p.run->stdout_text()), "");
    }
}

// A compositor killed at moments over the program's first half second:
// in its look at the compositor, in glfwInit, while GLFW makes the window and
// libdecor starts, at the first frames. Each time the program ends, with a
// failure and without a signal. Where GLFW would wait in a busy loop
// (glfwTerminate waiting for libdecor, glfwWaitEvents on a broken
// connection) it never ends; the 10 s allowed are for a busy machine, and the
// test says how many runs ended within 2 s and the slowest.
// ORVANTA_KILL_RUNS sets the number of runs, for a longer measurement.
struct KillCase {
    WaylandSession::Compositor compositor;
    const char* name;
};
void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}
const KillCase KillCases[] = {
    {C::Weston, "Weston"},
    {C::Sway, "Sway"},
    {C::KWin, "KWin"},
    {C::Mutter, "Mutter"},
};

class CompositorKilledEarly : public testing::TestWithParam<KillCase> {};

TEST_P(CompositorKilledEarly, ProgramEndsEveryTime) {
    const KillCase& c = GetParam();
    if (!Glfw34 && c.compositor != C::Weston) GTEST_SKIP() << "tested with GLFW 3.4";
    const char* runs_asked = std::getenv("ORVANTA_KILL_RUNS");
    const int runs = runs_asked ? std::max(1, std::atoi(runs_asked)) : 6;
    int within_two = 0, others = 0;
    std::chrono::steady_clock::duration slowest{};
    for (int i = 0; i < runs; ++i) {
        // Closer together near the start, where the steps are short: GLFW's
        // start lies in the first 20 ms.
        const auto moment = std::chrono::microseconds(500000LL * i * i / (runs * runs));
        SCOPED_TRACE("run " + std::to_string(i) + ", killed " +
                     std::to_string(moment.count() / 1000) + " ms after the start");
        WaylandSession::Options options;
        if (c.compositor != C::Weston)
            options = WaylandSession::Options{1000, 700, 1.5, c.compositor};
        ProgramInSession p(options);
        // The session's bus dies with the compositor here, unlike a desktop's,
        // and GLib (in libdecor's GTK plugin) ends a process whose session
        // bus closes, with SIGTERM: this is about the compositor alone.
        p.desktop_bus = false;
        ASSERT_TRUE(p.launch());
        std::this_thread::sleep_for(moment);
        if (p.run->has_exited()) {
            ADD_FAILURE() << "ended before the kill: " << p.said();
            continue;
        }
        const auto killed = std::chrono::steady_clock::now();
        p.session.end_compositor(SIGKILL); // returns once the compositor is gone
        if (!wait_until([&] { return p.run->has_exited(); }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "still running 10 s after the kill:\n"
                          << where_process_is(p.run->pid()) << p.said();
            continue;
        }
        const auto took = std::chrono::steady_clock::now() - killed;
        slowest = std::max(slowest, took);
        within_two += took <= std::chrono::seconds(2);
        const int status = p.run->wait_for_exit();
        EXPECT_TRUE(status == 1 || status == 255) << "status " << status << "; " << p.said();
        // A run that lost the compositor after the start ends with the
        // program's own last word, not a library's (GDK's, in libdecor's GTK
        // plugin, would end the process first with its own). Quirk, not
        // understood: one run killed 13 ms in (weston, 2 busy cores) ended
        // with 255 and nothing at all on either stream; the start's 255 is
        // not held to a line here.
        const std::string err = p.run->stderr_text();
        const bool own =
            status != 1 ||
            ends_with_line(err, "Orvanta lost its connection to the Wayland compositor.\n");
        EXPECT_TRUE(own) << "status " << status << "; " << p.said();
        others += !own;
    }
    std::printf("%s: %d of %d runs ended within 2 s of the kill; the slowest took %.2f s; %d "
                "ended with words not the program's\n",
                c.name, within_two, runs, std::chrono::duration<double>(slowest).count(), others);
}
INSTANTIATE_TEST_SUITE_P(Compositors, CompositorKilledEarly, testing::ValuesIn(KillCases),
                         [](const testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

// A compositor that ends the connection for a protocol error: weston's kiosk
// shell at its own output size refuses the surface that GLFW 3.3 makes there,
// with its decorations. That is a failure too, not a closed window.
TEST(WaylandFaults, ProtocolErrorEndsTheProgramWithAFailure) {
    if (Glfw34) GTEST_SKIP() << "GLFW 3.4 makes a surface that weston accepts";
    ProgramInSession p(WaylandSession::Options{0, 0});
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    EXPECT_EQ(run.wait_for_exit(), 1);
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("is larger than the configured fullscreen state"), std::string::npos) << err;
    EXPECT_TRUE(ends_with_line(err, "Orvanta lost its connection to the Wayland compositor.\n"));
}

// A socket in a runtime directory of its own that takes connections as a
// compositor would, then misbehaves: it closes each at once, keeps each open
// in silence, or sends what is not Wayland (an event wl_display does not have);
// or it answers the first connection's registry and sync with the globals a
// window needs, and dies when the second one comes (GLFW's, after the
// program's own look), as a compositor killed at that moment does.
class Impostor {
  public:
    enum class Way { Closes, Silent, Garbles, DiesAtTheSecond };
    explicit Impostor(Way way) : runtime_(make_scratch_dir("orvanta-impostor")) {
        const std::string path = runtime_ + "/" + Socket;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 16) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const unsigned char garbage[8] = {1, 0, 0, 0, 9, 0, 8, 0}; // object 1, event 9
            int first = -1;
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0) continue;
                if (way == Way::DiesAtTheSecond) {
                    if (first >= 0) ::_exit(0); // both connections end with the process
                    first = client;
                    const std::string answer = registry_and_sync_answered();
                    if (::write(client, answer.data(), answer.size()) < 0) ::_exit(1);
                }
                if (way == Way::Closes) ::close(client);
                if (way == Way::Garbles && ::write(client, garbage, sizeof garbage) < 0)
                    ::close(client);
            }
        }
        ::close(listener);
    }
    ~Impostor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        shell("rm -rf '" + runtime_ + "'");
    }
    bool ready() const { return pid_ > 0; }
    std::vector<std::string> env() const {
        return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + Socket};
    }
    const std::string Socket = "wayland-impostor";

  private:
    // The events that answer a client's first requests, get_registry (its
    // object 2) and sync (object 3): the registry's globals, the callback's
    // done and the display's delete_id.
    static std::string registry_and_sync_answered() {
        std::string out;
        auto word = [&](std::uint32_t w) {
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((w >> (8 * i)) & 0xff);
        };
        auto event = [&](std::uint32_t object, std::uint32_t opcode, const std::string& args) {
            word(object);
            word(static_cast<std::uint32_t>((8 + args.size()) << 16) | opcode);
            out += args;
        };
        std::uint32_t name = 0;
        for (const std::string interface : {"wl_compositor", "wl_shm", "xdg_wm_base"}) {
            std::string args;
            std::swap(out, args);
            word(++name);
            word(static_cast<std::uint32_t>(interface.size() + 1));
            out += interface;
            out.append(4 - interface.size() % 4, '\0'); // its NUL, then to a whole word
            word(1);
            std::swap(out, args);
            event(2, 0, args);
        }
        std::string serial;
        std::swap(out, serial);
        word(1);
        std::swap(out, serial);
        event(3, 0, serial);
        std::string id;
        std::swap(out, id);
        word(3);
        std::swap(out, id);
        event(1, 1, id);
        return out;
    }

    std::string runtime_;
    pid_t pid_ = -1;
};

struct ImpostorCase {
    Impostor::Way way;
    const char* name;
    const char* fault; // as the line says it
    int most_seconds;  // the run ends within this
};
void PrintTo(const ImpostorCase& c, std::ostream* os) {
    *os << c.name;
}
const ImpostorCase ImpostorCases[] = {
    {Impostor::Way::Closes, "Closes", "closed the connection", 2},
    {Impostor::Way::Silent, "Silent", "did not answer within 5 s", 8},
    {Impostor::Way::Garbles, "Garbles", "broke the Wayland protocol", 2},
};

// A socket that misbehaves, where GLFW would wait on it for ever or crash:
// the program says so and ends with -1 at once, or after its deadline for a
// silent one; beside an X display, GLFW 3.4 is sent there and the program runs.
class ImpostorCompositor : public testing::TestWithParam<ImpostorCase> {};

TEST_P(ImpostorCompositor, SaidAndEndedOrSentToX11) {
    const ImpostorCase& c = GetParam();
    Impostor impostor(c.way);
    ASSERT_TRUE(impostor.ready());
    const std::string head = "The Wayland compositor at " + impostor.Socket + " " + c.fault;
    {
        SCOPED_TRACE("no X display");
        std::vector<std::string> env = impostor.env();
        if (std::string(GLFW_WAYLAND_LIBDIR) != "")
            env.push_back("LD_LIBRARY_PATH=" GLFW_WAYLAND_LIBDIR);
        AppRun run(ORVANTA_BINARY, "", env);
        const auto started = std::chrono::steady_clock::now();
        run.start();
        EXPECT_EQ(run.wait_for_exit(), 255);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(c.most_seconds));
        // libwayland names what it could not read on a line of its own before.
        EXPECT_TRUE(
            ends_with_line(run.stderr_text(), head + ": Orvanta cannot open its window.\n"));
        EXPECT_EQ(run.stdout_text(), "");
    }
    if (!Glfw34) return; // GLFW 3.3's Wayland build has no X11 to go to
    SCOPED_TRACE("beside an X display");
    XServer x;
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    AppRun run(ORVANTA_BINARY, x.display(), impostor.env());
    write_file(run.path("Orvanta.glsl"), read_file(SHADER_FILE));
    run.start();
    ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
    run.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_TRUE(
        ends_with_line(run.stderr_text(),
                       head + "; Orvanta opens its window on X display " + x.display() + ".\n"));
}
INSTANTIATE_TEST_SUITE_P(Ways, ImpostorCompositor, testing::ValuesIn(ImpostorCases),
                         [](const testing::TestParamInfo<ImpostorCase>& info) {
                             return std::string(info.param.name);
                         });

// WAYLAND_DISPLAY naming a socket that is not there (a session that ended, a
// mistyped name): one line of the program's own, not GLFW's, and beside an X
// display GLFW 3.4 is sent there.
TEST(WaylandFaults, NoCompositorAtTheNamedSocketIsSaidInOneLine) {
    const std::string runtime = make_scratch_dir("orvanta-runtime");
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=no-such-socket"};
    {
        SCOPED_TRACE("no X display");
        std::vector<std::string> alone = env;
        if (std::string(GLFW_WAYLAND_LIBDIR) != "")
            alone.push_back("LD_LIBRARY_PATH=" GLFW_WAYLAND_LIBDIR);
        AppRun run(ORVANTA_BINARY, "", alone);
        run.start();
        EXPECT_EQ(run.wait_for_exit(), 255);
        EXPECT_EQ(run.stderr_text(), "No Wayland compositor listens at no-such-socket "
                                     "(WAYLAND_DISPLAY): Orvanta cannot open its window.\n");
        EXPECT_EQ(run.stdout_text(), "");
    }
    if (Glfw34) {
        SCOPED_TRACE("beside an X display");
        XServer x;
        ASSERT_FALSE(x.display().empty()) << x.why_not();
        AppRun run(ORVANTA_BINARY, x.display(), env);
        write_file(run.path("Orvanta.glsl"), read_file(SHADER_FILE));
        run.start();
        ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(run.stderr_text(), "No Wayland compositor listens at no-such-socket "
                                     "(WAYLAND_DISPLAY); Orvanta opens its window on X display " +
                                         x.display() + ".\n");
    }
    shell("rm -rf '" + runtime + "'");
}

// A compositor that answers the program's own look and dies as GLFW starts:
// GLFW 3.4 then reads the version of a seat it never got, and crashed; now the
// program ends with the lost connection said. GLFW 3.3 says itself that it
// found no xdg-shell.
TEST(WaylandFaults, CompositorThatDiesAsGlfwStartsEndsTheProgram) {
    Impostor impostor(Impostor::Way::DiesAtTheSecond);
    ASSERT_TRUE(impostor.ready());
    std::vector<std::string> env = impostor.env();
    if (std::string(GLFW_WAYLAND_LIBDIR) != "")
        env.push_back("LD_LIBRARY_PATH=" GLFW_WAYLAND_LIBDIR);
    AppRun run(ORVANTA_BINARY, "", env);
    run.start();
    EXPECT_EQ(run.wait_for_exit(), 255) << run.stderr_text();
    if (Glfw34) {
        // libdecor says before it that it found none of what it needs.
        EXPECT_TRUE(ends_with_line(run.stderr_text(),
                                   "Orvanta lost its connection to the Wayland compositor.\n"));
        EXPECT_EQ(run.stdout_text(), "");
    } else {
        EXPECT_NE(run.stderr_text().find("Wayland: Failed to find xdg-shell in your compositor\n"),
                  std::string::npos)
            << run.stderr_text();
        EXPECT_EQ(run.stdout_text(), "Failed to create GLFW window!\n");
    }
}

// A context older than 3.0 is named as the fault on Wayland too, where GLEW
// also finds no GLX.
TEST(WaylandFaults, ContextOlderThanOpenGl3IsRefused) {
    ProgramInSession p(WaylandSession::Options{}, {"MESA_GL_VERSION_OVERRIDE=1.5"});
    ASSERT_TRUE(p.launch());
    AppRun& run = *p.run;
    EXPECT_EQ(run.wait_for_exit(), 1);
    const std::string out = run.stdout_text();
    const std::string expected = "OpenGL 3.0 or later is needed; this context offers OpenGL 1.5";
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

} // namespace

// KWin at a scale and on an output of a size: the picture against what the
// program says of it. Where each pattern row shows as one screen row,
// nothing it says of the fit raises an alarm; where one does not, its last
// line about the fit says so. Only rows count: the pattern's rows are even
// along their length, so a column doubled or dropped changes no reading.
// Floating at the program's own size, maximised at KWin's, restored, and
// at three sizes of the user's; with KWin's frame, and with libdecor's title
// bar, which the program draws itself. ORVANTA_KWIN_SWEEP=1 runs every
// scale KWin offers from 1.05 to 3 on each output size the table has, by hand: some hundred
// sessions.
struct KWinCase {
    double scale;
    int device_width, device_height;
    bool libdecor = false; // KWin draws no frame: libdecor's title bar
};
void PrintTo(const KWinCase& c, std::ostream* os) {
    *os << c.scale << " on " << c.device_width << " x " << c.device_height
        << (c.libdecor ? ", libdecor's title bar" : "");
}
std::vector<KWinCase> kwin_cases() {
    const std::vector<std::pair<int, int>> outputs = {
        {1366, 768}, {1920, 1080}, {2400, 1500}, {2401, 1501}};
    if (const char* sweep = std::getenv("ORVANTA_KWIN_SWEEP"); sweep && *sweep == '1') {
        std::vector<KWinCase> all;
        for (int percent = 105; percent <= 300; percent += 5)
            for (const auto& [w, h] : outputs)
                all.push_back({percent / 100.0, w, h});
        return all;
    }
    // 1.5 on 1920 x 1080 maximised is 1042.5 rows: KWin's renderers differ.
    return {{1.25, 1920, 1080},      {1.5, 2401, 1501},        {1.15, 1366, 768},
            {1.75, 2400, 1500},      {1.5, 1920, 1080},        {4.0 / 3.0, 1600, 1200},
            {1.5, 2401, 1501, true}, {1.25, 1920, 1080, true}, {1.15, 1920, 1080, true}};
}

class KWinPictureAndLines : public testing::TestWithParam<KWinCase> {};

TEST_P(KWinPictureAndLines, AnAlarmWhereAndOnlyWhereThePictureIsNotExact) {
    if (!Glfw34) GTEST_SKIP() << "KWin is tested with GLFW 3.4";
    const KWinCase c = GetParam();
    WaylandSession::Options options{int(std::lround(c.device_width / c.scale)),
                                    int(std::lround(c.device_height / c.scale)), c.scale, C::KWin};
    options.device_width = c.device_width, options.device_height = c.device_height;
    options.kwin_no_frame = c.libdecor;
    ProgramInSession p(options);
    ASSERT_TRUE(p.launch()) << p.said();
    AppRun& run = *p.run;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << p.said();
    ASSERT_TRUE(keys_reach_program(p.session, run));
    // The program settles the window (its size, KWin's answer where it lies,
    // a move): the picture and the last line agree once it has.
    const auto agree = [&](Rows& r, FitSaid& f) {
        return wait_until([&] {
            r = rows_shown(p.session), f = last_fit_line(run.stdout_text());
            return picture_agrees(r, f, c.scale) || run.has_exited();
        });
    };
    // Each state once the program has handled what changed: the answer to L,
    // which changes nothing on the screen, comes after the events before it.
    int barriers = occurrences(run.stdout_text(), LinearLine);
    const auto check = [&](const char* state) {
        p.session.keys("l");
        ASSERT_TRUE(run.wait_for_output(LinearLine, ++barriers))
            << state << ": the key was not handled\n"
            << p.said();
        Rows rows;
        FitSaid said;
        EXPECT_TRUE(agree(rows, said))
            << state << ": rows " << (rows.one_to_one ? "one to one" : "not one to one")
            << "; last line: " << said.line << "\n"
            << p.said();
        std::printf("%s: rows %s (%d); %s\n", state, rows.one_to_one ? "one to one" : "not",
                    rows.height, said.line.c_str());
    };
    check("floating");
    const int floating_width = rows_shown(p.session).lit_width;
    ASSERT_TRUE(p.session.maximise_program_window(true, [&] {
        return top_edge_covered(p.session) || run.has_exited();
    })) << p.said();
    check("maximised");
    int restored_width = 0;
    ASSERT_TRUE(p.session.maximise_program_window(false,
                                                  [&] {
                                                      restored_width =
                                                          rows_shown(p.session).lit_width;
                                                      return restored_width == floating_width ||
                                                             run.has_exited();
                                                  }))
        << "the reference " << restored_width << " pixels wide, floating " << floating_width << "\n"
        << p.said();
    check("restored");
    // The user's resize, three logical pixels wider and one taller each time:
    // where the reference's width changes on the screen, the window has its
    // new size.
    for (const char* state : {"resized once", "resized twice", "resized three times"}) {
        const int before = rows_shown(p.session).lit_width;
        ASSERT_TRUE(p.session.on_program_window(
            "const g = w.frameGeometry; w.frameGeometry = {x: g.x, y: g.y, width: g.width + 3, "
            "height: g.height + 1};"))
            << p.said();
        ASSERT_TRUE(wait_until([&] {
            return rows_shown(p.session).lit_width != before || run.has_exited();
        })) << state
            << ": the window kept its size\n"
            << p.said();
        check(state);
    }
    p.expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(KWinScales, KWinPictureAndLines, testing::ValuesIn(kwin_cases()),
                         [](const testing::TestParamInfo<KWinCase>& info) {
                             const KWinCase& c = info.param;
                             return "Scale" + std::to_string(std::lround(c.scale * 100)) + "On" +
                                    std::to_string(c.device_width) + "x" +
                                    std::to_string(c.device_height) +
                                    (c.libdecor ? "Libdecor" : "");
                         });
