// Where KWin shows the program's window. A Wayland client cannot learn its
// own position, and KWin may place a window between device pixels at a
// fractional scale (the middle of 1093 logical pixels at 1.25 is 182.5
// device pixels in). KWin's scripting, on the session bus, can tell it and
// move the window.
#pragma once

#include "fit_facts.h"

#include <vector>

// The window's content, in device pixels from its output's corner, as KWin
// has it; where `to_whole_pixels`, first moved by less than a device pixel
// to the nearest whole ones. `outputs` give each output's ratio of device to
// logical pixels. Unknown where there is no KWin on the session bus to ask,
// or it did not answer within a second.
WindowPlacement kwin_window_placement(int scale_120, bool to_whole_pixels,
                                      const std::vector<OutputSizes>& outputs);

// KWin draws an output at its ratio of device to logical pixels, which is
// the scale only where the logical size is whole: the script finds the
// window's output by its logical size and takes its ratio from here.
struct OutputRatio {
    int logical_width = 0, logical_height = 0;
    double x = 1.0, y = 1.0;
};
std::vector<OutputRatio> output_ratios(const std::vector<OutputSizes>& outputs);

// The placement KWin's script told, from its six texts: the content's place
// and its output's ratio of device to logical pixels, "1" where it moved the
// window, and "1" where it found it ("0": KWin has no such window yet).
WindowPlacement placement_from_kwin(const char* x, const char* y, const char* ratio_x,
                                    const char* ratio_y, const char* moved, const char* found);
