#include "colour_facts.h"

#include "desktop/desktop.h"
#include "platform.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

GLFWwindow* watched = nullptr;
ColourLines said;
std::string said_screen; // the screen the last lines were about
ColourFacts known;       // the window system's at the last reading, the night light as here
NightLight told_night;   // as the desktop told it, for whichever display
WindowShownBy shown_by;  // who shows the window
std::vector<OutputProfileTold> colord; // each display's profile in colord, as told
// Each screen's profile property as last read, by its name.
std::map<std::string, ScreenProfile> profiles;

void say(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

// GLFW reports a monitor that has no ramp as an error: here that is an
// answer, not a fault to show.
void ignore_glfw_error(int /*code*/, const char* /*description*/) {}

int overlap(int a0, int a1, int b0, int b1) {
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

} // namespace

int screen_holding_most(const ScreenRect& window, const std::vector<ScreenRect>& screens) {
    int best = -1;
    long best_area = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenRect& s = screens[i];
        const long area = long(overlap(window.x, window.x + window.width, s.x, s.x + s.width)) *
                          overlap(window.y, window.y + window.height, s.y, s.y + s.height);
        if (area > best_area) best = int(i), best_area = area;
    }
    return best;
}

ScreenRect monitor_rect(GLFWmonitor* monitor) {
    ScreenRect r;
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return r;
    glfwGetMonitorPos(monitor, &r.x, &r.y);
    r.width = mode->width, r.height = mode->height;
    return r;
}

GLFWmonitor* monitor_holding(GLFWwindow* window) {
    ScreenRect w;
    glfwGetWindowPos(window, &w.x, &w.y);
    glfwGetWindowSize(window, &w.width, &w.height);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<GLFWmonitor*> listed;
    std::vector<ScreenRect> screens;
    for (int i = 0; i < count; ++i) {
        const ScreenRect s = monitor_rect(monitors[i]);
        if (s.width == 0) continue;
        listed.push_back(monitors[i]);
        screens.push_back(s);
    }
    const int most = screen_holding_most(w, screens);
    return most >= 0 ? listed[std::size_t(most)] : glfwGetPrimaryMonitor();
}

bool read_gamma_ramp(GLFWmonitor* monitor, GammaRamp* ramp) {
    if (!monitor) return false;
    const GLFWerrorfun before = glfwSetErrorCallback(ignore_glfw_error);
    const GLFWgammaramp* read = glfwGetGammaRamp(monitor);
    glfwSetErrorCallback(before);
    if (!read || read->size == 0) return false;
    ramp->red.assign(read->red, read->red + read->size);
    ramp->green.assign(read->green, read->green + read->size);
    ramp->blue.assign(read->blue, read->blue + read->size);
    return true;
}

// Says what changed from the lines said last, and keeps the new ones.
static void say_changes(const ColourFacts& facts) {
    const ColourLines now = colour_lines(facts);
    say(colour_changes(said, now, facts, said_screen));
    said = now;
    said_screen = facts.output_name;
}

// The window system's facts now, with what the desktop told.
static ColourFacts facts_now(GLFWwindow* window) {
    ColourFacts facts = gather_colour_facts(window, colord);
    facts.night_light = night_light_here(told_night, shown_by);
    const auto profile = profiles.find(facts.profile_property);
    if (profile != profiles.end()) take_profile(facts, profile->second);
    return facts;
}

void say_what_changes_the_colours(GLFWwindow* window) {
    watched = window;
    shown_by.compositor = compositor_process();
    known = facts_now(window);
    say_changes(known);
    // Said when the desktop answers, and again at each change it makes.
    ask_night_light();
    watch_colours();
    // GNOME's colour settings are colord's, which mutter applies.
    if (screen_facts().compositor == Compositor::Mutter) ask_colord_profiles();
}

void say_what_changed_in_the_colours() {
    if (!watched) return;
    known = facts_now(watched);
    say_changes(known);
    ask_night_light();
}

void say_colord_profiles(const std::vector<OutputProfileTold>& told) {
    colord = told;
    if (!watched) return;
    known = facts_now(watched);
    say_changes(known);
}

void say_screen_profiles(const std::vector<ScreenProfile>& read, bool all) {
    if (all) profiles.clear();
    for (const ScreenProfile& p : read)
        profiles[p.property] = p;
    if (!watched) return;
    // The screen the window is on is the one of the last reading.
    ScreenProfile none;
    none.property = known.profile_property;
    const auto profile = profiles.find(known.profile_property);
    take_profile(known, profile != profiles.end() ? profile->second : none);
    say_changes(known);
}

// Says the night light where its state on the window's display changed.
static void say_night_light_here() {
    const NightLight before = known.night_light;
    known.night_light = night_light_here(told_night, shown_by);
    // A fade tells each step: between readings only a new state is said,
    // and a reading says the temperature it was made at.
    if (!night_light_state_changed(before, known.night_light)) return;
    say_changes(known);
}

void say_night_light(const NightLight& night) {
    told_night = night;
    if (watched) say_night_light_here();
}

void say_window_manager(int pid) {
    shown_by.x_window_manager = pid;
    if (watched) say_night_light_here();
}
