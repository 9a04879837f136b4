// Where KWin shows the program's window, the pure part of asking it. A
// Wayland client cannot learn its own position, and KWin may place a window
// between device pixels at a fractional scale (the middle of 1093 logical
// pixels at 1.25 is 182.5 device pixels in). KWin's scripting can tell it
// and move the window (app/desktop/kwin_script_linux.cpp asks).
#pragma once

#include "fit_facts.h"

#include <vector>

// KWin draws an output at its ratio of device to logical pixels, which is
// the scale only where the logical size is whole: the script finds the
// window's output by its logical size and takes its ratio from here.
struct OutputRatio {
    int logical_width = 0, logical_height = 0;
    double x = 1.0, y = 1.0;
};
std::vector<OutputRatio> output_ratios(const std::vector<OutputSizes>& outputs);

// The eight texts KWin's script tells: the content's place from its
// output's corner, in logical pixels; that output's ratio of device to
// logical pixels; "1" where it moved the window; "1" where it found it ("0":
// KWin has no such window yet); the content's size as KWin has it, logical.
struct KWinTexts {
    const char *x, *y, *ratio_x, *ratio_y, *moved, *found, *width, *height;
};

// The placement the texts tell, in device pixels, where they are what the
// script sends for a question at `scale_120` about `outputs`: each number
// whole as text and finite, the ratio the scale or one of the outputs', the
// place within the output and the size no larger (no further from its
// corner, and no larger, than an output is large), each flag "0" or "1".
// False for anything else: it is ignored.
bool placement_from_kwin(const KWinTexts& texts, int scale_120,
                         const std::vector<OutputSizes>& outputs, WindowPlacement* placement);

// KWin's renderer by the name its compositor's bus interface gives it
// (org.kde.kwin.Compositing's compositingType): "gl2" and "gles" draw with
// OpenGL, "qpainter" in software; anything else is not known.
Renderer renderer_from_kwin(const char* compositing_type);
