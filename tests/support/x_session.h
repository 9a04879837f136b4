// End-to-end driving of the real binary: a private Xvfb, the program started in
// a scratch directory, real input through xdotool, screenshots through ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;
constexpr auto Patience = std::chrono::seconds(20);

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Output of a shell command; its status in *status when asked for.
inline std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        int rc = ::pclose(p);
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

inline bool wait_until(const std::function<bool()>& done, Clock::duration patience = Patience) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An Xvfb of our own, stopped with the object. Display numbers are spread by
// process id well above the ones that scripts take: a number freed a moment
// ago by another test's server is not taken again while that server may still
// be removing its socket.
class XServer {
  public:
    struct Options {
        int depth = 24;
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(Options options) : options_(options) {
        for (int attempt = 0; attempt < 40 && display_.empty(); ++attempt)
            try_display(1000 + (::getpid() * 7 + attempt * 131) % 30000);
    }
    ~XServer() { stop(); }
    const std::string& display() const { return display_; }

  private:
    // Starts Xvfb on :number and waits until it is ready; it exits at once when
    // another server has the number.
    void try_display(int number) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::string name = ":" + std::to_string(number), fd = std::to_string(fds[1]);
        std::string screen = "1280x1024x" + std::to_string(options_.depth);
        const char* argv[] = {"Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                              screen.c_str(), "-nolisten", "tcp",
                              // Without it the server resets when its last client
                              // leaves (the readiness probe below, setxkbmap), and
                              // under load the next client was seen refused then.
                              // The reset would also drop a keymap set for the
                              // program to come.
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The number and its line feed come once it listens; reading stops at
        // the line feed, since the server dies if its write finds the pipe closed.
        bool ready = false;
        for (char c = 0; pid_ > 0 && ::read(fds[0], &c, 1) == 1;)
            if (c == '\n') {
                ready = true;
                break;
            }
        ::close(fds[0]);
        // The number has been seen to come a moment before connections are
        // taken: ready means a client got in.
        ready = ready && wait_until([&] {
                    int status = -1;
                    shell("xdpyinfo -display " + name + " >/dev/null 2>&1", &status);
                    return status == 0;
                });
        if (ready)
            display_ = name;
        else
            stop();
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    Options options_;
    pid_t pid_ = -1;
    std::string display_;
};

// The environment of this process without DISPLAY, then `display` (when not
// empty) and the extra "NAME=value" entries.
inline std::vector<std::string> child_environment(const std::string& display,
                                                  const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

inline std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A program that serves the test for as long as the object lives: a window
// manager, a compositor. Its output goes nowhere.
class Helper {
  public:
    Helper(std::vector<std::string> argv, const std::string& display,
           const std::vector<std::string>& env = {}) {
        auto environment = child_environment(display, env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, pointers(argv).data(),
                           pointers(environment).data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Helper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

// A new, empty directory under /tmp. Without one the test stops, rather than
// write or delete elsewhere.
inline std::string make_scratch_dir(const char* prefix = "orvanta-e2e") {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return tmpl;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows top down
};

// One run of the program in its own scratch directory.
class AppRun {
  public:
    // env entries are added to the environment ("NAME=value"); a display of ""
    // runs it with no DISPLAY at all.
    AppRun(const std::string& binary, const std::string& display, std::vector<std::string> env = {})
        : dir_(make_scratch_dir()), display_(display), binary_(binary), env_(std::move(env)) {}
    ~AppRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        shell("rm -rf '" + dir_ + "'");
    }

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void start() {
        auto env = child_environment(display_, env_);
        auto envp = pointers(env);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string out = path("stdout"), err = path("stderr");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        char* argv[] = {const_cast<char*>(binary_.c_str()), nullptr};
        ::posix_spawn(&pid_, binary_.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits for the window and for the banner's last line; false when none came.
    bool wait_for_window() {
        bool found = wait_until([&] {
            window_ = shell(xdotool() + " search --pid " + std::to_string(pid_) + " 2>/dev/null");
            while (!window_.empty() && (window_.back() == '\n'))
                window_.pop_back();
            window_ = window_.substr(window_.rfind('\n') + 1);
            return !window_.empty() || has_exited();
        });
        return found && !window_.empty() && wait_for_output("Press Escape to exit.\n");
    }

    std::string stdout_text() const { return read_file(dir_ + "/stdout"); }
    std::string stderr_text() const { return read_file(dir_ + "/stderr"); }

    // Waits until standard output holds `text` at least `count` times in all.
    bool wait_for_output(const std::string& text, int count = 1) {
        return wait_until([&] {
            std::string out = stdout_text();
            int seen = 0;
            for (std::size_t at = out.find(text); at != std::string::npos;
                 at = out.find(text, at + 1))
                ++seen;
            return seen >= count;
        });
    }

    bool has_exited() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    // The exit status, or -1 when the program did not end in time.
    int wait_for_exit() {
        return wait_until([&] { return has_exited(); }) ? status_ : -1;
    }

    const std::string& window() const { return window_; }

    // Input through xdotool; keys go to the window, the pointer in window coordinates.
    void keys(const std::string& names) {
        int status = 0;
        shell(xdotool() + " key --window " + window_ + " " + names + " 2>/dev/null", &status);
        // A key that ends the program takes the window with it, and xdotool
        // then stops before the release it owes. A key left down would repeat
        // into the next program on this server.
        if (status != 0) x("keyup " + names);
    }
    // Keys as a keyboard types them (XTEST): they reach whichever window has the focus.
    void typed(const std::string& names) { x("key " + names); }
    void move(int x_, int y_) {
        x("mousemove --window " + window_ + " -- " + std::to_string(x_) + " " + std::to_string(y_));
    }
    void button_down() { x("mousedown 1"); }
    void button_up() { x("mouseup 1"); }
    void resize(int w, int h) {
        x("windowsize " + window_ + " " + std::to_string(w) + " " + std::to_string(h));
    }
    void place(int left, int top) {
        x("windowmove " + window_ + " " + std::to_string(left) + " " + std::to_string(top));
    }

    // The window's size now, as the X server has it; 0 x 0 when unknown.
    std::pair<int, int> size() const {
        int width = 0, height = 0;
        std::string geometry = shell(xdotool() + " getwindowgeometry " + window_);
        std::size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos ||
            std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
            return {0, 0};
        return {width, height};
    }

    // The window's content now, through the X server.
    Image screenshot() const {
        Image img;
        std::tie(img.width, img.height) = size();
        if (img.width == 0) return img;
        std::string raw = shell("DISPLAY=" + display_ + " import -window " + window_ +
                                " -depth 8 rgb:- 2>/dev/null");
        if (raw.size() == static_cast<std::size_t>(img.width) * img.height * 3)
            img.rgb.assign(raw.begin(), raw.end());
        else
            img.width = img.height = 0;
        return img;
    }

  private:
    std::string xdotool() const { return "DISPLAY=" + display_ + " xdotool"; }
    // xdotool's own complaints (a key release sent to a window that Escape just
    // closed) are not the program's output.
    void x(const std::string& args) const { shell(xdotool() + " " + args + " 2>/dev/null"); }

    std::string dir_, display_, binary_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string window_;
};

} // namespace e2e
