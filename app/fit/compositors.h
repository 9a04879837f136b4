// Each compositor's own ways with a window at a fractional scale, one row
// each, as measured on it; an unknown compositor gets only what holds for
// every compositor that follows the protocols.
#pragma once

#include "fit_facts.h"

#include <string_view>
#include <vector>

// How a compositor makes an output's logical size from its device size.
enum class LogicalSize {
    Unknown,
    WholeScale, // it picks its own scale near the chosen one, at which the
                // logical size is whole, and resamples every window from
                // the n/120 the windows are told
    Rounded,    // device / scale rounded to the nearest whole length
    Floored,    // device / scale rounded down, which leaves a gap of a pixel
};

// How it turns a window's logical size into device pixels.
enum class WindowSize {
    Unknown,
    AsAsked,       // logical x scale rounded half away from zero, as
                   // fractional-scale-v1 asks, wherever the window lies
    RoundsTheEdges // each edge rounded where it lies: a size below one half
                   // over whole may be shown a pixel bigger, by its place
};

struct CompositorRules {
    Compositor compositor;
    const char* name; // as the program's lines name it
    LogicalSize logical;
    WindowSize window; // KWin's two renderers have rules of their own (judge.cpp)
};

const CompositorRules& rules_of(Compositor compositor);

// The compositor that offers these globals (by interface name).
Compositor identify_compositor(const std::vector<std::string_view>& globals);
