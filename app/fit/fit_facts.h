// What the window system tells of the screens and of the window: the facts
// the fit is decided from. The window-system side fills them from its own
// events; the decision reads nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Display scales come as n/ScaleDenominator, as Wayland gives them: 180 is 1.5.
constexpr int ScaleDenominator = 120;

// The compositors whose ways with scaled windows have been measured, told
// apart by the globals each offers.
enum class Compositor { Unknown, Mutter, KWin, Wlroots, Weston };

// An output as the compositor describes it: its mode in device pixels and
// its size in window coordinates.
struct OutputSizes {
    int device_width = 0, device_height = 0;
    int logical_width = 0, logical_height = 0;
};

// One output, by the name its global has in the registry: a number the
// compositor never gives to another output while this one is there.
struct OutputFacts {
    std::uint32_t name = 0;
    std::string connector; // xdg-output's name ("" where not given)
    OutputSizes sizes;
    // The scales the compositor offers for the output's current mode, where
    // it lists them (mutter); empty where that is not known.
    std::vector<double> offered_scales;
};

struct ScreenFacts {
    // False off Wayland, and where the compositor has no xdg-output: then
    // nothing is known of any output.
    bool outputs_known = false;
    Compositor compositor = Compositor::Unknown;
    std::vector<OutputFacts> outputs;
};

// How the compositor draws windows, where it says so: KWin has a renderer
// for OpenGL and one in software (QPainter), and they round differently.
enum class Renderer { Unknown, OpenGL, Software };

// Where the compositor shows the window's content, where it says so.
struct WindowPlacement {
    bool asked = false; // the compositor answered, with the window or without
    bool known = false;
    double x = 0, y = 0;                   // device pixels from the corner of its output
    bool moved = false;                    // the program moved it there, onto whole pixels
    Renderer renderer = Renderer::Unknown; // told with the place, or without it
    double width = 0, height = 0;          // the window as the compositor has it, logical
};

struct WindowFacts {
    int width = 0, height = 0; // window coordinates
    int scale_120 = ScaleDenominator;
    bool floating = true; // neither maximised, tiled nor full screen
    WindowPlacement placement;
};
