// One run of the real program in a scratch directory of its own, its output
// kept in files there; input through xdotool, screenshots through ImageMagick.
#pragma once

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace e2e {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows top down
};

// One run of the program in its own scratch directory.
class AppRun {
  public:
    // env entries are added to the environment ("NAME=value"); a display of ""
    // runs it with no DISPLAY at all. A `launcher` ({"wine"}) runs the binary
    // under it: a Windows program, whose lines end in CR LF.
    AppRun(const std::string& binary, const std::string& display, std::vector<std::string> env = {},
           std::vector<std::string> launcher = {})
        : dir_(make_scratch_dir()), display_(display), binary_(binary), env_(std::move(env)),
          launcher_(std::move(launcher)) {}
    ~AppRun() {
        if (!exited_) stop(pid_, SIGKILL);
        shell("rm -rf '" + dir_ + "'");
    }

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Standard output and error go to files in the scratch directory, unless
    // `out` or `err` names another path (or ClosedStream).
    void start(const std::string& out = "", const std::string& err = "") {
        std::vector<std::string> env = env_;
        const std::string& display = program_display_.empty() ? display_ : program_display_;
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<std::string> argv = launcher_;
        argv.push_back(binary_);
        pid_ = spawn(argv, child_environment(env),
                     Streams{out.empty() ? path("stdout") : out, err.empty() ? path("stderr") : err,
                             dir_, "", -1});
    }

    pid_t pid() const { return pid_; }

    // The program connects to `display` (a proxy of the test's display) when
    // started; input and screenshots still go to the test's display itself.
    void connect_through(const std::string& display) { program_display_ = display; }

    // Waits for the window and for the banner's last line (unless `banner` is
    // false: standard output goes elsewhere); says what it saw when either did
    // not come.
    testing::AssertionResult wait_for_window(bool banner = true) {
        bool found = wait_until([&] {
            // The program's own window by its title: Wine makes helper windows too.
            window_ = shell(xdotool() + " search --all --pid " + std::to_string(pid_) +
                            " --name '^Orvanta' 2>/dev/null");
            while (!window_.empty() && (window_.back() == '\n'))
                window_.pop_back();
            window_ = window_.substr(window_.rfind('\n') + 1);
            return !window_.empty() || has_exited();
        });
        if (found && !window_.empty() && (!banner || wait_for_output("Press Escape to exit.\n")))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << (window_.empty() ? "no window" : "no banner") << " for pid " << pid_ << " ("
               << (has_exited() ? "exited, status " + std::to_string(status_)
                                : "running, at\n" + where_process_is(pid_))
               << ")\nstdout:\n"
               << stdout_text() << "stderr:\n"
               << stderr_text() << "windows:\n"
               << shell("xwininfo -display " + display_ + " -root -tree 2>&1 | head -n 40");
    }

    // What the program wrote, with each CR LF of a Windows program read as LF
    // (the raw_ forms keep them).
    std::string stdout_text() const { return as_lines(raw_stdout()); }
    std::string stderr_text() const { return as_lines(raw_stderr()); }
    std::string raw_stdout() const { return read_file(dir_ + "/stdout"); }
    std::string raw_stderr() const { return read_file(dir_ + "/stderr"); }

    // Waits until standard output holds `text` at least `count` times in all;
    // false at once when the program has ended without it.
    bool wait_for_output(const std::string& text, int count = 1) {
        auto seen = [&] { return occurrences(stdout_text(), text) >= count; };
        wait_until([&] { return seen() || has_exited(); });
        return seen();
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
    std::string as_lines(std::string text) const {
        if (launcher_.empty()) return text;
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
        return lines;
    }
    std::string xdotool() const { return "DISPLAY=" + display_ + " xdotool"; }
    // xdotool's own complaints (a key release sent to a window that Escape just
    // closed) are not the program's output.
    void x(const std::string& args) const { shell(xdotool() + " " + args + " 2>/dev/null"); }

    std::string dir_, display_, binary_, program_display_;
    std::vector<std::string> env_, launcher_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string window_;
};

} // namespace e2e
