// The window against the display's scale. A Wayland compositor at a
// fractional scale shows a window of W x H as W x H times the scale in device
// pixels; where that product is not whole, it stretches the buffer by a pixel
// and one pattern row is no longer one screen row. Where the size is the
// program's to choose, it takes one whose product is whole; where it is not
// (the user's resize, a maximised or tiled window), it says so.
#pragma once

#include <string>

struct GLFWwindow;

// True when `length` times n/120 is a whole number of device pixels.
bool whole_at_scale(int length, int scale_120);

// The length nearest to `length` (the smaller of two as near) that is whole
// at n/120; `length` itself when it is, or when no positive one is near.
int nearest_whole_length(int length, int scale_120);

// The line that says the window is not exact at the scale, or exact again.
std::string display_fit_line(bool exact, int width, int height, int scale_120);

// After the window's size or the display's scale may have changed. Where
// `may_resize` (the size is the program's to choose: at start while the
// window has the size it asked for, after a scale change, after a restore)
// and the window floats, it takes the nearest size that is whole at the
// scale. Then one line when the window has stopped or started again being
// whole; nothing while that stays as it was.
void fit_to_display_scale(GLFWwindow* window, bool may_resize);

// The handlers note what changed; `fit_when_due` fits and reports once the
// events at hand have all been handled. A new scale, or a restore, makes the
// size the program's to choose again.
void on_content_scale_change(GLFWwindow* window, float xscale, float yscale);
void on_maximize(GLFWwindow* window, int maximized);
void note_size_change();
void fit_when_due(GLFWwindow* window);
