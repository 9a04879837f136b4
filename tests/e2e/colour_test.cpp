// What the program says of what the desktop does to its colours, on real
// servers: Xorg with the dummy driver, whose ramps are the X server's own,
// an ICC profile on its root window, and GNOME's colour daemon with Night
// Light on.
#include "support/app_checks.h"
#include "support/colord.h"
#include "support/profiles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace e2e;

std::string xrandr(const XServer& x, const std::string& args) {
    int status = -1;
    const std::string out =
        shell("xrandr --display " + x.display() + " --output DUMMY0 " + args + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// A ramp that xrandr cannot make, f(x) for every channel, on DUMMY0's CRTC.
bool set_ramp(const XServer& x, double (*f)(double)) {
    Display* display = XOpenDisplay(x.display().c_str());
    if (!display) return false;
    bool done = false;
    XRRScreenResources* screen = XRRGetScreenResources(display, DefaultRootWindow(display));
    for (int i = 0; screen && i < screen->ncrtc && !done; ++i) {
        const RRCrtc crtc = screen->crtcs[i];
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, screen, crtc);
        const bool used = info && info->noutput > 0;
        if (info) XRRFreeCrtcInfo(info);
        const int size = used ? XRRGetCrtcGammaSize(display, crtc) : 0;
        if (size < 2) continue;
        XRRCrtcGamma* gamma = XRRAllocGamma(size);
        for (int k = 0; k < size; ++k) {
            const double y = std::fmin(1.0, std::fmax(0.0, f(double(k) / (size - 1))));
            gamma->red[k] = gamma->green[k] = gamma->blue[k] =
                static_cast<unsigned short>(std::lround(y * 65535.0));
        }
        XRRSetCrtcGamma(display, crtc, gamma);
        XRRFreeGamma(gamma);
        done = true;
    }
    if (screen) XRRFreeScreenResources(screen);
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

// A reading: a click prints its line, and what the desktop changed since
// the last one follows it in the same turn; S twice after it is the barrier
// that says everything of the click has been printed. The keys wait for the
// click's line: a window manager that grabs the button to focus on a click
// (mutter) hands the click on after keys sent at once.
void read_once(AppRun& run, int nth) {
    const int readings = occurrences(run.stdout_text(), "Gamma = ");
    run.move(400, 300);
    run.button_down();
    run.button_up();
    ASSERT_TRUE(run.wait_for_output("Gamma = ", readings + 1)) << run.stdout_text();
    run.keys("s s");
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n", nth)) << run.stdout_text();
}

const char* const Reading =
    "Gamma = 1.00000 (White).\nsRGB mode turned on.\nsRGB mode turned off.\n";

const std::string Reset =
    " For the display's own, reset it: xrandr --output DUMMY0 --gamma 1:1:1 --brightness 1\n";

TEST(ColourPath, RampsOfTheXServerAreSaidAndItsIdentityIsNot) {
    XServer x(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    struct {
        const char* xrandr; // set before the program starts
        std::string said;   // after the banner, before the reading
    } const cases[] = {
        {"--gamma 1:1:1 --brightness 1", ""},
        {"--gamma 1:0.8:0.6",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises red, green "
         "and blue to the powers 1.00, 1.25 and 1.67. A reading includes it: it is the display's "
         "gamma times that power." +
             Reset},
        {"--gamma 1:1:1 --brightness 0.7",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it dims every colour "
         "to 70 % (a gain). A gain dims the pattern's lines and its solid field alike: a reading "
         "does not include it." +
             Reset},
        {"--gamma 2.2:2.2:2.2 --brightness 0.5",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises every "
         "colour to the power 0.45 and dims them to 50 % (a gain). A reading includes the power, "
         "not the gain: it is the display's gamma times that power." +
             Reset},
        {"inverted",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it is not a power "
         "curve: it inverts the colours (red, green and blue fall from black to full). No reading "
         "means anything under it." +
             Reset},
        {"black lifted by half a per cent",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it lifts black to "
         "0.5 % of full: it is not a power curve, and a reading includes it." +
             Reset},
        {"--brightness 1.5",
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it shows every value "
         "above 67 % as full: it is not a power curve, and a reading includes it." +
             Reset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xrandr);
        if (std::string(c.xrandr) == "inverted")
            ASSERT_TRUE(set_ramp(x, [](double v) { return 1 - v; }));
        else if (std::string(c.xrandr) == "black lifted by half a per cent")
            ASSERT_TRUE(set_ramp(x, [](double v) { return 0.005 + 0.995 * v; }));
        else
            xrandr(x, c.xrandr);
        auto run = start_program(x.display());
        ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
        read_once(*run, 1);
        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        // Said once, at start: the reading finds it unchanged.
        EXPECT_EQ(after_banner(run->stdout_text()), c.said + Reading);
        EXPECT_EQ(run->stderr_text(), "");
    }
    xrandr(x, "--gamma 1:1:1 --brightness 1");
}

TEST(ColourPath, ARampSetWhileTheProgramRunsIsSaidAtTheNextReadingAndItsEndOnce) {
    XServer x(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    auto run = start_program(x.display());
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    const std::string dim = "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it "
                            "dims every colour to 70 % (a gain). A gain dims the pattern's lines "
                            "and its solid field alike: a reading does not include it." +
                            Reset;
    const std::string inverted =
        "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it is not a power "
        "curve: it inverts the colours (red, green and blue fall from black to full). No reading "
        "means anything under it." +
        Reset;
    const std::string warm =
        "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises red, green "
        "and blue to the powers 1.00, 1.11 and 1.25. A reading includes it: it is the display's "
        "gamma times that power." +
        Reset;
    const std::string gone =
        "The gamma ramp of DUMMY0 no longer changes the colours: readings are the display's own.\n";
    struct {
        const char* xrandr; // before the reading; nullptr: nothing changes
        std::string said;   // after the reading's line
    } const steps[] = {
        {nullptr, ""},
        {"--brightness 0.7", dim},
        {nullptr, ""},
        {"--brightness 1 --gamma 1:0.9:0.8", warm},
        // A ramp that changes the colours is never said to be gone.
        {"inverted", inverted},
        {"--gamma 1:1:1 --brightness 1", gone},
        {nullptr, ""},
    };
    std::string expected;
    int nth = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.xrandr ? step.xrandr : "nothing");
        if (step.xrandr && std::string(step.xrandr) == "inverted")
            ASSERT_TRUE(set_ramp(x, [](double v) { return 1 - v; }));
        else if (step.xrandr)
            xrandr(x, step.xrandr);
        read_once(*run, ++nth);
        const std::string head = "Gamma = 1.00000 (White).\n";
        expected += head + step.said + "sRGB mode turned on.\nsRGB mode turned off.\n";
        EXPECT_EQ(after_banner(run->stdout_text()), expected);
    }
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// Bytes as the root window's _ICC_PROFILE, put there in pieces the server
// takes whatever its request limit; none takes the property away.
bool put_profile_bytes(const XServer& x, const std::vector<unsigned char>& bytes,
                       const char* property = "_ICC_PROFILE") {
    Display* display = XOpenDisplay(x.display().c_str());
    if (!display) return false;
    const Atom atom = XInternAtom(display, property, False);
    const Window root = DefaultRootWindow(display);
    // Written in pieces, as a property larger than a request must be, under
    // a grab: a reader sees it before or after, never half written, however
    // busy the machine.
    XGrabServer(display);
    XDeleteProperty(display, root, atom);
    constexpr std::size_t Piece = 256 << 10;
    for (std::size_t at = 0; at < bytes.size(); at += Piece)
        XChangeProperty(display, root, atom, XA_CARDINAL, 8, PropModeAppend, bytes.data() + at,
                        int(std::min(Piece, bytes.size() - at)));
    XUngrabServer(display);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// A profile as a colour manager puts it on the screen: the ICC file's bytes
// in the root window's _ICC_PROFILE. Little CMS makes a real sRGB profile
// with the description given, in wide characters where `wide`, else as the
// bytes of an ASCII text; "" takes the property away.
bool put_profile(const XServer& x, const std::string& description, const std::wstring& wide = L"",
                 double version = 4.3, const char* property = "_ICC_PROFILE") {
    if (description.empty() && wide.empty()) return put_profile_bytes(x, {}, property);
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    if (wide.empty())
        cmsMLUsetASCII(text, "en", "US", description.c_str());
    else
        cmsMLUsetWide(text, "en", "US", wide.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    bool done = cmsSaveProfileToMem(profile, nullptr, &size) && size > 0;
    std::vector<unsigned char> bytes(size);
    done = done && cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return done && put_profile_bytes(x, bytes, property);
}

// The most resident memory the program has had, in kB; -1 where unknown.
long peak_kb(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST(ColourPath, TheScreensProfileIsNamedSafelyAndItsEndSaid) {
    XServer x(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    const std::string tail = ". Orvanta draws without colour management: it reads the display "
                             "itself, not the display as colour-managed programs correct it.\n";
    ASSERT_TRUE(put_profile(x, "Orvanta test sRGB"));
    auto run = start_program(x.display());
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    // Said when the desktop's thread has read it, beside the window's start.
    const std::string named =
        "The screen DUMMY0 has the colour profile \"Orvanta test sRGB\"" + tail;
    ASSERT_TRUE(run->wait_for_output(named)) << run->stdout_text();
    read_once(*run, 1);
    std::string expected = named + Reading;
    EXPECT_EQ(after_banner(run->stdout_text()), expected);

    // Anyone on the display may put a profile there: its name reaches the
    // console without a control sequence. A change is said as it happens,
    // without a reading.
    const std::string unsafe =
        "The screen DUMMY0 has the colour profile \"Panel?]2;owned?\"" + tail;
    ASSERT_TRUE(put_profile(x, "Panel\x1b]2;owned\x07"));
    ASSERT_TRUE(run->wait_for_output(unsafe)) << run->stdout_text();
    read_once(*run, 2);
    expected += unsafe + Reading;
    EXPECT_EQ(after_banner(run->stdout_text()), expected);

    const std::string gone = "The screen DUMMY0 has no colour profile any more.\n";
    ASSERT_TRUE(put_profile(x, ""));
    ASSERT_TRUE(run->wait_for_output(gone)) << run->stdout_text();
    read_once(*run, 3);
    expected += gone + Reading;
    EXPECT_EQ(after_banner(run->stdout_text()), expected);
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// What anyone on the display puts there is data, not a profile, until
// Little CMS reads it as one: its name reaches the console as valid UTF-8
// without a control character (the 8-bit CSI among them), bytes that are no
// profile are said as such, and more bytes than any profile are not read.
TEST(ColourPath, TheScreensProfilePropertyIsUntrustedData) {
    XServer x(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    const std::string tail = ". Orvanta draws without colour management: it reads the display "
                             "itself, not the display as colour-managed programs correct it.\n";
    auto run = start_program(x.display());
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    std::vector<unsigned char> junk(1000);
    std::uint32_t seed = 7;
    for (unsigned char& b : junk)
        b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    struct {
        const char* what;
        std::function<bool()> put;
        std::string said;
    } const steps[] = {
        {"a name with the 8-bit CSI and letters beyond ASCII",
         [&] {
             return put_profile(x, "",
                                L"Panel \x9b"
                                L"2J \x00c9"
                                L"cran \x2013 P3");
         },
         "The screen DUMMY0 has the colour profile \"Panel ?2J \xc3\x89"
         "cran \xe2\x80\x93 P3\"" +
             tail},
        // A version 2 profile's name is bytes, which the ASCII call hands on
        // as they are.
        {"a version 2 name with the CSI's byte and Latin-1 letters",
         [&] { return put_profile(x, "csi\x9b-2J \xe9t\xe9", L"", 2.1); },
         "The screen DUMMY0 has the colour profile \"csi?-2J \xc3\xa9t\xc3\xa9\"" + tail},
        {"1000 bytes of junk", [&] { return put_profile_bytes(x, junk); },
         "The screen DUMMY0's colour profile property (_ICC_PROFILE) holds 1000 bytes that are no "
         "colour "
         "profile: colour-managed programs cannot use it, and it changes nothing Orvanta "
         "draws.\n"},
        {"64 MiB", [&] { return put_profile_bytes(x, std::vector<unsigned char>(64u << 20, 'x')); },
         "The screen DUMMY0's colour profile property (_ICC_PROFILE) holds 67108864 bytes, more "
         "than any "
         "colour profile: Orvanta does not read it, and it changes nothing Orvanta draws.\n"},
    };
    // The start's colour lines come after the banner: S twice is the barrier
    // after them, before anything is put on the screen.
    run->keys("s s");
    ASSERT_TRUE(run->wait_for_output("sRGB mode turned off.\n")) << run->stdout_text();
    std::string expected = "sRGB mode turned on.\nsRGB mode turned off.\n";
    int nth = 1;
    long peak_before = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        peak_before = peak_kb(run->pid());
        ASSERT_TRUE(step.put());
        // Heard as it is put there.
        ASSERT_TRUE(run->wait_for_output(step.said)) << run->stdout_text();
        read_once(*run, ++nth);
        expected += step.said + Reading;
        EXPECT_EQ(after_banner(run->stdout_text()), expected);
    }
    // The 64 MiB were never read into the program.
    const long peak_after = peak_kb(run->pid());
    ASSERT_GT(peak_before, 0);
    EXPECT_LT(peak_after - peak_before, 16 * 1024) << peak_before << " kB, then " << peak_after;
    ASSERT_TRUE(put_profile(x, ""));
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// Two screens side by side, each with its own ramp and its own profile by
// the X convention: every line is about the screen that holds the window,
// by its name, and moving to the other says what holds there, once.
TEST(ColourPath, EachLineIsAboutTheScreenThatHoldsTheWindow) {
    XServer x(XServer::Options{24, 1280, 1024, true, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not() << x.log();
    int status = -1;
    shell("xrandr --display " + x.display() + " --output DUMMY1 --gamma 1:0.8:0.6", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(put_profile(x, "First"));
    ASSERT_TRUE(put_profile(x, "Second", L"", 4.3, "_ICC_PROFILE_1"));
    const std::string tail = ". Orvanta draws without colour management: it reads the display "
                             "itself, not the display as colour-managed programs correct it.\n";
    const std::string first = "The screen DUMMY0 has the colour profile \"First\"" + tail;
    auto run = start_program(x.display());
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    ASSERT_TRUE(run->wait_for_output(first)) << run->stdout_text();
    run->place(0, 0);
    read_once(*run, 1);
    std::string expected = first + Reading;
    EXPECT_EQ(after_banner(run->stdout_text()), expected);

    run->place(1400, 100); // all of it on DUMMY1
    read_once(*run, 2);
    expected += std::string("Gamma = 1.00000 (White).\n") +
                "The gamma ramp of DUMMY1 changes every colour after Orvanta draws: it raises red, "
                "green and blue to the powers 1.00, 1.25 and 1.67. A reading includes it: it is "
                "the display's gamma times that power. For the display's own, reset it: xrandr "
                "--output DUMMY1 --gamma 1:1:1 --brightness 1\n" +
                "The screen DUMMY1 has the colour profile \"Second\"" + tail +
                "sRGB mode turned on.\nsRGB mode turned off.\n";
    EXPECT_EQ(after_banner(run->stdout_text()), expected);

    run->place(600, 100); // most of it on DUMMY0 again
    read_once(*run, 3);
    expected += std::string("Gamma = 1.00000 (White).\n") +
                "The window is now on DUMMY0, whose gamma ramp changes nothing: readings there "
                "are the display's own.\n" +
                first + "sRGB mode turned on.\nsRGB mode turned off.\n";
    EXPECT_EQ(after_banner(run->stdout_text()), expected);
    read_once(*run, 4); // nothing new
    expected += Reading;
    EXPECT_EQ(after_banner(run->stdout_text()), expected);
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(run->stderr_text(), "");
}

// GNOME's colour daemon on a session bus of its own, Night Light on at
// 3500 K from its settings (the keyfile backend: no full session needed).
// It warms only what GNOME shows: on a display GNOME does not show (Xvfb,
// a VNC server, the other end of ssh -X) it is never said, whatever the bus
// says; once mutter manages the display's windows, as in GNOME on Xorg, it
// is said with its temperature, and its end when the daemon dies.
TEST(ColourPath, GnomesNightLightIsSaidWhereGnomeShowsTheWindow) {
    XServer::Options tcp;
    tcp.tcp = true;
    XServer x(tcp);
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    const std::string dir = make_scratch_dir("orvanta-gsd");
    const std::string ready = dir + "/ready";
    Helper session({GSD_COLOR_SESSION, x.display(), dir + "/config", ready}, {}, dir + "/log");
    ASSERT_TRUE(wait_until([&] { return !read_file(ready).empty() || !session.running(); }) &&
                session.running())
        << session.how_it_ended();
    std::string bus = read_file(ready);
    while (!bus.empty() && bus.back() == '\n')
        bus.pop_back();

    auto run = start_program(x.display(), {"DBUS_SESSION_BUS_ADDRESS=" + bus});
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    read_once(*run, 1);
    // mutter takes over the display's windows while the program runs: the
    // night light it has known since its start is said now.
    Helper mutter({"env", "DISPLAY=" + x.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus,
                   "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "mutter", "--x11", "--replace"},
                  {}, dir + "/mutter.log");
    const std::string on = "GNOME's Night Light is on at 3500 K: it warms every colour after "
                           "Orvanta draws, so no reading is the display's. Turn it off (Settings, "
                           "Displays, Night Light) while you read.\n";
    const auto said = [&] { return run->stdout_text().find(on) != std::string::npos; };
    wait_until([&] { return said() || run->has_exited() || !mutter.running(); });
    ASSERT_TRUE(said()) << run->stdout_text() << mutter.how_it_ended();
    // The same display reached over the network, as ssh -X reaches one, its
    // night light still on: its window manager is a process of the machine
    // the display is on, which the bus's mutter may not be, so nothing is
    // said there. mutter gives the keys to the new window; S twice is the
    // barrier.
    auto remote = start_program(x.tcp_display(), {"DBUS_SESSION_BUS_ADDRESS=" + bus});
    ASSERT_TRUE(remote->wait_for_window()) << remote->stderr_text();
    remote->keys("s s");
    ASSERT_TRUE(remote->wait_for_output("sRGB mode turned off.\n")) << remote->stdout_text();
    remote->keys("Escape");
    EXPECT_EQ(remote->wait_for_exit(), 0);
    EXPECT_EQ(after_banner(remote->stdout_text()), "sRGB mode turned on.\nsRGB mode turned off.\n");
    // The daemon gone, as after a crash, its bus still there: that is no
    // night light turned off.
    const pid_t daemon = std::atoi(read_file(dir + "/config/gsd-color.pid").c_str());
    ASSERT_GT(daemon, 0);
    // Heard as it goes, without a reading.
    const std::string gone = "The night light's service no longer answers: Orvanta cannot tell "
                             "whether it still changes the colours.\n";
    ::kill(daemon, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return ::kill(daemon, 0) != 0; }));
    EXPECT_TRUE(run->wait_for_output(gone)) << run->stdout_text();
    // mutter gave the keys to the other window: this one is ended by a
    // signal, which says nothing.
    ::kill(run->pid(), SIGTERM);
    run->wait_for_exit();
    EXPECT_EQ(after_banner(run->stdout_text()), Reading + on + gone);
    EXPECT_EQ(run->stderr_text(), "");
    mutter.end(SIGTERM);
    session.end(SIGTERM);
    shell("rm -rf '" + dir + "'");
}

// The middle of DUMMY0's ramp, as a share of full; -1 where it has none.
double ramp_middle(const XServer& x) {
    double middle = -1;
    Display* display = XOpenDisplay(x.display().c_str());
    if (!display) return middle;
    XRRScreenResources* screen = XRRGetScreenResources(display, DefaultRootWindow(display));
    for (int i = 0; screen && i < screen->ncrtc && middle < 0; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, screen, screen->crtcs[i]);
        const bool used = info && info->noutput > 0;
        if (info) XRRFreeCrtcInfo(info);
        XRRCrtcGamma* gamma = used ? XRRGetCrtcGamma(display, screen->crtcs[i]) : nullptr;
        if (gamma && gamma->size > 1) middle = gamma->red[(gamma->size - 1) / 2] / 65535.0;
        if (gamma) XRRFreeGamma(gamma);
    }
    if (screen) XRRFreeScreenResources(screen);
    XCloseDisplay(display);
    return middle;
}

// GNOME on Xorg: mutter manages the display's windows and loads the
// calibration curve of the profile that GNOME's colour settings give DUMMY0
// (colord, on a system bus of the test's own) into its ramp. That ramp is
// said as GNOME's, by the profile's title, with where to change it: never
// with the advice to reset it with xrandr, which GNOME undoes.
TEST(ColourPath, GnomesCalibrationCurveInTheRampIsSaidAsGnomes) {
    XServer x(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(x.display().empty()) << x.why_not();
    const std::string dir = make_scratch_dir("orvanta-gnome-x");
    // Its helpers end before their directory goes.
    [&] {
        PrivateColord colord(dir);
        ASSERT_TRUE(colord.ready()) << colord.why_not();
        const std::string socket = dir + "/session_bus";
        Helper bus({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + socket},
                   {}, dir + "/session-bus.log");
        ASSERT_TRUE(wait_until([&] { return socket_accepts(socket) || !bus.running(); }) &&
                    bus.running())
            << bus.how_it_ended();
        const std::string session = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket;
        Helper mutter({"env", "DISPLAY=" + x.display(), session, colord.env(),
                       "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "mutter", "--x11", "--replace",
                       "--sm-disable"},
                      {}, dir + "/mutter.log");
        const PrivateColord::Device device = colord.display_device();
        ASSERT_EQ(device.connector, "DUMMY0")
            << colord.colormgr("get-devices") << mutter.how_it_ended();
        ASSERT_TRUE(write_test_profile(dir + "/curve.icc", L"Calibrated 1.8", 1.8));
        const std::string curve = colord.profile("orvanta-curve", dir + "/curve.icc");
        ASSERT_FALSE(curve.empty()) << colord.colormgr("get-profiles");
        ASSERT_TRUE(colord.make_default(device.path, curve));
        // mutter has loaded the curve: the middle of the ramp is 0.5^1.8.
        ASSERT_TRUE(wait_until([&] { return std::fabs(ramp_middle(x) - 0.287) < 0.01; }))
            << "the ramp's middle is at " << ramp_middle(x) << "\n"
            << read_file(dir + "/mutter.log");

        auto run = start_program(x.display(), {session, colord.env()});
        ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
        const std::string gnomes =
            "The gamma ramp of DUMMY0 holds the calibration curve of the colour profile "
            "\"Calibrated 1.8\", which GNOME's colour settings give this display: it raises "
            "every colour to the power 1.80. A reading includes it: it is the display's gamma "
            "times that power. A reset with xrandr lasts only until GNOME sets the ramp again: "
            "for the display's own, take the profile off the display in Settings, Colour.\n";
        ASSERT_TRUE(run->wait_for_output(gnomes)) << run->stdout_text();
        // S twice is the barrier: no reading, whose click mutter, grabbing
        // the button to focus on a click, may hand on late or, on two busy
        // cores, not within the deadline.
        const auto barrier = [&](int nth) {
            run->keys("s s");
            ASSERT_TRUE(run->wait_for_output("sRGB mode turned off.\n", nth)) << run->stdout_text();
        };
        const std::string Barrier = "sRGB mode turned on.\nsRGB mode turned off.\n";
        barrier(1);
        // Said once, at start, and not first as a ramp of xrandr's. mutter
        // sets the X convention's profile property too, which is said as such.
        const std::string screens =
            "The screen DUMMY0 has the colour profile \"Calibrated 1.8\". Orvanta draws without "
            "colour management: it reads the display itself, not the display as colour-managed "
            "programs correct it.\n";
        const std::string start = after_banner(run->stdout_text());
        EXPECT_TRUE(start == gnomes + Barrier || start == screens + gnomes + Barrier ||
                    start == gnomes + screens + Barrier)
            << start;
        // Taken off the display, the profile leaves its curve in the ramp
        // (mutter loads a ramp only from the profile a display has, and this
        // one has none now): the ramp is no longer GNOME's, and xrandr resets
        // it for good. Heard from colord, without a reading.
        colord.remove(device.path, curve);
        const std::string left =
            "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises every "
            "colour to the power 1.80. A reading includes it: it is the display's gamma times "
            "that power." +
            Reset;
        ASSERT_TRUE(run->wait_for_output(left)) << run->stdout_text();
        barrier(2);
        EXPECT_EQ(after_banner(run->stdout_text()), start + left + Barrier);
        run->keys("Escape");
        EXPECT_EQ(run->wait_for_exit(), 0);
        EXPECT_EQ(run->stderr_text(), "");
    }();
    shell("rm -rf '" + dir + "'");
}

} // namespace
