// The installed program, as a user starts it: from a directory of their own,
// after `cmake --install` into a prefix or from the unpacked Debian package.
#include "support/app_checks.h"

#ifndef INSTALL_PREFIX
#error "INSTALL_PREFIX names the tree that cmake --install filled"
#endif
#ifndef PACKAGE_ROOT
#error "PACKAGE_ROOT names the tree that the .deb was unpacked into"
#endif

#include <sys/stat.h>

namespace {

using namespace e2e;

struct Installed {
    const char* how;
    const char* prefix; // the program is <prefix>/bin/orvanta
} const installs[] = {
    {"cmake --install", INSTALL_PREFIX},
    {"unpacked .deb", PACKAGE_ROOT "/usr"},
};

// The real shader file made to paint every pixel green: a pattern that no
// installed copy draws.
std::string green_pattern() {
    std::string text = read_file(SHADER_FILE);
    const std::size_t end_of_main = text.rfind("}\n#endglsl");
    EXPECT_NE(end_of_main, std::string::npos);
    return text.insert(end_of_main, "    fragColor = vec4(0.0, 1.0, 0.0, 1.0);\n");
}

class InstalledProgramTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(x_.display().empty()) << x_.why_not(); }
    XServer x_;
};

TEST_F(InstalledProgramTest, RunsFromAnEmptyDirectoryWithItsOwnShaderFile) {
    for (const auto& i : installs) {
        SCOPED_TRACE(i.how);
        AppRun run(std::string(i.prefix) + "/bin/orvanta", x_.display());
        run.start();
        ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
        expect_window_shows(run, PatternState{});
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(after_banner(run.stdout_text()), "");
        EXPECT_EQ(run.stderr_text(), "");
    }
}

TEST_F(InstalledProgramTest, WorkingDirectoryShaderFileComesFirst) {
    for (const auto& i : installs) {
        SCOPED_TRACE(i.how);
        AppRun run(std::string(i.prefix) + "/bin/orvanta", x_.display());
        write_file(run.path("Orvanta.glsl"), green_pattern());
        run.start();
        ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
        Image img;
        EXPECT_TRUE(wait_until([&] {
            img = run.screenshot();
            if (img.width != 800 || img.height != 600) return false;
            for (std::size_t p = 0; p < img.rgb.size(); p += 3)
                if (img.rgb[p] != 0 || img.rgb[p + 1] != 255 || img.rgb[p + 2] != 0) return false;
            return true;
        })) << "the window is not all green";
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(run.stderr_text(), "");
    }
}

// True while `pid`, or a process it started, waits in a read of its
// standard input (the kernel's view of the call it is in).
bool reads_standard_input(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (read_file(proc + "/syscall").rfind("0 0x0 ", 0) == 0) return true; // read(0, ...)
    std::istringstream children(read_file(proc + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child = 0; children >> child;)
        if (reads_standard_input(child)) return true;
    return false;
}

// The menu runs the entry's command in a terminal: when the program ends, the
// terminal keeps its lines until the user presses Enter.
TEST(MenuEntry, TerminalStaysOpenUntilEnter) {
    for (const auto& i : installs) {
        SCOPED_TRACE(i.how);
        const std::string prefix = i.prefix;
        const std::string exec = desktop_entry_value(
            read_file(prefix + "/share/applications/org.orvanta.Orvanta.desktop"), "Exec");
        ASSERT_FALSE(exec.empty());
        ASSERT_EQ(exec.find('\\'), std::string::npos) << "a backslash would need unquoting";

        // No display here: the program ends at once, as after Escape.
        const std::string dir = make_scratch_dir();
        write_file(dir + "/menu-command", exec + "\n");
        const std::string keyboard = dir + "/keyboard";
        ASSERT_EQ(::mkfifo(keyboard.c_str(), 0600), 0);
        std::vector<std::string> env = child_environment({});
        for (auto& e : env)
            if (e.compare(0, 5, "PATH=") == 0) e = "PATH=" + prefix + "/bin:" + e.substr(5);
        // The write end first (a read end held a moment makes that possible),
        // so the terminal's open does not wait for it while spawning.
        const int holder = ::open(keyboard.c_str(), O_RDONLY | O_NONBLOCK);
        const int typing = ::open(keyboard.c_str(), O_WRONLY);
        ASSERT_GE(typing, 0);
        pid_t pid = spawn({"sh", dir + "/menu-command"}, env,
                          Streams{dir + "/out", dir + "/err", dir, keyboard, typing});
        ::close(holder);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(wait_until([&] {
            return read_file(dir + "/out").find("Press Enter") != std::string::npos;
        })) << read_file(dir + "/out");
        // It stays open while it waits for the Enter that nobody has typed.
        EXPECT_TRUE(wait_until([&] { return reads_standard_input(pid); }))
            << "the terminal does not wait for Enter";
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the terminal would close at once";
        EXPECT_EQ(::write(typing, "\n", 1), 1);
        ::close(typing);
        EXPECT_TRUE(wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
        EXPECT_EQ(read_file(dir + "/out"),
                  "Failed to create GLFW window!\n\n"
                  "Orvanta has ended. Press Enter to close this window.\n");
        shell("rm -rf '" + dir + "'");
    }
}

// A copy of an install without some of its files, in a scratch directory.
class PartialInstall {
  public:
    explicit PartialInstall(const std::string& prefix) : dir_(make_scratch_dir("orvanta-prefix")) {
        shell("cp -a '" + prefix + "/.' '" + dir_ + "/'");
    }
    ~PartialInstall() { shell("rm -rf '" + dir_ + "'"); }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

TEST_F(InstalledProgramTest, ReportsNameTheFileThatWasRead) {
    PartialInstall broken(INSTALL_PREFIX);
    const std::string shader = broken.dir() + "/share/orvanta/Orvanta.glsl";

    // Standard error of a run from an empty directory that Escape ends.
    auto reports = [&] {
        AppRun run(broken.dir() + "/bin/orvanta", x_.display());
        run.start();
        EXPECT_TRUE(run.wait_for_window()) << run.stderr_text();
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        return run.stderr_text();
    };

    // Without the installed copy either: the reports of a bare build.
    ASSERT_EQ(::unlink(shader.c_str()), 0);
    EXPECT_EQ(reports(),
              "GlShaderMgr::LoadShaderSource: Failed to open shader source file Orvanta.glsl.\n"
              "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n");

    // A faulty installed copy is named by its full path.
    write_file(shader, "#endglsl\n");
    EXPECT_EQ(reports(), "GlShaderMgr::LoadShaderSource: Unexpected #endglsl encountered.\n"
                         "     Error on line 1 of " +
                             shader +
                             ".\n"
                             "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n");

    // An entry named Orvanta.glsl in the working directory is the user's,
    // even one that cannot be read as a file: the installed copy is not used.
    {
        AppRun run(broken.dir() + "/bin/orvanta", x_.display());
        ASSERT_EQ(::mkdir(run.path("Orvanta.glsl").c_str(), 0755), 0);
        run.start();
        ASSERT_TRUE(run.wait_for_window()) << run.stderr_text();
        run.keys("Escape");
        EXPECT_EQ(run.wait_for_exit(), 0);
        const std::string err = run.stderr_text();
        EXPECT_NE(err.find("shader source file Orvanta.glsl"), std::string::npos) << err;
        EXPECT_EQ(err.find(shader), std::string::npos) << err;
    }
}

} // namespace
