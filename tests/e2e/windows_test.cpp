// The Windows build, as its users get it: the zip unpacked into an empty
// folder and orvanta.exe run there under Wine, whose windows are X windows on
// the test's own Xvfb. It shows what the Linux build shows, pixel for pixel,
// prints the same lines (with CR LF) and the same reports for faulty files.
// ORVANTA_WINDOWS_ZIP names the zip (scripts/package-windows --test sets it);
// without it there is nothing to test.
#include "support/app_checks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace {

using namespace e2e;

const char* windows_zip() {
    const char* zip = std::getenv("ORVANTA_WINDOWS_ZIP");
    return zip && *zip ? zip : nullptr;
}

class WindowsBuildTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!windows_zip())
            GTEST_SKIP() << "no ORVANTA_WINDOWS_ZIP: scripts/package-windows makes it";
        ASSERT_FALSE(x_.display().empty()) << x_.why_not();
    }

    // orvanta.exe under Wine, the zip's files unpacked into the run's own
    // empty scratch directory, where it runs; Wine's own messages would
    // stand in the program's standard error.
    std::unique_ptr<AppRun> unpacked() const {
        auto run = std::make_unique<AppRun>("orvanta.exe", x_.display(),
                                            std::vector<std::string>{"WINEDEBUG=-all"},
                                            std::vector<std::string>{"wine"});
        int status = -1;
        shell("unzip -q -j '" + std::string(windows_zip()) + "' -d '" + run->dir() + "'", &status);
        EXPECT_EQ(status, 0) << "the zip did not unpack";
        return run;
    }

    XServer x_;
};

// A text of the zip, as Notepad shows it: its lines end in CR LF.
std::string zipped_text(const std::string& name) {
    const std::string text =
        shell("unzip -p '" + std::string(windows_zip()) + "' '*/" + name + "'");
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "a bare LF in " + name;
        if (text[i] != '\r') lines += text[i];
    }
    return lines;
}

// The headings of the notices in the zip's licence ("== GLFW ==").
std::vector<std::string> notice_headings() {
    std::vector<std::string> headings;
    std::istringstream in(zipped_text("LICENSE.txt"));
    for (std::string line; std::getline(in, line);)
        if (line.size() > 6 && line.compare(0, 3, "== ") == 0 &&
            line.compare(line.size() - 3, 3, " ==") == 0)
            headings.push_back(line.substr(3, line.size() - 6));
    return headings;
}

TEST_F(WindowsBuildTest, ZipHoldsTheProgramItsPatternAndTheTexts) {
    const std::string list = shell("unzip -Z1 '" + std::string(windows_zip()) + "'");
    // Windows opens a text by its extension.
    for (const char* file : {"orvanta.exe", "Orvanta.glsl", "README.txt", "LICENSE.txt"})
        EXPECT_NE(list.find(std::string("/") + file + "\n"), std::string::npos) << file << " in\n"
                                                                                << list;
    const std::vector<std::string> headings = notice_headings();
    for (const char* part : {"GLFW", "GLEW", "winpthreads (mingw-w64)", "mingw-w64 runtime",
                             "gdtoa (mingw-w64 runtime)"})
        EXPECT_NE(std::find(headings.begin(), headings.end(), part), headings.end()) << part;
    // The README names every notice the licence holds, wherever its lines break.
    std::string readme = zipped_text("README.txt");
    std::replace(readme.begin(), readme.end(), '\n', ' ');
    for (const std::string& heading : headings)
        EXPECT_NE(readme.find(heading), std::string::npos) << heading << " not named in README.txt";
    const std::string dir = make_scratch_dir();
    const std::string imports =
        shell("unzip -q -j '" + std::string(windows_zip()) + "' '*/orvanta.exe' -d '" + dir +
              "' && x86_64-w64-mingw32-objdump -p '" + dir +
              "/orvanta.exe' | sed -n 's/.*DLL Name: //p' | LC_ALL=C sort");
    shell("rm -rf '" + dir + "'");
    EXPECT_EQ(imports,
              "GDI32.dll\nKERNEL32.dll\nOPENGL32.dll\nSHELL32.dll\nUSER32.dll\nmsvcrt.dll\n")
        << "orvanta.exe needs DLLs beyond Windows' own";
}

// What a user sees of orvanta.exe beside what it does: no symbols (they
// doubled its size), an icon and version information in its resources, and
// the notice of every library linked into it.
TEST_F(WindowsBuildTest, ExeIsStrippedWithIconAndVersionAndEveryNotice) {
    const std::string zip = windows_zip(), dir = make_scratch_dir();
    shell("unzip -q -j '" + zip + "' '*/orvanta.exe' -d '" + dir + "'");
    const std::string exe = dir + "/orvanta.exe";
    EXPECT_EQ(shell("x86_64-w64-mingw32-nm '" + exe + "' 2>&1"),
              "x86_64-w64-mingw32-nm: " + exe + ": no symbols\n");
    // The resource types at the top of the resource directory: 3 icon, 14
    // icon group, 16 version.
    const std::string types =
        shell("x86_64-w64-mingw32-objdump -p '" + exe +
              "' | sed -n 's/^0[0-9a-f]*   Entry: ID: 0x0*\\([0-9a-f]*\\),.*/\\1/p'");
    EXPECT_EQ(types, "3\ne\n10\n") << "resource types";
    // A version string is its UTF-16 key, a NUL, padding to four bytes and
    // its UTF-16 value; "" when the key is not there.
    const std::string bytes = read_file(exe);
    auto version_value = [&](const std::string& key) {
        std::string wide;
        for (char c : key)
            wide += std::string(1, c) + '\0';
        std::size_t at = bytes.find(wide + std::string(2, '\0'));
        if (at == std::string::npos) return std::string();
        at += wide.size() + 2;
        while (at + 1 < bytes.size() && bytes[at] == '\0' && bytes[at + 1] == '\0')
            at += 2;
        std::string value;
        for (; at + 1 < bytes.size() && (bytes[at] || bytes[at + 1]); at += 2)
            value += bytes[at];
        return value;
    };
    EXPECT_EQ(version_value("ProductName"), "Orvanta");
    EXPECT_EQ(version_value("FileVersion"), ORVANTA_VERSION);
    EXPECT_EQ(version_value("OriginalFilename"), "orvanta.exe");
    // The largest icon image is a PNG of 256 x 256 (its IHDR's width and
    // height, big-endian), not a bitmap of 270 kB.
    const std::string png_start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const std::size_t png = bytes.find(png_start);
    ASSERT_NE(png, std::string::npos) << "no PNG image in the icon";
    EXPECT_EQ(bytes.substr(png + png_start.size(), 8), std::string("\0\0\x01\0\0\0\x01\0", 8));
    shell("rm -rf '" + dir + "'");
    const std::string licence = zipped_text("LICENSE.txt");
    EXPECT_NE(licence.find("== winpthreads (mingw-w64) =="), std::string::npos);
    EXPECT_NE(licence.find("Copyright (c) 2011 mingw-w64 project"), std::string::npos);
    EXPECT_NE(licence.find("The author of this software is David M. Gay."), std::string::npos);
}

// Every archive member the linker took into orvanta.exe, by its map, has its
// notice in the zip's LICENSE.txt.
TEST_F(WindowsBuildTest, LicenceHoldsTheNoticeOfEveryLinkedPart) {
    const char* map = std::getenv("ORVANTA_WINDOWS_MAP");
    const char* sources = std::getenv("ORVANTA_WINDOWS_SOURCES"); // mingw-w64, GLFW, GLEW
    ASSERT_TRUE(map && sources) << "scripts/package-windows --test names the map and the sources";
    const std::string dir = make_scratch_dir();
    write_file(dir + "/LICENSE.txt", zipped_text("LICENSE.txt"));
    int status = -1;
    const std::string said = shell(std::string(WINDOWS_NOTICES) + " '" + map + "' " + sources +
                                       " --check '" + dir + "/LICENSE.txt' 2>&1",
                                   &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
    // The map lists the members it says are linked: printf's gdtoa among them.
    const std::string listed =
        shell(std::string(WINDOWS_NOTICES) + " '" + map + "' " + sources + " --list");
    EXPECT_NE(listed.find("libmingwex.a lib64_libmingwex_a-gdtoa.o mingw gdtoa"), std::string::npos)
        << listed.substr(0, 2000);
    shell("rm -rf '" + dir + "'");
}

// Started as a double-click starts it (Wine's start opens a console for it
// as Explorer does): the console stays after the window has closed, until a
// key is pressed in it.
TEST_F(WindowsBuildTest, OwnConsoleWaitsForAKeyOnceTheWindowHasClosed) {
    AppRun run("orvanta.exe", x_.display(), {"WINEDEBUG=-all"},
               {"wine", "start", "/wait", "/unix"});
    int status = -1;
    shell("unzip -q -j '" + std::string(windows_zip()) + "' -d '" + run.dir() + "'", &status);
    ASSERT_EQ(status, 0) << "the zip did not unpack";
    run.start();
    // The windows by their names: the server is the test's own.
    auto window = [&](const std::string& how) {
        std::string id =
            shell("DISPLAY=" + x_.display() + " xdotool search " + how + " 2>/dev/null");
        return id.substr(0, id.find('\n'));
    };
    const std::string pattern_window = "--name '^Orvanta \\(& sRGB\\)$'",
                      console_window = "--onlyvisible --class '^conhost.exe$'";
    std::string pattern, console;
    ASSERT_TRUE(wait_until([&] {
                    pattern = window(pattern_window), console = window(console_window);
                    return (!pattern.empty() && !console.empty()) || run.has_exited();
                }) &&
                !run.has_exited())
        << "no window and console; the run " << (run.has_exited() ? "ended" : "goes on");
    // A window found is followed by its id: a search that meets a window Wine
    // destroys on the way finds nothing, also where the pattern is still there.
    auto there = [&](const std::string& id) {
        int status = -1;
        shell("xwininfo -display " + x_.display() + " -id " + id + " >/dev/null 2>&1", &status);
        return status == 0;
    };
    shell("DISPLAY=" + x_.display() + " xdotool key --window " + pattern + " Escape");
    ASSERT_TRUE(wait_until([&] { return !there(pattern) || run.has_exited(); }));
    EXPECT_FALSE(there(pattern)) << "Escape closes the window";
    // Without the wait the process ends within Wine's 2 s for a window
    // manager that never comes; with it, nothing but a key ends it.
    EXPECT_FALSE(wait_until([&] { return run.has_exited(); }, std::chrono::seconds(4)))
        << "the console closed with the window";
    EXPECT_TRUE(there(console)) << "the console is still there";
    // A key typed into the console: focus first (no window manager gives it).
    EXPECT_TRUE(retry_until(
        [&] {
            shell("DISPLAY=" + x_.display() + " xdotool windowfocus " + console + " key space");
            return true;
        },
        [&] { return run.has_exited(); }, std::chrono::seconds(5)))
        << "a key in the console did not end the program";
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return !there(console); }))
        << "the console closes with the program";
}

// Unpacked into a folder whose name has letters outside the ANSI code page,
// and started from another folder: the shader file beside orvanta.exe is
// found (its path no longer goes through the code page), and the pattern shows.
TEST_F(WindowsBuildTest, FindsItsShaderInAFolderOfAnyName) {
    for (const char* folder :
         {"Orvanta",
          "\xd0\x97\xd0\xbe\xd1\x8f/\xd0\x9c\xd0\xbe\xd0\xb8 "
          "\xd0\xb4\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b/Orvanta",
          "\xe7\x94\xa8\xe6\x88\xb7/\xe6\x96\x87\xe6\xa1\xa3/Orvanta"}) {
        SCOPED_TRACE(folder);
        const std::string dir = make_scratch_dir(), unpacked_in = dir + "/" + folder;
        int status = -1;
        shell("mkdir -p '" + unpacked_in + "' && unzip -q -j '" + std::string(windows_zip()) +
                  "' -d '" + unpacked_in + "'",
              &status);
        ASSERT_EQ(status, 0);
        AppRun run(unpacked_in + "/orvanta.exe", x_.display(), {"WINEDEBUG=-all"}, {"wine"});
        run.start();
        ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
        expect_window_shows(run, PatternState{});
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(run.stderr_text(), "");
        shell("rm -rf '" + dir + "'");
    }
}

// The window at start, the keys and a drag, as on Linux; every line ends in
// CR LF, as a Windows console program's do, and Escape ends it with 0.
TEST_F(WindowsBuildTest, PatternKeysAndDragAsOnLinux) {
    auto run = unpacked();
    run->start();
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    expect_window_shows(*run, PatternState{});

    PatternState s;
    run->keys("s");
    ASSERT_TRUE(run->wait_for_output("sRGB mode turned on.\n"));
    s.srgb = true;
    expect_window_shows(*run, s);
    run->keys("l u r");
    ASSERT_TRUE(run->wait_for_output("Linear mode (gamma = 1 and sRGB is not used).\n"));
    s.srgb = false;
    s.borders = false;
    s.colorIndex = 4;
    expect_window_shows(*run, s);

    int barriers = 0;
    run->move(200, 300);
    press_and_sync(*run, barriers);
    run->move(600, 300);
    run->button_up();
    ASSERT_TRUE(run->wait_for_output("Gamma = 1.66778 (Red).\n")) << run->stdout_text();
    s.gamma = 1.66778f;
    expect_window_shows(*run, s);

    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(after_banner(run->stdout_text()),
              "sRGB mode turned on.\n"
              "Linear mode (gamma = 1 and sRGB is not used).\n"
              "sRGB mode turned on.\nsRGB mode turned off.\n" // the barrier
              "Gamma = 1.66778 (Red).\n");
    const std::string raw = run->raw_stdout();
    EXPECT_EQ(occurrences(raw, "\r\n"), occurrences(raw, "\n")) << "a line without CR LF";
    EXPECT_EQ(run->stderr_text(), "");
}

// Windows reads the display's ramp with GetDeviceGammaRamp; Wine answers it
// with the X server's XF86VidMode ramp, which xgamma sets, and which Xorg
// (not Xvfb) keeps.
TEST_F(WindowsBuildTest, DisplayRampIsSaid) {
    XServer xorg(XServer::Options{24, 1280, 1024, true});
    ASSERT_FALSE(xorg.display().empty()) << xorg.why_not();
    int status = -1;
    shell("xgamma -display " + xorg.display() + " -rgamma 2 -ggamma 1 -bgamma 1 2>&1", &status);
    ASSERT_EQ(status, 0);
    auto run = std::make_unique<AppRun>("orvanta.exe", xorg.display(),
                                        std::vector<std::string>{"WINEDEBUG=-all"},
                                        std::vector<std::string>{"wine"});
    shell("unzip -q -j '" + std::string(windows_zip()) + "' -d '" + run->dir() + "'", &status);
    ASSERT_EQ(status, 0) << "the zip did not unpack";
    run->start();
    ASSERT_TRUE(run->wait_for_window()) << run->stderr_text();
    run->keys("Escape");
    EXPECT_EQ(run->wait_for_exit(), 0);
    const std::string said = after_banner(run->stdout_text());
    std::printf("said: %s", said.c_str()); // Wine's name for the monitor
    EXPECT_EQ(said.rfind("The ", 0), 0u) << said;
    EXPECT_NE(said.find("gamma ramp"), std::string::npos) << said;
    EXPECT_NE(said.find(" changes every colour after Orvanta draws: it raises red, green and blue "
                        "to the powers 0.50, 1.00 and 1.00. A reading includes it: it is the "
                        "display's gamma times that power. For the display's own, reset it where "
                        "it was set (a calibration loader, the graphics driver's colour "
                        "settings).\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(occurrences(said, "\n"), 1) << said;
    EXPECT_EQ(run->stderr_text(), "");
}

// Shader files read in place of the shipped one, each by the Windows build
// and by the Linux one: the same reports, the same lines after the banner.
// Started elsewhere, the program finds the copy beside orvanta.exe.
TEST_F(WindowsBuildTest, ShaderFilesGiveTheReportsTheLinuxBuildGives) {
    const std::string shipped = read_file(SHADER_FILE);
    auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    const std::string stray = "text\n#endglsl\n" + shipped;
    const struct {
        const char* what;
        std::optional<std::string> text; // Orvanta.glsl; none when empty
        bool draws;
    } cases[] = {
        {"none, and none beside orvanta.exe", std::nullopt, false},
        {"a stray end line", stray, false},
        {"a stray end line, with CR LF line ends", crlf(stray), false},
        {"the shipped one, with CR LF line ends", crlf(shipped), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto windows = unpacked();
        ::unlink(windows->path("Orvanta.glsl").c_str());
        AppRun linux_build(ORVANTA_BINARY, x_.display());
        if (c.text) {
            write_file(windows->path("Orvanta.glsl"), *c.text);
            write_file(linux_build.path("Orvanta.glsl"), *c.text);
        }
        std::string out[2], err[2];
        AppRun* runs[] = {windows.get(), &linux_build};
        for (int r = 0; r < 2; ++r) {
            runs[r]->start();
            ASSERT_TRUE(runs[r]->wait_for_window()) << runs[r]->stderr_text();
            if (c.draws) expect_window_shows(*runs[r], PatternState{});
            runs[r]->keys("Escape");
            EXPECT_EQ(runs[r]->wait_for_exit(), 0);
            out[r] = after_banner(runs[r]->stdout_text());
            err[r] = runs[r]->stderr_text();
        }
        EXPECT_EQ(err[0], err[1]);
        EXPECT_EQ(out[0], out[1]);
        if (!c.text) {
            EXPECT_EQ(err[0], "GlShaderMgr::LoadShaderSource: Failed to open shader source file "
                              "Orvanta.glsl.\nGlShaderMgr::CompileAndLinkAll: No shaders to "
                              "compile.\n");
        }
    }

    // From an empty folder: the shipped file beside the program, no report.
    auto run = unpacked();
    AppRun elsewhere(run->path("orvanta.exe"), x_.display(), {"WINEDEBUG=-all"}, {"wine"});
    elsewhere.start();
    ASSERT_TRUE(elsewhere.wait_for_window()) << elsewhere.stderr_text();
    expect_window_shows(elsewhere, PatternState{});
    elsewhere.keys("Escape");
    EXPECT_EQ(elsewhere.wait_for_exit(), 0);
    EXPECT_EQ(elsewhere.stderr_text(), "");
}

// Standard streams closed or full, as the Linux build meets them.
TEST_F(WindowsBuildTest, ClosedOrFullStandardStreams) {
    expect_standard_stream_faults_handled([this] { return unpacked(); }, true);
}

} // namespace
