// An X server of the test's own, stopped with the object: Xvfb, or Xorg with
// the dummy driver where a test needs what Xvfb keeps none of (gamma ramps).
#pragma once

#include "support/process.h"

#include <string>
#include <vector>

#include <poll.h>

namespace e2e {

// Xvfb picks a free display number itself (-displayfd), as the scripts' one
// does: a number the test chose could be taken by another server on a shared
// machine.
class XServer {
  public:
    struct Options {
        int depth = 24;
        int width = 1280, height = 1024;
        bool xorg_dummy = false;    // a real Xorg, with one output (DUMMY0) and its ramps
        bool second_output = false; // Xorg: DUMMY1 too, of the same size, right of DUMMY0
        bool tcp = false;           // Xvfb: also on TCP, as a display reached over the network
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(Options options) { start(options); }
    ~XServer() {
        stop(pid_);
        if (!config_dir_.empty()) shell("rm -rf '" + config_dir_ + "'");
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    // The same server over TCP, where it listens there (Options::tcp).
    std::string tcp_display() const { return "localhost" + display_; }
    // The environment entry that sends a program here.
    std::string env() const { return "DISPLAY=" + display_; }
    // Why there is no display, for a failure message.
    const std::string& why_not() const { return why_not_; }
    // Xorg's log, for a failure message.
    std::string log() const { return config_dir_.empty() ? "" : read_file(config_dir_ + "/log"); }

  private:
    // Starts Xvfb and waits until it takes clients, or has died.
    void start(const Options& options) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string screen = std::to_string(options.width) + "x" +
                                   std::to_string(options.height) + "x" +
                                   std::to_string(options.depth);
        // -noreset: the server would reset when its last client leaves (the
        // readiness probe below, setxkbmap), refuse clients that come during
        // the reset, and drop a keymap set for the program to come.
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        if (options.tcp) argv[6] = "-listen";
        const char* server = "Xvfb";
        if (options.xorg_dummy) {
            server = "Xorg";
            config_dir_ = make_scratch_dir("orvanta-xorg");
            write_file(config_dir_ + "/xorg.conf", dummy_config(options));
            argv = {"Xorg",
                    "-displayfd",
                    std::to_string(fds[1]),
                    "-config",
                    config_dir_ + "/xorg.conf",
                    "-logfile",
                    config_dir_ + "/log",
                    "-nolisten",
                    "tcp",
                    "-noreset"};
        }
        pid_ = spawn(argv, child_environment({}), Streams{"", "", "", "", fds[0]});
        ::close(fds[1]);
        // The number and its line feed come once it listens, and end of file
        // when it dies first. Reading stops at the line feed: the server dies
        // if its write finds the pipe closed.
        std::string number;
        const Deadline deadline;
        for (char c = 0; pid_ > 0 && !deadline.passed();) {
            pollfd ready{fds[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        const std::string name = ":" + number;
        // The number comes before connections are taken: ready means a client
        // got in.
        int status = 0;
        bool died = false;
        const bool ready = !number.empty() && wait_until([&] {
            if (reaped(pid_, &status)) return died = true;
            int probe = -1;
            shell("xdpyinfo -display " + name + " >/dev/null 2>&1", &probe);
            return probe == 0;
        }) && !died;
        if (ready && options.xorg_dummy && options.second_output) {
            // The driver's second output takes a mode of its own; a full
            // query afterwards, as desktops make, lists it to every client.
            const std::string mode =
                std::to_string(options.width) + "x" + std::to_string(options.height);
            int added = -1;
            const std::string said =
                shell("xrandr --display " + name + " --addmode DUMMY1 " + mode +
                          " && xrandr --display " + name + " --output DUMMY1 --mode " + mode +
                          " --right-of DUMMY0 && xrandr --display " + name + " >/dev/null 2>&1",
                      &added);
            if (added != 0) {
                why_not_ = "Xorg on " + name + " took no second output: " + said;
                stop(pid_);
                return;
            }
        }
        if (ready) {
            display_ = name;
            return;
        }
        if (died || reaped(pid_, &status)) {
            why_not_ = std::string(server) + " " + how_it_ended(status) + "\n" + log();
            pid_ = -1;
        } else {
            why_not_ = std::string(server) + " on " + name + " took no client";
            stop(pid_);
        }
    }

    // One dummy device of one mode; no input devices, which a test server
    // would otherwise look for on the machine.
    static std::string dummy_config(const Options& options) {
        const std::string mode =
            std::to_string(options.width) + "x" + std::to_string(options.height);
        return "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\nEndSection\n"
               "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
               "  VideoRam 256000\nEndSection\n"
               "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
               "  VertRefresh 5.0-200.0\nEndSection\n"
               "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
               "  Monitor \"monitor\"\n  DefaultDepth " +
               std::to_string(options.depth) + "\n  SubSection \"Display\"\n    Depth " +
               std::to_string(options.depth) + "\n    Modes \"" + mode + "\"\n" +
               (options.second_output ? "    Virtual " + std::to_string(2 * options.width) + " " +
                                            std::to_string(options.height) + "\n"
                                      : std::string()) +
               "  EndSubSection\nEndSection\n";
    }

    pid_t pid_ = -1;
    std::string display_, why_not_, config_dir_;
};

} // namespace e2e
