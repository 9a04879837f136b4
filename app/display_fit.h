// The window against the display's scale. A Wayland compositor at a
// fractional scale shows a window of W x H as W x H times the scale in device
// pixels; where that product is not whole, the buffer cannot match it and one
// pattern row is no longer one screen row. Where the size is the program's to
// choose, it takes one whose product is whole; where it is not (the user's
// resize, a maximised or tiled window), it keeps it and says what it knows.
#pragma once

#include <string>
#include <vector>

struct GLFWwindow;

// Display scales come as n/ScaleDenominator, as Wayland gives them: 180 is 1.5.
constexpr int ScaleDenominator = 120;

// True when `length` times n/120 is a whole number of device pixels.
bool whole_at_scale(int length, int scale_120);

// The length nearest to `length` that is whole at n/120: the smaller of two
// as near, and never below the smallest whole length. `length` itself when it
// is whole already, or when the scale is not positive.
int nearest_whole_length(int length, int scale_120);

// An output as the compositor describes it: its mode in device pixels and
// its size in window coordinates.
struct OutputSizes {
    int device_width = 0, device_height = 0;
    int logical_width = 0, logical_height = 0;
};

// True when the output is really shown at n/120: its logical size is its
// device size at n/120, or that rounded by the pixel a compositor rounds away
// (which then no longer has the screen's proportions). Otherwise the
// compositor's scale is another one (GNOME picks scales at which the logical
// size is whole), and it resamples whatever the window draws.
bool output_at_scale(const OutputSizes& output, int scale_120);

// GNOME's scales, as percentages from 100 to 400 in steps of 25, at which a
// screen of that many device pixels has a whole logical size: the ones GNOME
// gives exactly, and so the ones at which a window can be exact.
std::vector<int> exact_percentages(int device_width, int device_height);

// What the program can know of how its window is shown, most serious first.
enum class Fit {
    Resampled, // the compositor's scale is not the one the window draws at
    Stretched, // logical x scale has a fraction of one half or more: the
               // buffer is a pixel short of what the compositor shows
    CutOff,    // the window covers the output but is bigger in device pixels
    Rounded,   // a fraction below one half: exact where the compositor rounds
               // the size as Wayland asks, not where it rounds the edges (which
               // then depends on where the window lies)
    Whole,     // whole device pixels (where it lies is the compositor's)
};

// `output` is the window's output, or null where it is not known.
Fit judge_fit(int width, int height, int scale_120, const OutputSizes* output);

// The line for a window that has become `fit` ("" for Whole at start: the
// caller says "again" only after another fit).
std::string display_fit_line(Fit fit, int width, int height, int scale_120,
                             const OutputSizes* output);

// True when the program may resize its window for an occasion (start, a
// scale change, a restore): only for a floating window whose size is one the
// program asked for and was given, or that a restore left to it; only where
// the scale is real; and only once per occasion, so that a compositor that
// answers with another size is never fought.
bool may_resize(bool occasion, bool floating, bool size_asked_for, bool restored,
                bool resized_already, Fit fit);

// The handlers note what changed; `fit_when_due` fits and reports once the
// events at hand have all been handled. Then one line when the window's fit
// has changed; nothing while it stays as it was.
void note_start(int asked_width, int asked_height);
void on_content_scale_change(GLFWwindow* window, float xscale, float yscale);
void on_maximize(GLFWwindow* window, int maximized);
void note_size_change();
void fit_when_due(GLFWwindow* window);
