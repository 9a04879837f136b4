// The real program on the X11 desktops users have: other keyboard layouts,
// screens of other depths, a window manager.
#include "support/app_checks.h"

namespace {

using namespace e2e;

// --- keyboard layouts --------------------------------------------------------

// Keys are named by the keysym they type in the layout; xdotool presses the
// key that types it there.
struct LayoutCase {
    const char* layout;
    const char* inert; // types no command letter here, though it sits where a US color key is
    const char* color; // types a color letter
    int colorIndex;    // what `color` chooses
    const char* srgb;  // types 's' (or sits at the US S, where no Latin letter exists)
} const layouts[] = {
    {"us", "comma", "m", 5, "s"},
    {"fr", "comma", "m", 5, "s"}, // AZERTY: ',' at the US M, 'm' at the US ';'
    {"fr", "z", "w", 7, "s"},     // AZERTY: 'z' at the US W, 'w' at the US Z
    {"de", "z", "y", 6, "s"},     // QWERTZ: 'z' at the US Y, 'y' at the US Z
    // No Latin letters at all: the keys count at their US positions.
    {"ru", "Cyrillic_a", "Cyrillic_ka", 4, "Cyrillic_yeru"},
};

TEST(KeyboardLayout, KeysActByTheLetterTheyTypeInTheActiveLayout) {
    for (const auto& c : layouts) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.color);
        XServer x;
        ASSERT_FALSE(x.display().empty()) << x.why_not();
        int status = -1;
        shell("setxkbmap -display " + x.display() + " " + c.layout + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(shell("setxkbmap -display " + x.display() + " -query").find(c.layout),
                  std::string::npos);

        auto run = start_program(x.display());
        ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
        PatternState s; // white at first

        // S twice is a barrier: the key before it has been handled.
        run->keys(std::string(c.inert) + " " + c.srgb + " " + c.srgb);
        ASSERT_TRUE(run->wait_for_output("sRGB mode turned off.\n"));
        expect_window_shows(*run, s);

        if (c.colorIndex == 7) { // white already: go through red to see the change
            run->keys("r");
            s.colorIndex = 4;
            expect_window_shows(*run, s);
        }
        run->keys(c.color);
        s.colorIndex = c.colorIndex;
        expect_window_shows(*run, s);

        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(after_banner(run->stdout_text()),
                  "sRGB mode turned on.\nsRGB mode turned off.\n");
        EXPECT_EQ(run->stderr_text(), "");
    }
}

// --- screen depths -----------------------------------------------------------

TEST(ScreenDepth, FewerThanEightBitsPerChannelIsSaidAfterTheBanner) {
    struct {
        int depth;
        const char* said;
    } const depths[] = {
        {16, "This display shows 5/6/5 bits per channel: the solid fields cannot match the lines "
             "exactly; use a mode with 8 bits per channel.\n"},
        {24, ""},
        {30, ""},
    };
    for (const auto& d : depths) {
        SCOPED_TRACE("depth " + std::to_string(d.depth));
        XServer x(XServer::Options{d.depth});
        ASSERT_FALSE(x.display().empty()) << x.why_not();
        auto run = start_program(x.display());
        ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
        ASSERT_TRUE(run->wait_for_output(d.depth == 16 ? "per channel.\n" : "Press Escape"));
        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(after_banner(run->stdout_text()), d.said);
        EXPECT_EQ(run->stderr_text(), "");
    }
}

// --- a window manager --------------------------------------------------------

class WindowManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty()) << x_.why_not();
        wm_ = std::make_unique<Helper>(std::vector<std::string>{"openbox"},
                                       std::vector<std::string>{x_.env()});
        ASSERT_TRUE(wait_until([&] { return wmctrl("-m").find("Openbox") != std::string::npos; }))
            << "openbox did not take the display";
    }

    // The program, started, its banner printed and its window framed: only a
    // window that openbox manages takes its requests (maximise, activate),
    // and openbox may still be busy with its first start.
    std::unique_ptr<AppRun> start_framed() const {
        auto run = start_program(x_.display());
        EXPECT_TRUE(run->wait_for_window()) << run->stderr_text();
        if (run->window().empty()) return run;
        const std::string extents = "DISPLAY=" + x_.display() + " xprop -id " + run->window() +
                                    " _NET_FRAME_EXTENTS 2>/dev/null";
        EXPECT_TRUE(wait_until([&] { return shell(extents).find(" = ") != std::string::npos; }))
            << "openbox did not frame the window: " << shell(extents);
        return run;
    }

    std::string wmctrl(const std::string& args, int* status = nullptr) const {
        return shell("DISPLAY=" + x_.display() + " wmctrl " + args + " 2>&1", status);
    }
    // The window manager gives the window the focus; keys typed now go there.
    bool activate(const AppRun& run) const {
        wmctrl("-i -a " + run.window());
        return wait_until([&] {
            std::string active = shell("DISPLAY=" + x_.display() + " xdotool getactivewindow");
            return active == run.window() + "\n";
        });
    }

    XServer x_;
    std::unique_ptr<Helper> wm_;
};

TEST_F(WindowManagerTest, CloseControlEndsTheProgramCleanly) {
    auto run = start_framed();
    ASSERT_FALSE(HasFailure());
    expect_window_shows(*run, PatternState{});
    int status = -1;
    wmctrl("-i -c " + run->window(), &status); // WM_DELETE_WINDOW, as the title bar's X
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(after_banner(run->stdout_text()), "");
    EXPECT_EQ(run->stderr_text(), "");
}

TEST_F(WindowManagerTest, MaximiseFullscreenAndResizeRelayThePattern) {
    struct {
        const char* what;
        const char* wmctrl_args;
        int width, height; // 0: larger than at the start, as the manager decides
    } const changes[] = {
        {"maximise", "-b add,maximized_vert,maximized_horz", 0, 0},
        {"fullscreen", "-b add,fullscreen", 1280, 1024},
        {"resize", "-e 0,10,10,517,333", 517, 333},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        auto run = start_framed();
        ASSERT_FALSE(HasFailure());
        expect_window_shows(*run, PatternState{});
        wmctrl("-i -r " + run->window() + " " + c.wmctrl_args);
        std::pair<int, int> size;
        ASSERT_TRUE(wait_until([&] {
            size = run->size();
            return c.width ? size == std::make_pair(c.width, c.height)
                           : size.first > 800 && size.second > 600;
        })) << size.first
            << "x" << size.second;
        PatternState s;
        s.width = size.first;
        s.height = size.second;
        expect_window_shows(*run, s);
        ASSERT_TRUE(activate(*run));
        run->typed("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(run->stderr_text(), "");
    }
}

TEST_F(WindowManagerTest, TwoInstancesKeepTheirOwnState) {
    auto a = start_framed();
    ASSERT_FALSE(HasFailure());
    auto b = start_framed();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(activate(*a));
    a->typed("r s");
    ASSERT_TRUE(a->wait_for_output("sRGB mode turned on.\n"));
    ASSERT_TRUE(activate(*b));
    b->typed("g u");
    b->typed("l"); // says so: the keys before it have been handled
    ASSERT_TRUE(b->wait_for_output("Linear mode"));

    PatternState sa, sb;
    sa.colorIndex = 4;
    sa.srgb = true;
    sb.colorIndex = 2;
    sb.borders = false;
    // The windows overlap; the one on top shows all of itself.
    ASSERT_TRUE(activate(*a));
    expect_window_shows(*a, sa);
    ASSERT_TRUE(activate(*b));
    expect_window_shows(*b, sb);

    for (auto* run : {a.get(), b.get()}) {
        ASSERT_TRUE(activate(*run));
        run->typed("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(run->stderr_text(), "");
    }
    EXPECT_EQ(after_banner(a->stdout_text()), "sRGB mode turned on.\n");
    EXPECT_EQ(after_banner(b->stdout_text()), "Linear mode (gamma = 1 and sRGB is not used).\n");
}

// A dialog or a notification takes the focus during a drag: GLFW lets the
// button go then, and the real release follows. One drag, one line.
TEST_F(WindowManagerTest, DragThatLosesTheFocusPrintsOneLine) {
    auto a = start_framed();
    ASSERT_FALSE(HasFailure());
    auto b = start_framed();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(activate(*a));
    a->move(200, 300);
    a->button_down();
    a->typed("s s"); // the press has been handled once these have
    ASSERT_TRUE(a->wait_for_output("sRGB mode turned off.\n"));
    a->move(300, 300);
    ASSERT_TRUE(activate(*b)); // with the button still held
    a->button_up();

    // Both releases have been handled once keys typed after them have.
    ASSERT_TRUE(activate(*a));
    a->typed("s s");
    ASSERT_TRUE(a->wait_for_output("sRGB mode turned off.\n", 2));
    const std::string barrier = "sRGB mode turned on.\nsRGB mode turned off.\n";
    const std::string out = after_banner(a->stdout_text());
    ASSERT_EQ(out.substr(0, barrier.size()), barrier);
    const std::string between = out.substr(barrier.size(), out.size() - 2 * barrier.size());
    EXPECT_EQ(between.find("Gamma = "), between.rfind("Gamma = ")) << out;
    EXPECT_EQ(between.rfind("Gamma = ", 0), 0u) << out;

    for (auto* run : {a.get(), b.get()}) {
        ASSERT_TRUE(activate(*run));
        run->typed("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
    }
}

} // namespace
