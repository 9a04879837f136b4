// The window-system side of what the desktop does to the colours: it learns
// the facts about the screen the window is on (colour_facts_linux.cpp,
// colour_facts_windows.cpp) and says what colour_path.h makes of them.
#pragma once

#include "colour_path.h"

struct GLFWmonitor;
struct GLFWwindow;

// The monitor that holds most of `window` (the primary one where none does).
GLFWmonitor* monitor_holding(GLFWwindow* window);

// A rectangle on the desktop, in screen coordinates.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where `monitor` lies on the desktop; all 0 where GLFW cannot say.
ScreenRect monitor_rect(GLFWmonitor* monitor);

// Which of `screens` holds most of `window`: the first of those that hold
// as much; -1 where none holds any of it.
int screen_holding_most(const ScreenRect& window, const std::vector<ScreenRect>& screens);

// The facts about the screen that holds `window`, as far as this window
// system gives them (a Wayland compositor has its usual deadline), with the
// profile the desktop applies there: KWin's as it tells it, or the one
// `colord` gives that display (given only where mutter applies them). The
// night light is the desktop's thread's to learn.
ColourFacts gather_colour_facts(GLFWwindow* window, const std::vector<OutputProfileTold>& colord);

// Asks the desktop's thread to watch what it can hear change (the X
// server's profiles); nothing where there is none of that.
void watch_colours();

// After the banner: one line for each thing that changes the colours of the
// window's screen; nothing when the path is clean. The night light is said
// when the desktop tells it (say_night_light).
void say_what_changes_the_colours(GLFWwindow* window);

// After each reading: what has changed since it was last said, once. Nothing
// before say_what_changes_the_colours (the handlers' tests, with no window).
void say_what_changed_in_the_colours();

// What the desktop told of its night light: said where its state changed
// (on, off, a preview or a fade, gone), once.
// `mutter` is the process that owns mutter's name on the bus (0: none).
void say_night_light(const NightLight& night, int mutter);

// The process that manages the X display's windows, as the desktop's thread
// learnt it: a night light is said where its desktop shows the window.
void say_window_manager(int pid);

// The displays' profiles colord gives (under mutter, which applies them):
// what changed on the window's display is said, once.
void say_colord_profiles(const std::vector<OutputProfileTold>& told);

// The screens' profiles the desktop's thread read (all of them where
// `all`): what changed on the window's screen is said, once.
void say_screen_profiles(const std::vector<ScreenProfile>& profiles, bool all);

// The gamma ramp of `monitor`, read through GLFW, without a report where the
// window system keeps none; false then.
bool read_gamma_ramp(GLFWmonitor* monitor, GammaRamp* ramp);
