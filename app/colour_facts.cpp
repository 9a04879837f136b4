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
int mutter = 0;                        // the process that owns mutter's name on the bus; 0: none
// What the desktop has told at least once since the start.
bool manager_told = false, mutter_told = false, colord_told = false;
bool colord_asked = false;
// Each screen's profile property as last read, by its name.
std::map<std::string, ScreenProfile> profiles;

void say(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

// GLFW reports a monitor that has no ramp as an error: here that is an
// answer, not a fault to show.
void ignore_glfw_error(int /*code*/, const char* /*description*/) {}

// The length two spans share, 0 where they are apart: 0 to 100 and 60 to 200 share 40.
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

// GNOME's colour settings are colord's, which mutter applies where it shows
// the window.
static bool gnome_applies_colord() {
    return screen_facts().compositor == Compositor::Mutter || mutter_shows(shown_by, mutter);
}

// Under GNOME on Xorg the X server's ramp may be GNOME's, the curve of the
// profile its colour settings give the display, which GNOME sets again after
// any reset. So where a window manager runs, the ramp is said once the
// desktop has told whether that is mutter and, where it is, what colord
// gives: not first with advice that GNOME undoes. Each is told within the
// bus's deadline.
static bool ramp_held(bool x_managed) {
    return x_managed && !(manager_told && mutter_told && (!gnome_applies_colord() || colord_told));
}

// The window system's facts now, with what the desktop told.
static ColourFacts facts_now(GLFWwindow* window) {
    static const std::vector<OutputProfileTold> none;
    ColourFacts facts = gather_colour_facts(window, gnome_applies_colord() ? colord : none);
    if (ramp_held(facts.x_managed)) facts.ramp_known = false;
    facts.night_light = night_light_here(told_night, shown_by);
    const auto profile = profiles.find(facts.profile_property);
    if (profile != profiles.end()) take_profile(facts, profile->second);
    return facts;
}

static void ask_colord_where_it_counts() {
    if (colord_asked || !gnome_applies_colord()) return;
    colord_asked = true;
    ask_colord_profiles();
}

void say_what_changes_the_colours(GLFWwindow* window) {
    watched = window;
    shown_by.compositor = compositor_process();
    known = facts_now(window);
    say_changes(known);
    // Said when the desktop answers, and again at each change it makes.
    ask_night_light();
    watch_colours();
    ask_colord_where_it_counts();
}

void say_what_changed_in_the_colours() {
    if (!watched) return;
    known = facts_now(watched);
    say_changes(known);
    ask_night_light();
}

void say_colord_profiles(const std::vector<OutputProfileTold>& told) {
    colord = told, colord_told = true;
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

// After the desktop told who shows the window or who mutter is: where that
// changed whether colord's profiles count or whether the ramp waits, all is
// gathered again; else only the night light can have changed.
static void say_who_shows(bool applied_before, bool held_before) {
    if (!watched) return;
    ask_colord_where_it_counts();
    if (applied_before != gnome_applies_colord() || held_before != ramp_held(known.x_managed)) {
        known = facts_now(watched);
        say_changes(known);
        return;
    }
    say_night_light_here();
}

void say_night_light(const NightLight& night, int mutter_pid) {
    const bool applied = gnome_applies_colord(), held = ramp_held(known.x_managed);
    told_night = night;
    mutter = mutter_pid, mutter_told = true;
    say_who_shows(applied, held);
}

void say_window_manager(int pid) {
    const bool applied = gnome_applies_colord(), held = ramp_held(known.x_managed);
    shown_by.x_window_manager = pid, manager_told = true;
    say_who_shows(applied, held);
}
