// A Wayland session for the end-to-end tests: a compositor nested in an Xvfb
// of the test's own (weston's headless backend has no seat, so no keyboard or
// pointer for a client). Input goes to the compositor's X window with xdotool
// once that window has the focus; pixels are read from the Xvfb root, or from
// mutter's screen cast.
#pragma once

#include "support/app_run.h"
#include "support/colord.h"
#include "support/pattern_model.h"
#include "support/x_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef KWIN_SESSION
#error "KWIN_SESSION names the script that starts KWin for the tests"
#endif
#ifndef MUTTER_SESSION
#error "MUTTER_SESSION names the script that starts mutter for the tests"
#endif
#ifndef MUTTER_SCREENCAST
#error "MUTTER_SCREENCAST names the script that reads mutter's device pixels"
#endif
#ifndef ORVANTA_APP_ID
#error "ORVANTA_APP_ID is the program's Wayland app id"
#endif

namespace e2e {

// Where the program's pixels are on the output, in device pixels.
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A compositor nested in an Xvfb of the test's own: weston (whole output
// scales), KWin, sway or mutter (fractional ones too).
class WaylandSession {
  public:
    enum class Compositor { Weston, KWin, Sway, Mutter };
    struct Options {
        int width = 1000, height = 700; // the output, in window coordinates; 0: weston's own
        double scale = 1;               // weston takes whole numbers only
        Compositor compositor = Compositor::Weston;
        std::vector<std::string> weston_args = {}; // after weston's own
        // The scale as the compositor is given it, where `scale`'s six digits
        // would not do: GNOME's 150 % of 2560 x 1600 is 1.502347.
        std::string scale_as_written = "";
        bool floating = true; // sway: false tiles the program's window
        // sway: a second output right of the first, "X11-2", as WxH and
        // scale in the first's terms (no second one while width is 0).
        int second_width = 0, second_height = 0;
        double second_scale = 1;
        // KWin: the output in device pixels where width x scale does not
        // give it: 2399 x 1499 at scale 2 (0: width x scale).
        int device_width = 0, device_height = 0;
        // KWin: Night Light on from the start, all day, at this many kelvin
        // (0: KWin's own settings, in which it is off).
        unsigned night_light_kelvin = 0;
        // KWin started by its wrapper, as Plasma starts it, with Xwayland.
        bool kwin_wrapped = false;
        // KWin with no decoration of its own: the program's title bar is
        // libdecor's, drawn by the program.
        bool kwin_no_frame = false;
        // mutter: colord on a system bus of the session's own, as GNOME's
        // colour settings use it, with a database of its own.
        bool colord = false;
        // mutter: with Xwayland.
        bool mutter_xwayland = false;
    };
    explicit WaylandSession(Options options)
        : options_(options),
          x_(XServer::Options{
              24, std::max(device_width() + second_device_width() + 48, 1280),
              std::max(std::max(device_height(), second_device_height()) + 32, 1024)}),
          runtime_(make_scratch_dir("orvanta-wl")) {
        if (x_.display().empty()) {
            why_not_ready_ = x_.why_not();
            return;
        }
        std::vector<std::string> env{x_.env(), "XDG_RUNTIME_DIR=" + runtime_};
        // KWin keeps its settings and each output's scale in its config
        // directory, and writes them back: sessions side by side each get one
        // of their own, or a scale set in one is undone from another.
        if (options.compositor == Compositor::KWin) {
            shell("mkdir -p '" + runtime_ + "/config'");
            env.push_back("XDG_CONFIG_HOME=" + runtime_ + "/config");
            // What a test's script prints goes to KWin's log (kwin_windows).
            env.push_back("QT_LOGGING_RULES=kwin_scripting.debug=true");
            env.push_back("QT_FORCE_STDERR_LOGGING=1");
        }
        // weston's desktop shell puts a terminal launcher in its panel, which
        // any button's release starts, and the terminal takes the keys: its
        // one launcher here starts nothing.
        if (options.compositor == Compositor::Weston) {
            shell("mkdir -p '" + runtime_ + "/config'");
            write_file(runtime_ + "/config/weston.ini",
                       "[launcher]\nicon=/usr/share/weston/terminal.png\npath=/bin/true\n");
            env.push_back("XDG_CONFIG_HOME=" + runtime_ + "/config");
        }
        if (options.kwin_wrapped) env.push_back("KWIN_WRAPPED=1");
        if (options.colord) {
            colord_ = std::make_unique<PrivateColord>(runtime_);
            if (!colord_->ready()) {
                why_not_ready_ = colord_->why_not();
                return;
            }
            env.push_back(system_bus_env());
        }
        std::string kwinrc;
        if (options.night_light_kelvin > 0)
            kwinrc += "[NightColor]\nActive=true\nMode=Constant\nNightTemperature=" +
                      std::to_string(options.night_light_kelvin) + "\n";
        if (options.kwin_no_frame) kwinrc += "[org.kde.kdecoration2]\nNoPlugin=true\n";
        if (!kwinrc.empty()) write_file(runtime_ + "/config/kwinrc", kwinrc);
        const std::string ready_file = runtime_ + "/ready", log = runtime_ + "/compositor.log";
        if (options.compositor == Compositor::Weston) {
            std::vector<std::string> argv{"weston",
                                          "--backend=x11-backend.so",
                                          "--shell=kiosk-shell.so",
                                          "--socket=" + Socket,
                                          "--scale=" + number(options.scale),
                                          "--idle-time=0"};
            if (options.width > 0) {
                argv.push_back("--width=" + std::to_string(options.width));
                argv.push_back("--height=" + std::to_string(options.height));
            }
            argv.insert(argv.end(), options.weston_args.begin(), options.weston_args.end());
            compositor_ = std::make_unique<Helper>(argv, env, log);
        } else if (options.compositor == Compositor::KWin ||
                   options.compositor == Compositor::Mutter) {
            std::vector<std::string> argv{options.compositor == Compositor::KWin ? KWIN_SESSION
                                                                                 : MUTTER_SESSION,
                                          x_.display(),
                                          Socket,
                                          std::to_string(device_width()),
                                          std::to_string(device_height()),
                                          scale_text(),
                                          ready_file};
            if (options.mutter_xwayland) argv.push_back("xwayland");
            compositor_ = std::make_unique<Helper>(argv, env, log);
        } else {
            // The program floats, so its size is its own, unless it is to
            // be tiled; sway's own border would cover the pattern's edge.
            const std::string config = runtime_ + "/sway.config";
            auto mode = [](int width, int height, double scale) {
                return " mode " + std::to_string(std::lround(width * scale)) + "x" +
                       std::to_string(std::lround(height * scale));
            };
            const std::string outputs =
                options.second_width == 0
                    ? "output *" + mode(options.width, options.height, options.scale) + " scale " +
                          scale_text()
                    : "output X11-1" + mode(options.width, options.height, options.scale) +
                          " scale " + scale_text() + " position 0 0\noutput X11-2" +
                          mode(options.second_width, options.second_height, options.second_scale) +
                          " scale " + number(options.second_scale) + " position " +
                          std::to_string(options.width) + " 0";
            write_file(config, outputs +
                                   "\ndefault_border none\ndefault_floating_border none\n"
                                   "xwayland disable\n" +
                                   (options.floating ? "for_window [app_id=\"" ORVANTA_APP_ID
                                                       "\"] floating enable\n"
                                                     : ""));
            std::vector<std::string> sway_env = env;
            sway_env.push_back("WLR_BACKENDS=x11");
            sway_env.push_back("WLR_RENDERER=pixman"); // its filter blurs a stretched picture
            if (options.second_width > 0) sway_env.push_back("WLR_X11_OUTPUTS=2");
            compositor_ = std::make_unique<Helper>(std::vector<std::string>{"sway", "-c", config},
                                                   sway_env, log);
        }
        // KWin's and mutter's sessions say when they are ready; weston has
        // its scale at once, and sway names its socket itself. A compositor
        // that has died is not waited for.
        struct stat st;
        auto listening = [&] {
            if (options.compositor == Compositor::Sway) {
                socket_ = shell("ls '" + runtime_ + "' | grep -x 'wayland-[0-9]*' | head -n 1");
                socket_ = socket_.substr(0, socket_.find('\n'));
                return !socket_.empty();
            }
            const std::string awaited =
                options.compositor == Compositor::Weston ? runtime_ + "/" + Socket : ready_file;
            return ::stat(awaited.c_str(), &st) == 0;
        };
        const bool up = wait_until([&] { return listening() || !compositor_->running(); }) &&
                        compositor_->running() && wait_until([&] {
                            return !(window_ = find_window()).empty() || !compositor_->running();
                        }) &&
                        compositor_->running();
        if (!up) {
            window_.clear();
            why_not_ready_ =
                (compositor_->running() ? "not ready in time: " : "") + compositor_->how_it_ended();
            return;
        }
        // sway's second output gets an X window of its own, at 0,0 over the
        // first: it goes to the right of the first, as the outputs are.
        if (ready() && options.second_width > 0) {
            const std::string second =
                shell("xwininfo -display " + x_.display() + " -root -tree 2>/dev/null | awk '/ " +
                      std::to_string(second_device_width()) + "x" +
                      std::to_string(second_device_height()) + "\\+/ { print $1; exit }'");
            x("windowmove --sync " + second.substr(0, second.find('\n')) + " " +
              std::to_string(device_width() + 16) + " 0");
        }
        // mutter's X window passes on motion only after a first button event.
        if (ready() && options.compositor == Compositor::Mutter) {
            move(2, 2);
            x("click 1");
        }
        // Away from the reference rows, where a known spot can be masked.
        if (ready()) move(device_width() * 3 / 4, device_height() / 2);
    }
    ~WaylandSession() {
        compositor_.reset();
        shell("rm -rf '" + runtime_ + "'");
    }

    bool ready() const { return !window_.empty(); }
    Compositor compositor() const { return options_.compositor; }
    // The X display the compositor is nested in.
    std::string x_display() const { return x_.display(); }
    // The Xwayland display of a wrapped KWin, or of mutter with Xwayland.
    std::string own_xwayland_display() const {
        const std::string display = read_file(runtime_ + "/ready.xwayland");
        return display.substr(0, display.find('\n'));
    }
    // The authority file that mutter's Xwayland asks its clients for; ""
    // where it asks none.
    std::string own_xwayland_auth() const {
        const std::string told = read_file(runtime_ + "/ready.xwayland");
        const std::size_t line = told.find('\n');
        if (line == std::string::npos) return "";
        return told.substr(line + 1, told.find('\n', line + 1) - line - 1);
    }
    // weston started with --xwayland: the X display it serves, once it says
    // so in its log (Xwayland itself starts at the first X client); "" when
    // it does not in time.
    std::string xwayland_display() const {
        std::string display;
        wait_until([&] {
            display = shell("sed -n 's/.*xserver listening on display \\(:[0-9]*\\).*/\\1/p' '" +
                            runtime_ + "/compositor.log' | head -n 1");
            display = display.substr(0, display.find('\n'));
            return !display.empty() || !compositor_->running();
        });
        return display;
    }
    // The compositor's log so far and whether it still runs, for a failure message.
    std::string log_tail() const {
        return std::string("compositor ") +
               (compositor_ && compositor_->running() ? "running" : "ended") + ", its log:\n" +
               shell("tail -n 30 '" + runtime_ + "/compositor.log' 2>&1");
    }
    // Why the session is not ready: how its compositor ended, with its log.
    const std::string& why_not_ready() const { return why_not_ready_; }
    // The compositor goes away under its clients, killed by `signal`.
    void end_compositor(int signal) { compositor_->end(signal); }
    int device_width() const {
        return options_.device_width > 0 ? options_.device_width
                                         : static_cast<int>(options_.width * options_.scale + 0.5);
    }
    int device_height() const {
        return options_.device_height > 0
                   ? options_.device_height
                   : static_cast<int>(options_.height * options_.scale + 0.5);
    }
    int second_device_width() const {
        return static_cast<int>(std::lround(options_.second_width * options_.second_scale));
    }
    int second_device_height() const {
        return static_cast<int>(std::lround(options_.second_height * options_.second_scale));
    }

    // What a Wayland client of this session gets, and no X display: with
    // native-Wayland GLFW unpacked for a release that ships it apart, that one.
    std::vector<std::string> client_env(const std::string& glfw_libdir) const {
        // No session here runs the accessibility bus, which the GTK title bar
        // would otherwise complain about on stderr.
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + socket_,
                                     "NO_AT_BRIDGE=1"};
        if (options_.colord) env.push_back(system_bus_env());
        // The package binds every symbol at start (its hardening): so does the
        // program here, so that an entry point GLFW's Wayland build lacks
        // fails here as it would there.
        if (!glfw_libdir.empty()) {
            env.push_back("LD_LIBRARY_PATH=" + glfw_libdir);
            env.push_back("LD_BIND_NOW=1");
        }
        // libdecor loads GTK's title bar where it is installed, as on GNOME.
        // KWin draws the frame itself (Breeze, from its full package, as a KDE
        // desktop has it), so libdecor draws none there; sway leaves it to the
        // client, which keeps cairo's plain title bar, whose 24 pixels are
        // whole at 125, 150 and 175 %, and the frame stays out of what is
        // tested there.
        if (options_.compositor != Compositor::Mutter) {
            const std::string cairo =
                shell("ls /usr/lib/*/libdecor/plugins-1/libdecor-cairo.so 2>/dev/null | head -n 1");
            if (!cairo.empty()) {
                const std::string dir = runtime_ + "/libdecor";
                shell("mkdir -p '" + dir + "' && ln -sf '" + cairo.substr(0, cairo.find('\n')) +
                      "' '" + dir + "/'");
                env.push_back("LIBDECOR_PLUGIN_DIR=" + dir);
            }
        }
        return env;
    }

    // The user maximises (on) or restores (off) the program's window, in the
    // compositor's own way, again until `done` holds. sway tiles instead: a
    // tiled window, as a maximised one, has the size that sway gives it.
    bool maximise_program_window(bool on, const std::function<bool()>& done) {
        // Quirk (KWin): a move asked while a maximise waits for the window's
        // answer undoes the maximise's geometry, and the program moves its
        // window onto whole pixels after it starts: the maximise waits until
        // the window lies there (where the program moves it no more), or the
        // deadline has passed.
        if (on && options_.compositor == Compositor::KWin)
            wait_until([&] { return kwin_window_on_whole_pixels(); }, std::chrono::seconds(5));
        auto attempt = [&] {
            switch (options_.compositor) {
            case Compositor::KWin: {
                const std::string both = on ? "true" : "false";
                return on_program_window("w.setMaximize(" + both + ", " + both + ");");
            }
            case Compositor::Sway: return sway_command(on ? "floating disable" : "floating enable");
            case Compositor::Mutter:
                // Quirk (mutter): no scripting interface nested; GNOME's keys
                // do it, and are lost while the window lacks the focus.
                focus();
                keys(on ? "super+Up" : "super+Down");
                return true;
            default: return false; // weston's kiosk shell keeps every window full screen
            }
        };
        const bool held = retry_until(attempt, done, std::chrono::seconds(5));
        if (!held && options_.compositor == Compositor::KWin)
            std::fprintf(stderr, "KWin's windows:\n%s", kwin_windows().c_str());
        return held;
    }

    // One stage of a user's resize: to `width` x `height` window coordinates
    // (height 0: as it is), until `done` holds.
    struct ResizeTo {
        int width, height;
        std::function<bool()> done;
    };
    // The user resizes the program's window, which shows at `now` (device
    // pixels), through `stages` in turn, each again until its `done` holds.
    // Quirks: KWin sizes the frame, so a height there holds the title bar
    // too; sway passes over a resize that comes before the program has drawn
    // at the last size, so it is sent again.
    bool resize_program_window(const Rect& now, const std::vector<ResizeTo>& stages) {
        if (options_.compositor == Compositor::Mutter) return drag_right_border(now, stages);
        for (const ResizeTo& stage : stages) {
            const std::string w = std::to_string(stage.width);
            const std::string h = stage.height > 0 ? std::to_string(stage.height) : "";
            std::function<bool()> attempt;
            if (options_.compositor == Compositor::KWin)
                // The width is the window's own; KWin's frame adds its borders
                // where it draws the decoration itself (Breeze).
                attempt = [&] {
                    return on_program_window(
                        "const g = w.frameGeometry, c = w.clientGeometry; w.frameGeometry = {x: "
                        "g.x, y: g.y, width: " +
                        w + " + g.width - c.width, height: " + (h.empty() ? "g.height" : h) + "};");
                };
            else if (options_.compositor == Compositor::Sway)
                attempt = [&] {
                    return sway_command(
                        "resize set " + w + " " +
                        (h.empty() ? std::to_string(std::lround(now.height / options_.scale)) : h));
                };
            else
                return false; // weston's kiosk shell keeps every window full screen
            if (!retry_until(attempt, stage.done, std::chrono::seconds(2))) return false;
        }
        return true;
    }
    // Quirk (mutter): nested, it has no scripting interface, so only the
    // user's border drag resizes (the height stays), all stages in one drag.
    // The drag begins where the pointer is once mutter has taken the press,
    // which the pointer's steps can run ahead of: so they go one window pixel
    // at a time, each given a moment for the stage's `done`, and on past its
    // width (12 steps a stage at most) until `done` holds. The size it ends
    // at is the program's to say.
    bool resizes_exactly() const { return options_.compositor != Compositor::Mutter; }
    // Quirk (KWin, sway): they round a surface's edges, not its size, so a
    // window whose device size has a fraction below one half (1001.25) is
    // shown one-to-one or a pixel wider by where it lies: under load sway
    // stretched an 803-wide window at 1.75 in 4 of 24 runs. mutter rounds
    // the size as Wayland asks, wherever the window is.
    bool rounds_size_as_asked() const { return options_.compositor == Compositor::Mutter; }

  private:
    bool drag_right_border(const Rect& now, const std::vector<ResizeTo>& stages) {
        auto logical = [&](double device) {
            return static_cast<int>(std::lround(device / options_.scale));
        };
        auto device = [&](int length) {
            return static_cast<int>(std::lround(length * options_.scale));
        };
        int x = logical(now.left + now.width) + 2; // on the right border
        const int y = logical(now.top + now.height / 2.0);
        // Onto the border from inside, as a hand would come: the border takes
        // the press only once the pointer has entered it.
        move(device(x - 20), device(y));
        move(device(x), device(y));
        button_down();
        int width = logical(now.width);
        bool held = true;
        for (const ResizeTo& stage : stages) {
            if (stage.height > 0) { // a drag of the right border keeps the height
                held = false;
                break;
            }
            const int direction = stage.width >= width ? 1 : -1;
            held = stage.done();
            for (int step = 0; step < 12 && !held; ++step) {
                x += direction, width += direction;
                move(device(x), device(y));
                held = wait_until(stage.done, std::chrono::seconds(2));
            }
            if (!held) break;
        }
        button_up();
        return held;
    }

  public:
    // KWin only: runs `statement` on the program's window `w` with a KWin
    // script sent over the session's D-Bus, as a user's action would be.
    // False when KWin did not take the script.
    bool on_program_window(const std::string& statement) {
        return kwin_script("const ws = workspace.windowList();\n"
                           "for (let i = 0; i < ws.length; ++i) {\n"
                           "    const w = ws[i];\n"
                           "    if (w.resourceClass == \"" ORVANTA_APP_ID "\") { " +
                           statement + " }\n}\n");
    }
    // KWin only: each window as KWin's scripting sees it (its class,
    // process, frame, client area, buffer, maximised state and output), from KWin's
    // log, for a failure's message.
    std::string kwin_windows() {
        const std::string marker = "orvanta-windows-" + std::to_string(scripts_ + 1);
        kwin_script("for (const w of workspace.windowList())\n    print(\"" + marker +
                    " \" + w.resourceClass + \" pid \" + w.pid + \" frame \" + "
                    "JSON.stringify(w.frameGeometry) + \" client \" + "
                    "JSON.stringify(w.clientGeometry) + \" buffer \" + "
                    "JSON.stringify(w.bufferGeometry) + \" maximised \" + w.maximizeMode + "
                    "\" on \" + (w.output ? w.output.name : \"-\"));\n");
        std::string lines;
        wait_until(
            [&] {
                lines = shell("grep -a '" + marker + "' '" + runtime_ + "/compositor.log'");
                return !lines.empty();
            },
            std::chrono::seconds(5));
        return lines.empty() ? "KWin told nothing of its windows\n" : lines;
    }
    // KWin only: whether the program's window lies on whole device pixels of
    // its output, at the output's ratio of device to logical pixels.
    bool kwin_window_on_whole_pixels() {
        const std::string lines = kwin_windows();
        const std::size_t at = lines.find(ORVANTA_APP_ID);
        const std::size_t client = lines.find("client {\"x\":", at);
        double x = 0, y = 0;
        if (at == std::string::npos || client == std::string::npos ||
            std::sscanf(lines.c_str() + client, "client {\"x\":%lf,\"y\":%lf", &x, &y) != 2)
            return false;
        const double rx = double(device_width()) / options_.width,
                     ry = double(device_height()) / options_.height;
        return std::fabs(x * rx - std::round(x * rx)) < 1e-3 &&
               std::fabs(y * ry - std::round(y * ry)) < 1e-3;
    }
    // KWin only: runs the script `text` sent over the session's D-Bus. False
    // when KWin did not take it.
    bool kwin_script(const std::string& text) {
        const std::string name = "orvanta-" + std::to_string(++scripts_);
        const std::string script = runtime_ + "/" + name + ".js";
        write_file(script, text);
        const std::string bus =
            session_bus() + " dbus-send --session --print-reply --dest=org.kde.KWin ";
        std::string id =
            shell(bus + "/Scripting org.kde.kwin.Scripting.loadScript string:" + script +
                  " string:" + name + " 2>&1");
        const std::size_t at = id.find("int32 ");
        if (at == std::string::npos) return false;
        id = std::to_string(std::atoi(id.c_str() + at + 6));
        int status = -1;
        shell(bus + "/Scripting/Script" + id + " org.kde.kwin.Script.run >/dev/null 2>&1", &status);
        shell(bus + "/Scripting org.kde.kwin.Scripting.unloadScript string:" + name +
              " >/dev/null 2>&1");
        return status == 0;
    }
    // KWin only: its output's name.
    std::string kwin_output() const {
        const std::string output = read_file(runtime_ + "/ready");
        return output.substr(0, output.find('\n'));
    }
    // KWin only: kscreen-doctor run with `args` in the session, as the display
    // settings would change them; what it printed, its colours taken out.
    std::string kscreen_doctor(const std::string& args, int* status = nullptr) const {
        return shell("out=$(" + session_bus() + " WAYLAND_DISPLAY=" + socket_ +
                         " QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR='" + runtime_ +
                         "' kscreen-doctor " + args +
                         " 2>&1); s=$?; printf '%s\\n' \"$out\" | sed 's/\x1b\\[[0-9;]*m//g'; "
                         "exit $s",
                     status);
    }
    // KWin only: the output's scale changes to `scale` (as kscreen-doctor
    // writes it: "1.33333"), as in the display settings; true once it holds.
    bool set_kwin_scale(const std::string& scale) {
        int status = -1;
        kscreen_doctor("output." + kwin_output() + ".scale." + scale, &status);
        if (status != 0) return false;
        return wait_until([&] {
            const std::string outputs = kscreen_doctor("-o");
            return outputs.find("Scale: " + scale + "\n") != std::string::npos;
        });
    }
    // sway only: the program's window size in window coordinates, as sway
    // has it from the program's last commit; 0 x 0 when not known.
    std::pair<int, int> sway_program_size() const {
        const std::string size =
            shell(swaymsg() +
                  " -r -t get_tree 2>/dev/null | python3 -c '"
                  "import json, sys\n"
                  "def walk(n):\n"
                  "    if n.get(\"app_id\") == \"" ORVANTA_APP_ID "\":\n"
                  "        r = n[\"rect\"]; print(r[\"width\"], r[\"height\"])\n"
                  "    for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []): walk(c)\n"
                  "walk(json.load(sys.stdin))' 2>/dev/null");
        int width = 0, height = 0;
        if (std::sscanf(size.c_str(), "%d %d", &width, &height) != 2) return {0, 0};
        return {width, height};
    }
    // sway only: a command for the program's window, through sway's IPC.
    bool sway_command(const std::string& command) const {
        int status = -1;
        shell(swaymsg() + " '[app_id=\"" ORVANTA_APP_ID "\"] " + command + "' >/dev/null 2>&1",
              &status);
        return status == 0;
    }
    // swaymsg, on this session's sway.
    std::string swaymsg() const {
        return "SWAYSOCK=\"$(ls '" + runtime_ + "'/sway-ipc.*.sock | head -n 1)\" swaymsg";
    }

    // Keys and buttons reach the client through the compositor's X window.
    void focus() const { x("windowfocus --sync " + window_); }
    void keys(const std::string& names) const { x("key " + names); }
    // The pointer, in device pixels of the output; the compositor draws it there.
    // mutter's X window at a fractional scale has the output's logical size,
    // and the pointer moves in whole logical pixels there.
    void move(int x_, int y_) {
        pointer_x_ = x_;
        pointer_y_ = y_;
        const double to_window = logical_window() ? 1 / options_.scale : 1;
        x("mousemove --window " + window_ + " -- " + std::to_string(std::lround(x_ * to_window)) +
          " " + std::to_string(std::lround(y_ * to_window)));
    }
    // `count` pointer motions to and fro between two device pixels, many to
    // one xdotool: as fast as the X server takes them.
    void motions(int count, int x_, int y_) {
        const std::string a = "mousemove --window " + window_ + " -- " + std::to_string(x_) + " " +
                              std::to_string(y_) + " ",
                          b = "mousemove --window " + window_ + " -- " + std::to_string(x_ + 1) +
                              " " + std::to_string(y_) + " ";
        for (int done = 0; done < count;) {
            std::string batch;
            for (int i = 0; i < 2000 && done < count; ++i, ++done)
                batch += i % 2 ? b : a;
            x(batch);
        }
    }
    // Out of the compositor's X window and back: the compositor takes the
    // pointer's place afresh when it comes in again.
    void pointer_out_and_in() {
        x("mousemove --window " + window_ + " -- -20 -20");
        move(pointer_x_, pointer_y_);
    }
    // The right button: the compositor activates the surface under the
    // pointer, and the program does nothing with it.
    void right_click() const { x("click 3"); }
    void button_down() const { x("mousedown 1"); }
    void button_up() const { x("mouseup 1"); }

    // The output as the X server shows it, with the pointer's square painted
    // in a color the pattern never has, so the comparisons pass over it.
    Image screenshot() const {
        if (options_.compositor == Compositor::Mutter) return screencast();
        Image img;
        const std::string geometry = shell(xdotool() + " getwindowgeometry --shell " + window_);
        const auto left = shell_value(geometry, "X"), top = shell_value(geometry, "Y");
        if (!left || !top) return img;
        std::string raw = shell("DISPLAY=" + x_.display() + " import -window root -crop " +
                                std::to_string(device_width()) + "x" +
                                std::to_string(device_height()) + "+" + std::to_string(*left) +
                                "+" + std::to_string(*top) + " -depth 8 rgb:- 2>/dev/null");
        if (raw.size() != static_cast<std::size_t>(device_width()) * device_height() * 3)
            return img;
        img.width = device_width();
        img.height = device_height();
        img.rgb.assign(raw.begin(), raw.end());
        const int reach = static_cast<int>(40 * options_.scale),
                  before = static_cast<int>(8 * options_.scale);
        for (int y = pointer_y_ - before; y < pointer_y_ + reach; ++y)
            for (int x = pointer_x_ - before; x < pointer_x_ + reach; ++x)
                if (x >= 0 && y >= 0 && x < img.width && y < img.height) {
                    std::uint8_t* px = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
                    px[0] = Masked[0], px[1] = Masked[1], px[2] = Masked[2];
                }
        return img;
    }

    static constexpr std::uint8_t Masked[3] = {1, 2, 3};

    // True where the compositor runs on a session bus of its own (KWin,
    // mutter), which a client of the desktop reaches as well.
    bool has_session_bus() const {
        return options_.compositor == Compositor::KWin || options_.compositor == Compositor::Mutter;
    }
    // The session's colord (Options::colord), on its own system bus.
    const PrivateColord& colord() const { return *colord_; }
    std::string system_bus_env() const { return colord_ ? colord_->env() : ""; }
    // KWin's and mutter's session bus, as a client's environment entry, for
    // what the desktop says there.
    std::string bus_env() const {
        const std::string address = read_file(runtime_ + "/ready.bus");
        return "DBUS_SESSION_BUS_ADDRESS=" + address.substr(0, address.find('\n'));
    }

  private:
    bool logical_window() const {
        return options_.compositor == Compositor::Mutter &&
               options_.scale != static_cast<int>(options_.scale);
    }
    // The environment entry that reaches the session's own D-Bus.
    std::string session_bus() const {
        std::string address = read_file(runtime_ + "/ready.bus");
        return "DBUS_SESSION_BUS_ADDRESS='" + address.substr(0, address.find('\n')) + "'";
    }
    // mutter's monitor in device pixels, without the pointer: its X window
    // shows a downscaled picture at fractional scales.
    Image screencast() const {
        Image img;
        // Inside a wait it ends by that wait's deadline.
        const std::string rgbx =
            shell(session_bus() + " XDG_RUNTIME_DIR='" + runtime_ + "' " MUTTER_SCREENCAST " " +
                  std::to_string(Deadline::seconds_left()) + " 2>/dev/null");
        const std::size_t pixels = static_cast<std::size_t>(device_width()) * device_height();
        if (rgbx.size() != pixels * 4) return img;
        img.width = device_width();
        img.height = device_height();
        img.rgb.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i)
            std::copy_n(&rgbx[i * 4], 3, &img.rgb[i * 3]);
        return img;
    }
    // KWin names its window only in _NET_WM_NAME, which xdotool does not
    // search; sway's has no name, but it is the one of the output's size.
    std::string find_window() const {
        const std::string tree = "xwininfo -display " + x_.display() + " -root -tree 2>/dev/null";
        std::string id;
        if (options_.compositor == Compositor::Weston)
            id = shell(xdotool() + " search --class 'Weston Compositor' 2>/dev/null");
        else if (options_.compositor == Compositor::KWin)
            id = shell(tree + " | awk '/\"KDE Wayland Compositor/ { print $1; exit }'");
        else if (options_.compositor == Compositor::Mutter)
            id = shell(tree + " | awk '/\"mutter\"/ { print $1; exit }'");
        else
            id = shell(tree + " | awk '/ " + std::to_string(device_width()) + "x" +
                       std::to_string(device_height()) + "\\+/ { print $1; exit }'");
        return id.substr(0, id.find('\n'));
    }
    // NAME's value in xdotool's --shell output ("X=12\n"); none when missing.
    static std::optional<int> shell_value(const std::string& text, const std::string& name) {
        const std::size_t at = text.find(name + "=");
        if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return std::nullopt;
        int value = 0;
        if (std::sscanf(text.c_str() + at + name.size() + 1, "%d", &value) != 1)
            return std::nullopt;
        return value;
    }
    std::string scale_text() const {
        return options_.scale_as_written.empty() ? number(options_.scale)
                                                 : options_.scale_as_written;
    }
    // 1.5 as "1.5", 2 as "2".
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    std::string xdotool() const { return "DISPLAY=" + x_.display() + " xdotool"; }
    void x(const std::string& args) const { shell(xdotool() + " " + args + " 2>/dev/null"); }

    inline static const std::string Socket = "orvanta-test";
    Options options_;
    std::string socket_ = Socket; // where clients connect
    XServer x_;
    std::string runtime_;
    std::unique_ptr<PrivateColord> colord_; // after the compositor, which uses it
    std::unique_ptr<Helper> compositor_;
    std::string window_;
    int pointer_x_ = 0, pointer_y_ = 0;
    int scripts_ = 0;
    std::string why_not_ready_;
};

// The part of `img` that is `r`.
inline Image crop(const Image& img, const Rect& r) {
    Image out;
    out.width = r.width;
    out.height = r.height;
    out.rgb.reserve(static_cast<std::size_t>(r.width) * r.height * 3);
    for (int y = r.top; y < r.top + r.height; ++y) {
        const auto row = img.rgb.begin() + (static_cast<std::size_t>(y) * img.width + r.left) * 3;
        out.rgb.insert(out.rgb.end(), row, row + r.width * 3);
    }
    return out;
}

// Where the program's surface shows the start-up pattern (white, gamma 1,
// borders on) on `img`; width 0 when it does not. Decorations, if GLFW draws
// any, and the compositor's background differ by release, so this asks the
// picture: the lit reference rows are full white there, and they span
// columns 0 .. mid - 2 and rows 1 + (H odd) .. H - 5 from the top. Other
// white is in short runs only: the icon in the title bar that KWin draws
// for a window (Breeze, as KDE desktops have it) holds a few pixels of it.
// The picture alone cannot always tell: on a black background a pattern one
// row or column smaller, or larger, can match as well, so a caller that knows
// the size names it (`width` x `height`, 0 for any).
// `top_row_masked` leaves the surface's first row out of the comparison, for
// a compositor known to draw over it.
inline Rect find_start_pattern(const Image& img, int want_width = 0, int want_height = 0,
                               bool top_row_masked = false) {
    constexpr int ReferenceRun = 32; // no pattern the tests draw is narrower than twice that
    int x0 = img.width, x1 = -1, y0 = img.height, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0, run = 0; x <= img.width; ++x) {
            const std::uint8_t* px = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            if (x < img.width && px[0] == 255 && px[1] == 255 && px[2] == 255) {
                ++run;
                continue;
            }
            if (run >= ReferenceRun) {
                x0 = std::min(x0, x - run), x1 = std::max(x1, x - 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
            run = 0;
        }
    if (x1 < 0) return {};
    const int mid = x1 - x0 + 2;
    for (int width : {2 * mid, 2 * mid + 1})
        for (int odd : {0, 1}) {
            const Rect r{x0, y0 - 1 - odd, width, y1 - y0 + 6 + odd};
            if (r.top < 0 || r.left + r.width > img.width || r.top + r.height > img.height)
                continue;
            if (want_width > 0 && (r.width != want_width || r.height != want_height)) continue;
            PatternState s;
            s.width = r.width;
            s.height = r.height;
            Image seen = crop(img, r);
            if (top_row_masked)
                for (int x = 0; x < r.width; ++x)
                    std::copy_n(WaylandSession::Masked, 3, &seen.rgb[x * 3]);
            if (r.height % 2 == odd &&
                count_pattern_mismatches(s, seen.rgb, nullptr, WaylandSession::Masked) == 0)
                return r;
        }
    return {};
}

} // namespace e2e
