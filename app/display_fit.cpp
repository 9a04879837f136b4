#include "display_fit.h"

#include "app_state.h"
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// A logical length within a pixel of device length at n/120.
static bool within_a_pixel(int device, int logical, int scale_120) {
    const long long scaled_logical = static_cast<long long>(logical) * scale_120,
                    scaled_device = static_cast<long long>(device) * ScaleDenominator;
    return std::llabs(scaled_device - scaled_logical) < scale_120;
}

bool output_at_scale(const OutputSizes& o, int scale_120) {
    if (scale_120 <= 0 || o.logical_width <= 0 || o.logical_height <= 0) return true;
    const long long w = o.device_width, h = o.device_height, lw = o.logical_width,
                    lh = o.logical_height;
    if (w * ScaleDenominator == lw * scale_120 && h * ScaleDenominator == lh * scale_120)
        return true;
    if (!within_a_pixel(o.device_width, o.logical_width, scale_120) ||
        !within_a_pixel(o.device_height, o.logical_height, scale_120))
        return false;
    // Within a pixel: a compositor at n/120 that rounded a logical size
    // which is not whole, or one whose own scale is near n/120 and keeps the
    // logical size whole, as GNOME does (2560 x 1440 at 1.758242 is 1456 x 819,
    // told 211/120). Rounding loses the screen's proportions; GNOME's scale
    // keeps them exactly.
    return w * lh != h * lw;
}

std::vector<int> exact_percentages(int device_width, int device_height) {
    std::vector<int> exact;
    for (int percent = 100; percent <= 400; percent += 25)
        if (device_width * 100LL % percent == 0 && device_height * 100LL % percent == 0)
            exact.push_back(percent);
    return exact;
}

// Device pixels times ScaleDenominator: exact, where a double is not.
static long long scaled(int length, int scale_120) {
    return static_cast<long long>(length) * scale_120;
}

// What fractional-scale-v1 asks a compositor to show: the logical size times
// the scale, rounded half away from zero.
static long long shown(int length, int scale_120) {
    return (scaled(length, scale_120) + ScaleDenominator / 2) / ScaleDenominator;
}

Fit judge_fit(int width, int height, int scale_120, const OutputSizes* output) {
    if (output && !output_at_scale(*output, scale_120)) return Fit::Resampled;
    const long long fraction_w = scaled(width, scale_120) % ScaleDenominator,
                    fraction_h = scaled(height, scale_120) % ScaleDenominator;
    if (2 * fraction_w >= ScaleDenominator || 2 * fraction_h >= ScaleDenominator)
        return Fit::Stretched;
    if (output &&
        ((width == output->logical_width && shown(width, scale_120) > output->device_width) ||
         (height == output->logical_height && shown(height, scale_120) > output->device_height)))
        return Fit::CutOff;
    return fraction_w || fraction_h ? Fit::Rounded : Fit::Whole;
}

static std::string scale_text(int scale_120) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", scale_120 / static_cast<double>(ScaleDenominator));
    return text;
}

static std::string device_text(int length, int scale_120) {
    char text[32];
    std::snprintf(text, sizeof text, "%g",
                  scaled(length, scale_120) / static_cast<double>(ScaleDenominator));
    return text;
}

static std::string percentages_text(const std::vector<int>& percentages) {
    std::string text;
    for (std::size_t i = 0; i < percentages.size(); ++i) {
        if (i > 0) text += i + 1 == percentages.size() ? " and " : ", ";
        text += std::to_string(percentages[i]) + " %";
    }
    return text;
}

std::string display_fit_line(Fit fit, int width, int height, int scale_120,
                             const OutputSizes* output) {
    const std::string scale = scale_text(scale_120),
                      window = std::to_string(width) + " x " + std::to_string(height),
                      device =
                          device_text(width, scale_120) + " x " + device_text(height, scale_120);
    switch (fit) {
    case Fit::Resampled: {
        if (!output) return "";
        char real[32];
        std::snprintf(real, sizeof real, "%.6g",
                      output->device_width / static_cast<double>(output->logical_width));
        return "This screen shows its " + std::to_string(output->device_width) + " x " +
               std::to_string(output->device_height) + " pixels as " +
               std::to_string(output->logical_width) + " x " +
               std::to_string(output->logical_height) + ", a scale of " + real +
               ", but windows are told " + scale +
               ": the compositor resamples the picture, no window size can make it exact, and "
               "the reading cannot be trusted. This screen is exact at " +
               percentages_text(exact_percentages(output->device_width, output->device_height)) +
               ".";
    }
    case Fit::Stretched:
        return "At display scale " + scale + " the " + window +
               " window is not whole screen pixels (" + device +
               "): one pattern row is no longer one screen row, and the reading cannot be "
               "trusted. Use a whole-number scale, or resize the window.";
    case Fit::CutOff:
        return "At display scale " + scale + " the " + window + " window is " +
               std::to_string(shown(width, scale_120)) + " x " +
               std::to_string(shown(height, scale_120)) + " screen pixels on a screen of " +
               std::to_string(output->device_width) + " x " +
               std::to_string(output->device_height) +
               ": a column or a row of the pattern is lost, and the reading cannot be trusted. "
               "Use a screen size that the scale divides.";
    case Fit::Rounded:
        return "At display scale " + scale + " the " + window + " window is " + device +
               " screen pixels, drawn as " +
               std::to_string(scaled(width, scale_120) / ScaleDenominator) + " x " +
               std::to_string(scaled(height, scale_120) / ScaleDenominator) +
               ": exact where the compositor shows it at that size, stretched by a pixel where "
               "it rounds the window's edges instead, which depends on the compositor and on "
               "where it places the window. Where the fine lines look uneven, resize the window "
               "or use a whole-number scale.";
    case Fit::Whole:
        return "At display scale " + scale + " the " + window +
               " window is whole screen pixels again (" + device +
               "): where the compositor also places it on a whole screen pixel, one pattern row "
               "is one screen row.";
    }
    return "";
}

bool may_resize(bool occasion, bool floating, bool size_asked_for, bool restored,
                bool resized_already, Fit fit) {
    return occasion && floating && (size_asked_for || restored) && !resized_already &&
           (fit == Fit::Stretched || fit == Fit::Rounded);
}

// The size is the client's to choose only while the window floats: a
// maximised window must take the size it is given, and a full-screen one
// would leave the rest of the screen black.
static bool floating(GLFWwindow* window) {
    return !glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowMonitor(window);
}

// The last size the program asked for; a size the compositor chose (a tile,
// a maximised window) or the user's resize is anything else.
static int asked_width = 0, asked_height = 0;
// A compositor's configure can bring the restore and the restored size as two
// events, in either order: the fit waits until every event of the batch has
// been handled, or it would size the window from the maximised size.
static bool fit_due = false, occasion = false, restored = false, resized_already = false;
static Fit reported = Fit::Whole; // nothing to say at start when it is
static OutputSizes reported_output;

void note_start(int width, int height) {
    asked_width = width, asked_height = height;
    fit_due = occasion = true;
}

void on_content_scale_change(GLFWwindow* /*window*/, float /*xscale*/, float /*yscale*/) {
    fit_due = occasion = true;
    resized_already = false;
}

void on_maximize(GLFWwindow* /*window*/, int maximized) {
    fit_due = true;
    if (!maximized) occasion = restored = true, resized_already = false;
}

void note_size_change() {
    fit_due = true;
}

static bool same_output(const OutputSizes& a, const OutputSizes& b) {
    return a.device_width == b.device_width && a.device_height == b.device_height &&
           a.logical_width == b.logical_width && a.logical_height == b.logical_height;
}

void fit_when_due(GLFWwindow* window) {
    if (!fit_due) return;
    fit_due = false;
    const int scale = display_scale_120(window);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return; // minimised: nothing shows
    OutputSizes output;
    const bool output_known = window_output(window, scale, &output);
    const OutputSizes* known = output_known ? &output : nullptr;
    Fit fit = judge_fit(width, height, scale, known);
    const bool asked = width == asked_width && height == asked_height;
    if (may_resize(occasion, floating(window), asked, restored, resized_already, fit)) {
        const int fit_width = nearest_whole_length(width, scale),
                  fit_height = nearest_whole_length(height, scale);
        glfwSetWindowSize(window, fit_width, fit_height);
        asked_width = width = fit_width, asked_height = height = fit_height;
        resized_already = true;
        redraw_needed = true; // the next frame is the first at the new size
        fit = judge_fit(width, height, scale, known);
    }
    occasion = restored = false;
    // Events the compositor sent meanwhile may have been handled in the
    // round trip that asked about the output: their fit is in the next turn.
    if (fit_due) glfwPostEmptyEvent();
    if (fit == reported && (fit != Fit::Resampled || same_output(output, reported_output))) return;
    reported = fit;
    reported_output = output;
    std::printf("%s\n", display_fit_line(fit, width, height, scale, known).c_str());
}
