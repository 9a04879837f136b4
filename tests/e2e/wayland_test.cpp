// The real program as a native Wayland client, at output scales 1 and 2: the
// pattern exact per device pixel at the size the compositor chose, keys, the
// drag mapped from window coordinates to device pixels, and no CPU while idle.
#include "support/app_checks.h"
#include "support/wayland_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <signal.h>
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

enum class Size { AtLeast, Exactly };

// Where the start-up pattern shows `width` x `height` device pixels (or at
// least that many), once it does: the surface is on the output and has the
// keyboard focus. A client learns the output's scale only once its surface is
// shown there, so the first frame at scale 2 is drawn at scale 1. Width 0
// when no such pattern shows. `top_row_masked` passes over the surface's first
// row (see find_start_pattern).
Rect wait_for_start_pattern(const WaylandSession& session, int width = 1, int height = 1,
                            Size size = Size::AtLeast, bool top_row_masked = false) {
    Rect where;
    auto found = [&] { return where.width >= width && where.height >= height; };
    wait_until([&] {
        where = size == Size::Exactly
                    ? find_start_pattern(session.screenshot(), width, height, top_row_masked)
                    : find_start_pattern(session.screenshot(), 0, 0, top_row_masked);
        return found();
    });
    return found() ? where : Rect{};
}

// The program as a client of `session`, in a scratch directory with the real
// shader file, started; `extra` entries go into its environment.
std::unique_ptr<AppRun> start_client(const WaylandSession& session,
                                     const std::vector<std::string>& extra = {}) {
    auto env = session.client_env(GLFW_WAYLAND_LIBDIR);
    env.insert(env.end(), extra.begin(), extra.end());
    auto run = std::make_unique<AppRun>(ORVANTA_BINARY, "", env);
    write_file(run->path("Orvanta.glsl"), read_file(SHADER_FILE));
    run->start();
    return run;
}

const std::string LinearLine = "Linear mode (gamma = 1 and sRGB is not used).\n";

// Gives the compositor's window the X focus and types L until the program
// says it got it. Keys typed before the compositor has given the surface the
// keyboard are lost, and a lost key cannot be told from a slow one but by
// waiting: so L, which changes nothing at start-up and says so, goes again
// now and then. One that was only slow shows up as another line, right after.
// weston was once seen to keep the keyboard from the surface for good (seen
// under the sanitizers, with the whole suite running): each retry focuses its
// window again and clicks the right button, which activates the surface.
testing::AssertionResult keys_reach_program(const WaylandSession& session, AppRun& run) {
    bool first = true;
    if (retry_until(
            [&] {
                session.focus();
                if (!first) session.right_click();
                first = false;
                session.keys("l");
                return !run.has_exited();
            },
            [&] { return run.stdout_text().find(LinearLine) != std::string::npos; },
            std::chrono::seconds(2)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no key reached the program; stdout:\n"
                                       << run.stdout_text() << "stderr:\n"
                                       << run.stderr_text();
}

// Standard output after the banner and the L lines of keys_reach_program.
std::string after_first_keys(const std::string& out) {
    std::string rest = after_banner(out);
    while (rest.compare(0, LinearLine.size(), LinearLine) == 0)
        rest.erase(0, LinearLine.size());
    return rest;
}

// A left-button drag at row y of the output, from column `from` to `to` of the
// surface at `where`. GLFW learns where a Wayland pointer is from motion, so it
// moves there first; S twice after the press is the barrier that proves the
// press was handled before the pointer moves on. `barriers` counts them.
// Under load nested weston was seen to stop sending the pointer's events to
// the surface (GLFW 3.3; keys still came, the program idle in its event wait
// with nothing to read), so a drag that nothing came of in 10 s is made again
// once the pointer has left weston's window and come back; one that was only
// slow would print a second line, which the output checks catch.
void drag(WaylandSession& session, AppRun& run, const Rect& where, int from, int to, int y,
          int& barriers) {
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

// Resizes with `resize` until standard output holds `said`. sway was seen to
// pass over a resize that came before the program had drawn at the last
// size; the same size again changes nothing else.
bool resize_until_said(AppRun& run, const std::function<bool()>& resize, const std::string& said) {
    return retry_until(
        resize, [&] { return run.stdout_text().find(said) != std::string::npos; },
        std::chrono::seconds(2));
}

// "Gamma = ...": the line a release prints.
std::string gamma_line(double gamma, const char* color) {
    char line[64];
    std::snprintf(line, sizeof line, "Gamma = %7.5f (%s).\n", gamma, color);
    return line;
}

class WaylandTest : public testing::TestWithParam<int> {};

TEST_P(WaylandTest, ExactPatternKeysDragAndNoCpuWhileIdle) {
    const int scale = GetParam();
    WaylandSession session(WaylandSession::Options{1000, 700, static_cast<double>(scale)});
    ASSERT_TRUE(session.ready()) << "weston did not start";

    auto client = start_client(session);
    AppRun& run = *client;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();

    // The compositor sizes the window before the first frame; the pattern must
    // fill what it got, one pattern pixel a device pixel.
    const Rect where = wait_for_start_pattern(session, 900 * scale, 600 * scale);
    ASSERT_GT(where.width, 0) << "no exact start pattern of the output's size; "
                              << run.stderr_text();
    std::printf("surface at %d,%d, %d x %d device pixels\n", where.left, where.top, where.width,
                where.height);
    EXPECT_EQ(where.left % scale + where.width % scale + where.height % scale, 0)
        << "the surface is not in whole window pixels";

    ASSERT_TRUE(keys_reach_program(session, run));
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

    session.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(without_barriers(run.stdout_text(), barriers), first_line + second_line);
    EXPECT_EQ(run.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(OutputScale, WaylandTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

// KWin at 150 %, the program started in it and its 800 x 600 window shown as
// 1200 x 900 device pixels at `start_`, taking keys.
class KWinAtOneAndAHalf : public testing::Test {
  protected:
    void SetUp() override {
        if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
        session_ = std::make_unique<WaylandSession>(
            WaylandSession::Options{1200, 900, 1.5, WaylandSession::Compositor::KWin});
        ASSERT_TRUE(session_->ready()) << "KWin did not start at scale 1.5";
        client_ = start_client(*session_);
        ASSERT_TRUE(client_->wait_for_output("Press Escape to exit.\n")) << client_->stderr_text();
        start_ = wait_for_start_pattern(*session_, 1200, 900, Size::Exactly);
        ASSERT_EQ(start_.width, 1200) << client_->stderr_text();
        ASSERT_TRUE(keys_reach_program(*session_, *client_));
    }
    // Escape ends it with status 0 and nothing on standard error.
    void expect_clean_end() {
        session_->keys("Escape");
        EXPECT_EQ(client_->wait_for_exit(), 0);
        EXPECT_EQ(client_->stderr_text(), "");
    }

    std::unique_ptr<WaylandSession> session_;
    std::unique_ptr<AppRun> client_;
    Rect start_;
};

// A laptop at 150 %: GLFW 3.4 asks for the fractional scale and draws the
// 800 x 600 window in 1200 x 900 device pixels, which the compositor shows as
// they are.
TEST_F(KWinAtOneAndAHalf, ExactPerDevicePixel) {
    // Window x 0 to window x 799.33: device columns 0 to 1199.
    int barriers = 0;
    drag(*session_, *client_, start_, 0, start_.width - 1, start_.top + 450, barriers);
    ASSERT_TRUE(client_->wait_for_output(gamma_line(2.0, "White"))) << client_->stdout_text();
    PatternState s;
    s.gamma = 2.0f;
    expect_output_shows(*session_, start_, s);
    expect_clean_end();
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

// A window the user sizes at 150 % to a width whose product with the scale is
// not whole: the program says the reading cannot be trusted, the drag still
// maps the pointer to the window's own pixels, and once the window is whole
// again it says so and the pattern is exact per device pixel.
TEST_F(KWinAtOneAndAHalf, WindowNotWholeAtTheScaleIsSaidAndExactOnceWhole) {
    WaylandSession& session = *session_;
    AppRun& run = *client_;
    const Rect start = start_;

    // 801 x 1.5 = 1201.5: no buffer fits that.
    ASSERT_TRUE(session.resize_program_window(801, 601));
    ASSERT_TRUE(run.wait_for_output("window is not whole screen pixels")) << run.stdout_text();
    const std::string said = run.stdout_text();
    const auto [width, height] = size_in_fit_line(said);
    EXPECT_EQ(width, 801) << said;
    EXPECT_NE(said.find("At display scale 1.5 the 801 x " + std::to_string(height) +
                        " window is not whole screen pixels: one pattern row is no longer one "
                        "screen row, and the reading cannot be trusted. Use a whole-number "
                        "scale, or resize the window.\n"),
              std::string::npos)
        << said;

    // The compositor draws the 1201-pixel buffer 1202 device pixels wide; its
    // right-most column is still the window's last pixel, not one beyond.
    int barriers = 0;
    const int drawn = 1202;
    drag(session, run, Rect{start.left, start.top, drawn, 0}, 0, drawn - 1, start.top + 300,
         barriers);
    ASSERT_TRUE(run.wait_for_output(gamma_line(2.0, "White"))) << run.stdout_text();

    // 802 x 1.5 = 1203: whole again, and exact again. The frame holds the
    // title bar too: its height is taken from what the program said.
    const int title = 601 - height;
    ASSERT_TRUE(session.resize_program_window(802, title + height + height % 2));
    ASSERT_TRUE(run.wait_for_output("window is whole screen pixels again")) << run.stdout_text();
    const std::string again = run.stdout_text();
    const auto whole = size_in_fit_line(again, again.find("At display scale ") + 1);
    EXPECT_EQ(whole, std::make_pair(802, height + height % 2)) << again;
    session.keys("l"); // gamma 1: the start pattern again, at the new size
    const Rect where = wait_for_start_pattern(session, 1203, whole.second * 3 / 2, Size::Exactly);
    ASSERT_EQ(where.width, 1203) << run.stdout_text();
    drag(session, run, where, 0, where.width - 1, where.top + where.height / 2, barriers);
    ASSERT_TRUE(run.wait_for_output(gamma_line(2.0, "White"), 2)) << run.stdout_text();

    expect_clean_end();
}

// A window that the user made 801 pixels wide is maximised, then restored:
// the restored size is the program's to choose again, and it takes the
// nearest whole one (800), so nothing more is said and the pattern is exact.
TEST_F(KWinAtOneAndAHalf, RestoredWindowTakesAWholeSize) {
    ASSERT_TRUE(session_->resize_program_window(801, 601));
    ASSERT_TRUE(client_->wait_for_output("window is not whole screen pixels"))
        << client_->stdout_text();
    const auto [width, height] = size_in_fit_line(client_->stdout_text());
    ASSERT_EQ(width, 801);
    ASSERT_TRUE(session_->maximise_program_window(true));
    ASSERT_TRUE(client_->wait_for_output("window is whole screen pixels again"))
        << client_->stdout_text(); // 1200 wide
    ASSERT_TRUE(session_->maximise_program_window(false));
    const int fit_height = height % 2 ? height - 1 : height; // a tie goes down
    const Rect where = wait_for_start_pattern(*session_, 1200, fit_height * 3 / 2, Size::Exactly);
    EXPECT_EQ(where.width, 1200) << client_->stdout_text();
    session_->keys("s s"); // every size change has been handled once these have
    ASSERT_TRUE(client_->wait_for_output("sRGB mode turned off.\n"));
    EXPECT_EQ(occurrences(client_->stdout_text(), "At display scale "), 2)
        << client_->stdout_text();
    expect_clean_end();
}

// KWin hands the pointer to libdecor's title bar while the button is held,
// and the release made there never reaches GLFW. The drag ends when the
// pointer comes back, with its one line, and moving then drags nothing.
TEST_F(KWinAtOneAndAHalf, DragReleasedOverTheTitleBarEndsWhenThePointerComesBack) {
    WaylandSession& session = *session_;
    AppRun& run = *client_;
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

    expect_clean_end();
}

// sway at 150 %, with the filter that blurs any stretched picture: the
// floating 800 x 600 window is exact, a resize to a size not whole is said,
// and the next whole one is exact again, and said so.
TEST(SwayAtOneAndAHalf, FloatingWindowExactAResizeNotWholeSaid) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession session(
        WaylandSession::Options{1200, 900, 1.5, WaylandSession::Compositor::Sway});
    ASSERT_TRUE(session.ready()) << "sway did not start at scale 1.5";
    auto client = start_client(session);
    AppRun& run = *client;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();
    EXPECT_EQ(wait_for_start_pattern(session, 1200, 900, Size::Exactly).width, 1200)
        << run.stdout_text() << run.stderr_text();
    ASSERT_TRUE(keys_reach_program(session, run));

    auto resize = [&](const char* size) {
        return [&session, size] { return session.sway_command(std::string("resize set ") + size); };
    };
    ASSERT_TRUE(
        resize_until_said(run, resize("801 601"),
                          "At display scale 1.5 the 801 x 601 window is not whole screen pixels"))
        << run.stdout_text();
    ASSERT_TRUE(
        resize_until_said(run, resize("802 602"),
                          "At display scale 1.5 the 802 x 602 window is whole screen pixels again"))
        << run.stdout_text();
    EXPECT_EQ(wait_for_start_pattern(session, 1203, 903, Size::Exactly).width, 1203)
        << run.stdout_text();

    session.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(after_first_keys(run.stdout_text()).find("OpenGL"), std::string::npos);
    EXPECT_EQ(run.stderr_text(), "");
}

// At 4/3 an 800-pixel width is 1066.67 device pixels: the program takes
// 801 (1068) by itself, and says nothing, since nothing is wrong.
TEST(FractionalScale, ProgramTakesAWholeSizeAtFourThirds) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    WaylandSession session(
        WaylandSession::Options{1200, 900, 4.0 / 3.0, WaylandSession::Compositor::KWin});
    ASSERT_TRUE(session.ready()) << "KWin did not start at scale 4/3";
    auto client = start_client(session);
    AppRun& run = *client;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();
    const Rect where = wait_for_start_pattern(session, 1068, 800, Size::Exactly);
    EXPECT_EQ(where.width, 1068) << run.stdout_text() << run.stderr_text();
    ASSERT_TRUE(keys_reach_program(session, run));
    session.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(after_first_keys(run.stdout_text()), "");
    EXPECT_EQ(run.stderr_text(), "");
}

// The common fractional scales on each compositor that offers them, on an
// output of 1280 x 800 window coordinates.
struct FractionalCase {
    const char* name;
    WaylandSession::Compositor compositor;
    double scale;
};
using C = WaylandSession::Compositor;
const FractionalCase FractionalCases[] = {
    {"KWin125", C::KWin, 1.25},     {"KWin150", C::KWin, 1.5},     {"KWin175", C::KWin, 1.75},
    {"Sway125", C::Sway, 1.25},     {"Sway150", C::Sway, 1.5},     {"Sway175", C::Sway, 1.75},
    {"Mutter125", C::Mutter, 1.25}, {"Mutter150", C::Mutter, 1.5}, {"Mutter175", C::Mutter, 1.75},
};

class FractionalScaleCase : public testing::TestWithParam<FractionalCase> {
  protected:
    int device(int length) const {
        return static_cast<int>(std::lround(length * GetParam().scale));
    }
    bool whole(int length) const {
        const double d = length * GetParam().scale;
        return std::fabs(d - std::round(d)) < 1e-9;
    }
    // The compositor's own maximised state; sway, which tiles, tiles it.
    bool maximise(WaylandSession& session, bool on) const {
        switch (GetParam().compositor) {
        case C::KWin: return session.maximise_program_window(on);
        case C::Sway: return session.sway_command(on ? "floating disable" : "floating enable");
        default: session.keys(on ? "super+Up" : "super+Down"); return true;
        }
    }
};

// Where the window's size is the program's (at start, restored) it is exact
// per device pixel; where it is the compositor's (maximised, tiled) or the
// user's (a resize), it is exact or the program says it is not, and once it
// is whole again the program says that and it is exact.
TEST_P(FractionalScaleCase, ExactWhereTheProgramSizesItSaidWhereNot) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 knows whole scales only";
    const FractionalCase c = GetParam();
    WaylandSession session(WaylandSession::Options{1280, 800, c.scale, c.compositor});
    ASSERT_TRUE(session.ready()) << c.name << ": the compositor did not start";
    auto client = start_client(session);
    AppRun& run = *client;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();
    // mutter at 125 % draws over the surface's first device row, under the
    // GTK title bar's close button: marked, and measured below.
    const bool top_row_drawn_over = c.compositor == C::Mutter && c.scale == 1.25;
    auto exact_at = [&](int width, int height) {
        return wait_for_start_pattern(session, device(width), device(height), Size::Exactly,
                                      top_row_drawn_over);
    };
    const Rect start = exact_at(800, 600);
    ASSERT_EQ(start.width, device(800)) << run.stdout_text() << run.stderr_text();
    ASSERT_TRUE(keys_reach_program(session, run));
    if (top_row_drawn_over) {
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

    // Maximised: said, or exact at the maximised size.
    const std::string not_whole = "window is not whole screen pixels";
    ASSERT_TRUE(maximise(session, true));
    Rect big;
    ASSERT_TRUE(wait_until([&] {
        if (run.stdout_text().find(not_whole) != std::string::npos) return true;
        big = find_start_pattern(session.screenshot());
        return big.width > start.width;
    })) << run.stdout_text();
    const std::string maximised = run.stdout_text();
    const auto said = size_in_fit_line(maximised);
    if (said.first > 0) {
        EXPECT_FALSE(whole(said.first) && whole(said.second)) << maximised;
        std::printf("maximised: said, %d x %d\n", said.first, said.second);
    } else {
        std::printf("maximised: exact, %d x %d device pixels\n", big.width, big.height);
    }

    // Restored: the program's size again, and exact.
    ASSERT_TRUE(maximise(session, false));
    if (said.first > 0) {
        ASSERT_TRUE(run.wait_for_output("window is whole screen pixels again"))
            << run.stdout_text();
    }
    EXPECT_EQ(exact_at(800, 600).width, device(800)) << run.stdout_text();

    // The user's resize to 801 wide (mutter: a border drag, one window
    // pixel at a time) is said; the next whole width is exact again.
    const int next = [&] {
        int w = 802;
        while (!whole(w))
            ++w;
        return w;
    }();
    std::pair<int, int> resized;
    if (c.compositor == C::Mutter) {
        const double to_window = 1 / c.scale;
        int x = static_cast<int>(std::lround((start.left + start.width) * to_window)) + 2;
        const int y = static_cast<int>(std::lround((start.top + start.height / 2) * to_window));
        // The pointer moves in whole window coordinates there.
        auto window_move = [&] { session.move(device(x), device(y)); };
        window_move();
        session.button_down();
        const std::size_t from = run.stdout_text().size();
        auto lines = [&] {
            return occurrences(run.stdout_text().substr(from), "At display scale ");
        };
        auto said_again = [&] {
            const std::string out = run.stdout_text().substr(from);
            const std::size_t off = out.find(not_whole);
            return off != std::string::npos &&
                   out.find("whole screen pixels again", off) != std::string::npos;
        };
        bool again = false;
        for (int step = 0; step < 12 && !again; ++step) {
            const int before = lines();
            ++x;
            window_move();
            wait_until([&] { return lines() > before; }, std::chrono::seconds(3));
            again = said_again();
        }
        session.button_up();
        ASSERT_TRUE(again) << run.stdout_text();
        const std::string out = run.stdout_text();
        resized = size_in_fit_line(out, out.rfind("At display scale "));
    } else {
        auto resize = [&](int width) {
            return [&, width] {
                return c.compositor == C::KWin
                           ? session.resize_program_window(width)
                           : session.sway_command("resize set " + std::to_string(width) + " 600");
            };
        };
        auto said = [](int width) { return "the " + std::to_string(width) + " x "; };
        ASSERT_TRUE(resize_until_said(run, resize(801), said(801))) << run.stdout_text();
        ASSERT_TRUE(resize_until_said(run, resize(next), said(next))) << run.stdout_text();
        const std::string out = run.stdout_text();
        EXPECT_NE(out.find("801 x 600 window is not whole screen pixels"), std::string::npos)
            << out;
        resized = size_in_fit_line(out, out.rfind("At display scale "));
    }
    ASSERT_GT(resized.first, 800) << run.stdout_text();
    EXPECT_TRUE(whole(resized.first) && whole(resized.second)) << run.stdout_text();
    session.keys("l");
    const Rect where = exact_at(resized.first, resized.second);
    EXPECT_EQ(where.width, device(resized.first)) << run.stdout_text();
    std::printf("resized: whole again at %d x %d\n", resized.first, resized.second);

    session.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(run.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Compositors, FractionalScaleCase, testing::ValuesIn(FractionalCases),
                         [](const testing::TestParamInfo<FractionalCase>& info) {
                             return std::string(info.param.name);
                         });

// Docks and task bars find the desktop entry by the app id.
TEST(WaylandIdentity, AppIdIsTheDesktopEntryName) {
    if (!Glfw34) GTEST_SKIP() << "GLFW before 3.4 sets no app id";
    WaylandSession session(WaylandSession::Options{});
    ASSERT_TRUE(session.ready()) << "weston did not start";
    // libwayland logs each request on stderr.
    auto client = start_client(session, {"WAYLAND_DEBUG=client"});
    AppRun& run = *client;
    ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();
    ASSERT_GT(wait_for_start_pattern(session).width, 0); // keys typed before are lost
    ASSERT_TRUE(keys_reach_program(session, run));
    session.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    const std::string requests = run.stderr_text();
    EXPECT_NE(requests.find("set_app_id(\"" ORVANTA_APP_ID "\")"), std::string::npos);
}

// A compositor that goes away under the program (killed, or crashed) ends it
// with a line and a failure, not as if the window had been closed.
TEST(WaylandFaults, LostCompositorEndsTheProgramWithAFailure) {
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        WaylandSession session(WaylandSession::Options{});
        ASSERT_TRUE(session.ready()) << "weston did not start";
        auto client = start_client(session);
        AppRun& run = *client;
        ASSERT_TRUE(run.wait_for_output("Press Escape to exit.\n")) << run.stderr_text();
        ASSERT_GT(wait_for_start_pattern(session).width, 0) << run.stderr_text();
        session.end_compositor(signal);
        EXPECT_EQ(run.wait_for_exit(), 1);
        const std::string err = run.stderr_text();
        const std::string line = "Orvanta lost its connection to the Wayland compositor.\n";
        ASSERT_GE(err.size(), line.size()) << err;
        EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
        EXPECT_EQ(after_banner(run.stdout_text()), "");
    }
}

// A compositor that ends the connection for a protocol error: weston's kiosk
// shell at its own output size refuses the surface that GLFW 3.3 makes there,
// with its decorations. That is a failure too, not a closed window.
TEST(WaylandFaults, ProtocolErrorEndsTheProgramWithAFailure) {
    if (Glfw34) GTEST_SKIP() << "GLFW 3.4 makes a surface that weston accepts";
    WaylandSession session(WaylandSession::Options{0, 0});
    ASSERT_TRUE(session.ready()) << "weston did not start";
    auto client = start_client(session);
    AppRun& run = *client;
    EXPECT_EQ(run.wait_for_exit(), 1);
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("is larger than the configured fullscreen state"), std::string::npos) << err;
    const std::string line = "Orvanta lost its connection to the Wayland compositor.\n";
    ASSERT_GE(err.size(), line.size()) << err;
    EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
}

// A context older than 3.0 is named as the fault on Wayland too, where GLEW
// also finds no GLX.
TEST(WaylandFaults, ContextOlderThanOpenGl3IsRefused) {
    WaylandSession session(WaylandSession::Options{});
    ASSERT_TRUE(session.ready()) << "weston did not start";
    auto client = start_client(session, {"MESA_GL_VERSION_OVERRIDE=1.5"});
    AppRun& run = *client;
    EXPECT_EQ(run.wait_for_exit(), 1);
    const std::string out = run.stdout_text();
    const std::string expected = "OpenGL 3.0 or later is needed; this context offers OpenGL 1.5";
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

} // namespace
