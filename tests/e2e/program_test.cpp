// The real program under its own X server, driven by real input events.
#include "support/app_checks.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

using namespace e2e;

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(x_.display().empty()) << x_.why_not(); }

    // A run in a scratch directory that holds the real shader file.
    std::unique_ptr<AppRun> start(std::vector<std::string> env = {}, bool withShader = true) {
        auto run = std::make_unique<AppRun>(ORVANTA_BINARY, x_.display(), std::move(env));
        if (withShader) write_file(run->path("Orvanta.glsl"), read_file(SHADER_FILE));
        run->start();
        return run;
    }

    XServer x_;
};

TEST_F(ProgramTest, StartsWithTheBannerAndThePatternAndEscapeEndsIt) {
    auto run = start();
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    expect_window_shows(*run, PatternState{});
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(after_banner(run->stdout_text()), "");
    EXPECT_EQ(run->stderr_text(), "");
}

// Docks and task bars match a window to its desktop entry by the class.
TEST_F(ProgramTest, WindowClassIsTheDesktopEntrysStartupWMClass) {
    const std::string wm_class = desktop_entry_value(read_file(DESKTOP_FILE), "StartupWMClass");
    ASSERT_FALSE(wm_class.empty());

    auto run = start();
    ASSERT_TRUE(run->wait_for_window());
    // xprop's line holds the instance and then the class.
    EXPECT_EQ(shell("xprop -display " + x_.display() + " -id " + run->window() + " WM_CLASS"),
              "WM_CLASS(STRING) = \"orvanta\", \"" + wm_class + "\"\n");
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
}

TEST_F(ProgramTest, KeysChangeThePicture) {
    auto run = start();
    ASSERT_TRUE(run->wait_for_window());
    PatternState s;

    run->keys("s");
    ASSERT_TRUE(run->wait_for_output("sRGB mode turned on.\n"));
    s.srgb = true;
    expect_window_shows(*run, s);

    run->keys("r");
    s.colorIndex = 4;
    expect_window_shows(*run, s);

    run->keys("u c");
    s.borders = false;
    s.colorIndex = 3;
    expect_window_shows(*run, s);

    run->keys("shift+y"); // modifiers change nothing
    s.colorIndex = 6;
    expect_window_shows(*run, s);

    run->keys("l a space Return 1 u m");
    ASSERT_TRUE(run->wait_for_output("Linear mode (gamma = 1 and sRGB is not used).\n"));
    s.srgb = false;
    s.borders = true;
    s.colorIndex = 5;
    expect_window_shows(*run, s);

    run->move(10, 10);
    run->button_down(); // a click in place leaves gamma as it was
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma ="));
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(after_banner(run->stdout_text()), "sRGB mode turned on.\n"
                                                "Linear mode (gamma = 1 and sRGB is not used).\n"
                                                "Gamma = 1.00000 (Magenta).\n");
    EXPECT_EQ(run->stderr_text(), "");
}

TEST_F(ProgramTest, DragsBeyondBothEdgesSetGammaWithinLimits) {
    auto run = start();
    ASSERT_TRUE(run->wait_for_window());
    run->place(200, 100); // room on the left of the window too
    int barriers = 0;

    run->move(200, 300);
    press_and_sync(*run, barriers);
    run->move(300, 310);
    run->move(1000, 300); // right of the window, button held
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma = 2.33556 (White).\n"));
    PatternState s;
    s.gamma = 2.33556f;
    expect_window_shows(*run, s);

    run->move(799, 300);
    press_and_sync(*run, barriers);
    run->move(-150, 300); // left of the window
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma = 0.10000 (White).\n"));

    run->move(0, 300);
    press_and_sync(*run, barriers);
    run->move(799, 300);
    run->move(1050, 5);
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma = 0.23141 (White).\n"));
    s.gamma = 0.23141427f;
    expect_window_shows(*run, s);

    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    std::string barrier = "sRGB mode turned on.\nsRGB mode turned off.\n";
    EXPECT_EQ(after_banner(run->stdout_text()), barrier + "Gamma = 2.33556 (White).\n" + barrier +
                                                    "Gamma = 0.10000 (White).\n" + barrier +
                                                    "Gamma = 0.23141 (White).\n");
}

TEST_F(ProgramTest, ResizedWindowDrawsAndDragsAtItsNewSize) {
    auto run = start();
    ASSERT_TRUE(run->wait_for_window());
    run->resize(401, 301);
    PatternState s;
    s.width = 401;
    s.height = 301;
    expect_window_shows(*run, s);

    int barriers = 0;
    run->move(100, 150);
    press_and_sync(*run, barriers);
    run->move(250, 150);
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma = 1.50000 (White).\n"));
    s.gamma = 1.5f;
    expect_window_shows(*run, s);
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// xtrace between the program and the test's X server: every request the
// program sends, one line each, in a log.
class XTrace {
  public:
    explicit XTrace(const std::string& display) : dir_(make_scratch_dir("orvanta-xtrace")) {
        // xtrace takes no lock file: numbers far above those Xvfb picks itself.
        for (int n = 900; n < 1000 && proxy_.empty(); ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (::access(socket.c_str(), F_OK) == 0) continue;
            helper_ = std::make_unique<Helper>(
                std::vector<std::string>{"xtrace", "-n", "-k", "-d", display, "-D",
                                         ":" + std::to_string(n), "-o", log()},
                std::vector<std::string>{}, dir_ + "/out");
            if (wait_until(
                    [&] { return ::access(socket.c_str(), F_OK) == 0 || !helper_->running(); }) &&
                helper_->running())
                proxy_ = ":" + std::to_string(n);
        }
    }
    ~XTrace() {
        helper_.reset();
        // Stopped, xtrace leaves its socket behind.
        if (!proxy_.empty()) ::unlink(("/tmp/.X11-unix/X" + proxy_.substr(1)).c_str());
        shell("rm -rf '" + dir_ + "'");
    }
    const std::string& display() const { return proxy_; }
    std::string log() const { return dir_ + "/log"; }
    std::string why_not() const { return helper_ ? helper_->how_it_ended() : "no xtrace"; }

  private:
    std::string dir_, proxy_;
    std::unique_ptr<Helper> helper_;
};

// The lines of an xtrace log from byte `from` on that hold `what`.
int requests(const std::string& log, std::size_t from, const std::string& what) {
    return log.size() > from ? occurrences(log.substr(from), what) : 0;
}

// Each frame of a drag asks the X server nothing of the window: its sizes
// come from the size events. Under llvmpipe a frame is one image put into
// the window; the driver asks for its geometry itself, GLFW's size calls
// ask for the window's attributes.
TEST_F(ProgramTest, FramesOfADragAskTheServerNothingOfTheWindow) {
    XTrace trace(x_.display());
    ASSERT_FALSE(trace.display().empty()) << trace.why_not();
    auto run = std::make_unique<AppRun>(ORVANTA_BINARY, x_.display());
    write_file(run->path("Orvanta.glsl"), read_file(SHADER_FILE));
    run->connect_through(trace.display());
    run->start();
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    int barriers = 0;
    run->move(100, 300);
    press_and_sync(*run, barriers);
    const std::size_t from = read_file(trace.log()).size();
    auto frames = [&] {
        const std::string log = read_file(trace.log());
        return requests(log, from, "): PutImage ") + requests(log, from, "): PresentPixmap ");
    };
    constexpr int Motions = 20;
    for (int i = 1; i <= Motions; ++i) {
        run->move(100 + 20 * i, 300);
        ASSERT_TRUE(wait_until([&] { return frames() >= i; }))
            << "motion " << i << " drew " << frames() << " frames";
    }
    const std::string during = read_file(trace.log());
    EXPECT_EQ(requests(during, from, "): GetWindowAttributes "), 0);
    EXPECT_EQ(requests(during, from, "): TranslateCoordinates "), 0);
    run->button_up();
    EXPECT_TRUE(run->wait_for_output("Gamma = "));
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// The session bus frozen (its daemon stopped with SIGSTOP, as after a crash
// of the session's bus), and KWin's and GNOME's names owned by a peer that
// never answers (a desktop being debugged): the desktop is asked beside the
// window, which starts, reads and ends as fast as with no bus at all.
TEST_F(ProgramTest, AFrozenSessionBusHoldsNothingUp) {
    const std::string dir = make_scratch_dir("orvanta-frozen-bus");
    const std::string socket = dir + "/bus";
    Helper daemon(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
        {}, dir + "/log");
    ASSERT_TRUE(
        wait_until([&] { return ::access(socket.c_str(), F_OK) == 0 || !daemon.running(); }) &&
        daemon.running())
        << daemon.how_it_ended();
    struct Times {
        double window = 0, reading = 0, escape = 0;
    };
    auto timed_run = [&](const std::string& bus) {
        Times t;
        const auto since = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        auto start = Clock::now();
        auto run = this->start({"DBUS_SESSION_BUS_ADDRESS=" + bus});
        EXPECT_TRUE(run->wait_for_window()) << run->stderr_text();
        expect_window_shows(*run, PatternState{});
        t.window = since(start);
        run->move(400, 300);
        run->button_down();
        start = Clock::now();
        run->button_up();
        EXPECT_TRUE(run->wait_for_output("Gamma = ")) << run->stdout_text();
        t.reading = since(start);
        run->keys("s s");
        EXPECT_TRUE(run->wait_for_output("sRGB mode turned off.\n"));
        start = Clock::now();
        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        t.escape = since(start);
        EXPECT_EQ(run->stderr_text(), "");
        return t;
    };
    const Times none = timed_run("unix:path=" + dir + "/no-such-bus");
    ::kill(daemon.pid(), SIGSTOP);
    const Times frozen = timed_run("unix:path=" + socket);
    ::kill(daemon.pid(), SIGCONT);
    // Owns the names on a connection it never reads.
    sd_bus* owner = nullptr;
    bool owns = sd_bus_new(&owner) >= 0 &&
                sd_bus_set_address(owner, ("unix:path=" + socket).c_str()) >= 0 &&
                sd_bus_set_bus_client(owner, 1) >= 0 && sd_bus_start(owner) >= 0;
    for (const char* name : {"org.kde.KWin", "org.gnome.SettingsDaemon.Color"})
        owns = owns && sd_bus_request_name(owner, name, 0) >= 0;
    EXPECT_TRUE(owns);
    const Times silent = timed_run("unix:path=" + socket);
    sd_bus_flush_close_unref(owner);
    std::printf("no bus: window %.2f s, reading %.2f s, Escape %.2f s; frozen: %.2f, %.2f, "
                "%.2f; silent owners: %.2f, %.2f, %.2f\n",
                none.window, none.reading, none.escape, frozen.window, frozen.reading,
                frozen.escape, silent.window, silent.reading, silent.escape);
    // Waiting on the bus would take a second per question, or sd-bus's 90 s.
    for (const Times& t : {frozen, silent}) {
        EXPECT_LT(t.window, none.window + 0.5);
        EXPECT_LT(t.reading, none.reading + 0.3);
        EXPECT_LT(t.escape, 1.0);
    }
    shell("rm -rf '" + dir + "'");
}

TEST_F(ProgramTest, MissingShaderFileIsReportedAndTheProgramRuns) {
    auto run = start({}, false);
    ASSERT_TRUE(run->wait_for_window());
    run->keys("r");
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(),
              "GlShaderMgr::LoadShaderSource: Failed to open shader source file Orvanta.glsl.\n"
              "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n");
    // Driver quirk (Mesa): the queue keeps only the first error of each stretch.
    EXPECT_EQ(after_banner(run->stdout_text()),
              "OpenGL ERROR: GL_INVALID_VALUE.\n"       // the lookups on program 0
              "OpenGL ERROR: GL_INVALID_OPERATION.\n"); // the color with no program in use
}

TEST_F(ProgramTest, ShaderThatDoesNotCompileIsReportedAndTheProgramRuns) {
    auto run = std::make_unique<AppRun>(ORVANTA_BINARY, x_.display());
    std::string source = read_file(SHADER_FILE);
    // The fragment stage's last output line writes an undeclared name instead.
    const std::size_t at = source.rfind("fragColor = ");
    ASSERT_NE(at, std::string::npos);
    source.replace(at, source.find(';', at) - at, "fragColor = colour");
    write_file(run->path("Orvanta.glsl"), source);
    run->start();
    ASSERT_TRUE(run->wait_for_window());
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    std::string err = run->stderr_text();
    const std::string head = "GlShaderMgr compilation::Shader compilation failed!\n";
    const std::string tail = "\n    Above error from compiling NullingPattern.\n";
    ASSERT_GT(err.size(), head.size() + tail.size()) << err;
    EXPECT_EQ(err.substr(0, head.size()), head);
    EXPECT_NE(err.find("colour"), std::string::npos) << "the driver's log names the fault: " << err;
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    // Driver quirk (Mesa): only the first error of the start-up stretch is kept.
    EXPECT_EQ(after_banner(run->stdout_text()), "OpenGL ERROR: GL_INVALID_VALUE.\n");
}

TEST_F(ProgramTest, NoDisplayEndsWithMinusOne) {
    // A login without a graphical session: a runtime directory, no display in it.
    const std::string runtime = make_scratch_dir("orvanta-runtime");
    AppRun run(ORVANTA_BINARY, "", {"XDG_RUNTIME_DIR=" + runtime});
    run.start();
    EXPECT_EQ(run.wait_for_exit(), 255);
    EXPECT_EQ(run.stdout_text(), "Failed to create GLFW window!\n");
    // The library's two descriptions, each on a line of its own. GLFW 3.4
    // looks for Wayland and X11 both, and says so.
    const std::string no_platform = Glfw34 ? "Failed to detect any supported platform"
                                           : "X11: The DISPLAY environment variable is missing";
    EXPECT_EQ(run.stderr_text(), no_platform + "\nThe GLFW library is not initialized\n");
    shell("rm -rf '" + runtime + "'");
}

TEST_F(ProgramTest, ContextOlderThanOpenGl3IsRefused) {
    for (const char* version : {"2.1", "1.5"}) {
        auto run = start({std::string("MESA_GL_VERSION_OVERRIDE=") + version});
        EXPECT_EQ(run->wait_for_exit(), 1) << version;
        std::string out = run->stdout_text();
        std::string expected =
            std::string("OpenGL 3.0 or later is needed; this context offers OpenGL ") + version;
        EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(run->stderr_text(), "");
    }
}

} // namespace
