#include "display_fit.h"

#include "app_state.h"
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <numeric>

bool whole_at_scale(int length, int scale_120) {
    return (static_cast<long long>(length) * scale_120) % ScaleDenominator == 0;
}

int nearest_whole_length(int length, int scale_120) {
    if (scale_120 <= 0 || whole_at_scale(length, scale_120)) return length;
    const int step = ScaleDenominator / std::gcd(scale_120, ScaleDenominator);
    const int below = length / step * step, above = below + step;
    if (below <= 0) return above;
    return length - below <= above - length ? below : above;
}

std::string display_fit_line(bool exact, int width, int height, int scale_120) {
    char scale[32], line[400];
    std::snprintf(scale, sizeof scale, "%g", scale_120 / static_cast<double>(ScaleDenominator));
    if (exact)
        std::snprintf(line, sizeof line,
                      "At display scale %s the %d x %d window is whole screen pixels again: one "
                      "pattern row is one screen row.",
                      scale, width, height);
    else
        std::snprintf(line, sizeof line,
                      "At display scale %s the %d x %d window is not whole screen pixels: one "
                      "pattern row is no longer one screen row, and the reading cannot be "
                      "trusted. Use a whole-number scale, or resize the window.",
                      scale, width, height);
    return line;
}

// The size is the client's to choose only while the window floats: a
// maximised window must take the size it is given, and a full-screen one
// would leave the rest of the screen black.
static bool floating(GLFWwindow* window) {
    return !glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowMonitor(window);
}

static bool reported_exact = true; // nothing to say at start when it is

static void fit_to_display_scale(GLFWwindow* window, bool may_resize) {
    const int scale = display_scale_120(window);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return; // minimised: nothing shows
    if (may_resize && floating(window)) {
        const int fit_width = nearest_whole_length(width, scale),
                  fit_height = nearest_whole_length(height, scale);
        if (fit_width != width || fit_height != height) {
            glfwSetWindowSize(window, fit_width, fit_height);
            width = fit_width, height = fit_height;
            redraw_needed = true; // the next frame is the first at the new size
        }
    }
    const bool exact = whole_at_scale(width, scale) && whole_at_scale(height, scale);
    if (exact == reported_exact) return;
    reported_exact = exact;
    std::printf("%s\n", display_fit_line(exact, width, height, scale).c_str());
}

// A compositor's configure can bring the restore and the restored size as two
// events, in either order: the fit waits until every event of the batch has
// been handled, or it would size the window from the maximised size.
static bool fit_due = false, size_is_ours = false;

void note_start(bool has_size_asked_for) {
    fit_due = true;
    size_is_ours = has_size_asked_for;
}

void on_content_scale_change(GLFWwindow* /*window*/, float /*xscale*/, float /*yscale*/) {
    fit_due = size_is_ours = true;
}

void on_maximize(GLFWwindow* /*window*/, int maximized) {
    fit_due = true;
    size_is_ours = !maximized;
}

void note_size_change() {
    fit_due = true;
}

void fit_when_due(GLFWwindow* window) {
    if (!fit_due) return;
    fit_due = false;
    fit_to_display_scale(window, size_is_ours);
    size_is_ours = false;
}
