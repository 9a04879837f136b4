// An Xvfb of the test's own, stopped with the object.
#pragma once

#include "support/process.h"

#include <string>

namespace e2e {

// Display numbers are spread by process id well above the ones that scripts
// take: a number freed a moment ago by another test's server is not taken again
// while that server may still be removing its socket.
class XServer {
  public:
    struct Options {
        int depth = 24;
        int width = 1280, height = 1024;
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(Options options) : options_(options) {
        for (int attempt = 0; attempt < 40 && display_.empty(); ++attempt)
            try_display(1000 + (::getpid() * 7 + attempt * 131) % 30000);
    }
    ~XServer() { stop(pid_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    // The environment entry that sends a program here.
    std::string env() const { return "DISPLAY=" + display_; }

  private:
    // Starts Xvfb on :number and waits until it is ready; it exits at once when
    // another server has the number.
    void try_display(int number) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string name = ":" + std::to_string(number);
        const std::string screen = std::to_string(options_.width) + "x" +
                                   std::to_string(options_.height) + "x" +
                                   std::to_string(options_.depth);
        // Without -noreset the server resets when its last client leaves (the
        // readiness probe below, setxkbmap), and under load the next client was
        // seen refused then. The reset would also drop a keymap set for the
        // program to come.
        pid_ = spawn({"Xvfb", name, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     child_environment({}), Streams{"", "", "", "", fds[0]});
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
            stop(pid_);
    }

    Options options_;
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace e2e
