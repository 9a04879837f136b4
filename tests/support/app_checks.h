// Checks shared by the end-to-end tests: the banner, and screenshots that must
// come to match the model of the pattern.
#pragma once

#include "support/app_run.h"
#include "support/pattern_model.h"
#include "support/x_server.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef ORVANTA_BINARY
#error "ORVANTA_BINARY names the program under test"
#endif
#ifndef SHADER_FILE
#error "SHADER_FILE names the program's shader source"
#endif

namespace e2e {

// GLFW 3.4 holds X11 and Wayland in one library, sets a Wayland app id and
// draws at fractional scales; its texts differ from 3.3's in places.
constexpr bool Glfw34 = GLFW_VERSION_MAJOR > 3 ||
                        (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4);

// The value of `key` in a desktop entry's text ("" when it has none).
inline std::string desktop_entry_value(const std::string& entry, const std::string& key) {
    const std::size_t at = entry.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size() + 2;
    return entry.substr(from, entry.find('\n', from) - from);
}

// The program started on X display `display`, with the shipped shader file in
// its scratch directory and `env` added to its environment.
inline std::unique_ptr<AppRun> start_program(const std::string& display,
                                             std::vector<std::string> env = {}) {
    auto run = std::make_unique<AppRun>(ORVANTA_BINARY, display, std::move(env));
    write_file(run->path("Orvanta.glsl"), read_file(SHADER_FILE));
    run->start();
    return run;
}

// A press reads the pointer when it is handled: S twice is a barrier that
// proves the press has been handled before the pointer moves on. `barriers`
// counts the barriers of the run so far.
inline void press_and_sync(AppRun& run, int& barriers) {
    run.button_down();
    run.keys("s s");
    ++barriers;
    ASSERT_TRUE(run.wait_for_output("sRGB mode turned off.\n", barriers));
}

// The four lines that name the driver vary by machine; the rest is fixed.
inline testing::AssertionResult starts_with_banner(const std::string& out, std::string* rest) {
    const char* const varying[] = {"Renderer: ", "OpenGL version supported ",
                                   "Supported GLSL version is ", "Using GLEW version "};
    std::size_t at = 0;
    for (const char* prefix : varying) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos || out.compare(at, std::strlen(prefix), prefix) != 0)
            return testing::AssertionFailure() << "no line starting \"" << prefix << "\" in\n"
                                               << out;
        at = end + 1;
    }
    const std::string fixed =
        "------------------------------\n"
        "Press mouse button, drag left & right to adjust gamma correction value.\n"
        "new gamma value is printed in text window when mouse button is released.\n"
        "Press 'S' (sRGB) to toggle using sRGB (gamma is ignored).\n"
        "Press 'L' (linear) to set gamma=1 (turns off sRGB).\n"
        "Press 'R', 'G', 'B', 'C', 'Y', 'M', 'W' to choose color.\n"
        "Press 'U', to toggle use of borders.\n"
        "Press Escape to exit.\n";
    if (out.compare(at, fixed.size(), fixed) != 0)
        return testing::AssertionFailure() << "key help differs in\n" << out;
    *rest = out.substr(at + fixed.size());
    return testing::AssertionSuccess();
}

// Standard output after the banner; the banner itself must be whole.
inline std::string after_banner(const std::string& out) {
    std::string rest;
    EXPECT_TRUE(starts_with_banner(out, &rest));
    return rest;
}

// `text` (standard error, say) ends with `line`: what a library printed
// before it is the library's.
inline testing::AssertionResult ends_with_line(const std::string& text, const std::string& line) {
    if (text.size() >= line.size() &&
        text.compare(text.size() - line.size(), line.size(), line) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "does not end with\n" << line << "but is\n" << text;
}

// Screenshots until one matches the model (a frame may still be on its way).
inline void expect_window_shows(const AppRun& run, const PatternState& s) {
    long wrong = -1;
    std::string first;
    Image last;
    bool matched = wait_until([&] {
        last = run.screenshot();
        first.clear();
        if (last.width != s.width || last.height != s.height) return false;
        wrong = count_pattern_mismatches(s, last.rgb, &first);
        return wrong == 0;
    });
    EXPECT_TRUE(matched) << "window " << last.width << "x" << last.height << ", wanted " << s.width
                         << "x" << s.height << "; " << wrong << " pixels differ: " << first;
}

// Runs with standard streams closed or full, each a fresh run from
// `make_run` in which Orvanta.glsl is the shipped file or none: the program
// shows its picture (or its report), Escape ends it with the status due, and
// standard error, where it is kept, says only what it must.
// `closed_output_fails`: quirk (Wine) a Unix standard stream closed at start
// is taken by a file that Wine opens for reading, so writing to it fails, and
// the program says so, as for a full one.
inline void
expect_standard_stream_faults_handled(const std::function<std::unique_ptr<AppRun>()>& make_run,
                                      bool closed_output_fails = false) {
    const char* const lost =
        "Orvanta could not write to standard output: its status lines are lost.\n";
    const int closed_status = closed_output_fails ? 1 : 0;
    const struct {
        const char* name;
        std::string out, err; // "" keeps the run's file
        bool shader;
        int status;
        const char* err_text; // what standard error holds, when it is kept
    } cases[] = {
        {"stdout closed", ClosedStream, "", true, closed_status, closed_output_fails ? lost : ""},
        {"stderr closed, no shader file", "", ClosedStream, false, 0, nullptr},
        {"both closed", ClosedStream, ClosedStream, true, closed_status, nullptr},
        {"stdout full", "/dev/full", "", true, 1, lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AppRun> made = make_run();
        AppRun& run = *made;
        if (c.shader)
            write_file(run.path("Orvanta.glsl"), read_file(SHADER_FILE));
        else
            std::remove(run.path("Orvanta.glsl").c_str());
        run.start(c.out, c.err);
        const bool banner = c.out.empty();
        ASSERT_TRUE(run.wait_for_window(banner));
        // Keys count only once the loop runs: the first frame, or the report
        // that comes just before it.
        if (c.shader)
            expect_window_shows(run, PatternState{});
        else
            ASSERT_TRUE(run.wait_for_output("OpenGL ERROR: ")) << run.stdout_text();
        run.keys("s Escape");
        EXPECT_EQ(run.wait_for_exit(), c.status);
        if (!c.shader) {
            EXPECT_EQ(after_banner(run.stdout_text()).rfind("OpenGL ERROR: ", 0), 0u);
        }
        if (c.err_text) {
            EXPECT_EQ(run.stderr_text(), c.err_text);
        }
    }
}

} // namespace e2e
