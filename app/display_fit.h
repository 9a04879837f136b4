// The window against the display's scale. A Wayland compositor at a
// fractional scale shows a window of W x H as W x H times the scale in device
// pixels; where that product is not whole, it stretches the buffer by a pixel
// and one pattern row is no longer one screen row. Where the size is the
// program's to choose, it takes one whose product is whole; where it is not
// (the user's resize, a maximised or tiled window), it says so.
#pragma once

#include <string>

struct GLFWwindow;

// Display scales come as n/ScaleDenominator, as Wayland gives them: 180 is 1.5.
constexpr int ScaleDenominator = 120;

// True when `length` times n/120 is a whole number of device pixels.
bool whole_at_scale(int length, int scale_120);

// The length nearest to `length` that is whole at n/120: the smaller of two
// as near, and never below the smallest whole length. `length` itself when it
// is whole already, or when the scale is not positive.
int nearest_whole_length(int length, int scale_120);

// The line that says the window is not exact at the scale, or exact again.
std::string display_fit_line(bool exact, int width, int height, int scale_120);

// The handlers note what changed; `fit_when_due` fits and reports once the
// events at hand have all been handled. The size is the program's to choose
// at start while the window has the size it asked for, after a scale change
// and after a restore: then, while the window floats, it takes the nearest
// size that is whole at the scale. Then one line when the window has stopped
// or started again being whole; nothing while that stays as it was.
void note_start(bool has_size_asked_for);
void on_content_scale_change(GLFWwindow* window, float xscale, float yscale);
void on_maximize(GLFWwindow* window, int maximized);
void note_size_change();
void fit_when_due(GLFWwindow* window);
