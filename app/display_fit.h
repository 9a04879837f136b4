// The window against the display's scale. A Wayland compositor at a
// fractional scale shows a window of W x H as W x H times the scale in device
// pixels; where that product is not whole, it stretches the buffer by a pixel
// and one pattern row is no longer one screen row. Where the size is the
// program's to choose, it takes one whose product is whole; where it is not
// (the user's resize, a maximised or tiled window), it says so.
#pragma once

#include <string>

struct GLFWwindow;

// Scales as Wayland gives them: n/120 (180 is 1.5).
constexpr int WholeScale = 120;

// True when `length` times n/120 is a whole number of device pixels.
bool whole_at_scale(int length, int scale_120);

// The length nearest to `length` (the smaller of two as near) that is whole
// at n/120; `length` itself when it is, or when no positive one is near.
int nearest_whole_length(int length, int scale_120);

// The line that says the window is not exact at the scale, or exact again.
std::string display_fit_line(bool exact, int width, int height, int scale_120);

// At start and after the scale changes or a maximised window is restored:
// a floating window takes the nearest size that is whole at the scale.
// `own_size` says whether the window still has the size the program asked
// for (at start; a compositor may have chosen another).
void fit_window_to_scale(GLFWwindow* window, bool own_size);

// After every size or scale change: one line when the window stops or starts
// again being whole at the scale; nothing while that stays as it was.
void report_display_fit(GLFWwindow* window);

// A new scale: the window takes a whole size and the change is reported.
void on_content_scale_change(GLFWwindow* window, float xscale, float yscale);
// A restored window is fitted to its floating size, now and at the next size
// event (GLFW may give the size with this event or after it).
void on_maximize(GLFWwindow* window, int maximized);
// From the window-size handler: the fit a restore asked for, then the report.
void fit_after_size_change(GLFWwindow* window);
