#include "judge.h"

#include "compositors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

// A thousandth of a pixel is what the compositor's own arithmetic leaves.
static bool on_whole_pixels(const WindowPlacement& p) {
    return std::fabs(p.x - std::round(p.x)) < 1e-3 && std::fabs(p.y - std::round(p.y)) < 1e-3;
}

bool ask_placement_again(const WindowPlacement& p, int width, int height) {
    // KWin keeps a size snapped to device pixels: 695 at 1.5 is 695.33.
    const bool other_size = std::fabs(p.width - width) >= 1 || std::fabs(p.height - height) >= 1;
    return p.asked && (!p.known || (p.moved && !on_whole_pixels(p)) || other_size);
}

bool whole_at_scale(int length, int scale_120) {
    // The length is widened before the multiplication so that the product cannot overflow an int.
    // At 150 (a scale of 1.25), 1092 gives 163800, a multiple of 120; 1093 leaves 30, a quarter of
    // a pixel.
    return (static_cast<long long>(length) * scale_120) % ScaleDenominator == 0;
}

int nearest_whole_length(int length, int scale_120) {
    if (scale_120 <= 0 || whole_at_scale(length, scale_120)) return length;
    // Whole lengths are the multiples of this step, the part of the denominator that the scale
    // does not already supply. At 150 the common divisor is 30 and the step 4, so 1093 lies
    // between 1092 and 1096 and becomes 1092.
    const int step = ScaleDenominator / std::gcd(scale_120, ScaleDenominator);
    const int below = length / step * step, above = below + step;
    // A length shorter than one step could otherwise round to zero, which is no window size: 1 at
    // a step of 4 becomes 4.
    if (below <= 0) return above;
    return length - below <= above - length ? below : above;
}

namespace {

// Device pixels times ScaleDenominator: exact, where a double is not.
long long scaled(int length, int scale_120) {
    return static_cast<long long>(length) * scale_120;
}

// Later steps divide by the logical sizes, so judge_fit passes over an output that lacks one of
// the four.
bool complete(const OutputSizes& o) {
    return o.device_width > 0 && o.device_height > 0 && o.logical_width > 0 && o.logical_height > 0;
}

// The scale windows hear for an output: the nearest n/120 to its own.
long told_scale(const OutputSizes& o) {
    // Only the width is used. 1920 device pixels shown as 1097 give 210.03, which rounds to 210, a
    // scale of 1.75.
    return std::lround(o.device_width * static_cast<double>(ScaleDenominator) / o.logical_width);
}

// The logical length the compositor's rule makes of `device` at n/120, or -1
// where the rule is not known.
long long logical_by_rule(LogicalSize rule, int device, int scale_120) {
    const long long d = static_cast<long long>(device) * ScaleDenominator;
    switch (rule) {
    // Adding half the divisor before the integer division rounds to the nearest. 2560 pixels at
    // 180 come to 1706.67, so this rule gives 1707 where the next gives 1706.
    case LogicalSize::Rounded: return (2 * d + scale_120) / (2 * scale_120);
    case LogicalSize::Floored: return d / scale_120;
    case LogicalSize::WholeScale:
    case LogicalSize::Unknown: break;
    }
    // A complete output has no negative size, so under an unknown rule the comparison in
    // judge_output fails and ends as Unclear.
    return -1;
}

bool output_whole_at_scale(const OutputSizes& o, int scale_120) {
    return scaled(o.logical_width, scale_120) == scaled(o.device_width, ScaleDenominator) &&
           scaled(o.logical_height, scale_120) == scaled(o.device_height, ScaleDenominator);
}

// How the compositor shows windows on the output, before their own size counts.
Fit judge_output(const CompositorRules& rules, const OutputSizes& o, int scale_120) {
    if (output_whole_at_scale(o, scale_120)) return Fit::Whole;
    if (rules.logical == LogicalSize::WholeScale) return Fit::Resampled;
    // A mismatch that the compositor's own rounding explains still passes as Whole: with Rounded,
    // 2560 shown as 1463 at 210. What that ratio does to the window is left to judge_window.
    if (logical_by_rule(rules.logical, o.device_width, scale_120) != o.logical_width ||
        logical_by_rule(rules.logical, o.device_height, scale_120) != o.logical_height)
        return Fit::Unclear; // not what this compositor's rule gives
    return Fit::Whole;
}

// The buffer GLFW draws at n/120: the floor of logical x scale.
long long buffer(int length, int scale_120) {
    return scaled(length, scale_120) / ScaleDenominator;
}

// qRound, as Qt rounds a length that is not negative: a half rounds up.
long long q_round(double v) {
    return static_cast<long long>(std::floor(v + 0.5));
}

// KWin with OpenGL (6.3: scene/itemrenderer_opengl.cpp,
// ItemRendererOpenGL::createRenderNode; scene/itemgeometry.cpp,
// RenderGeometry::appendWindowVertex): the output is drawn at its scale, each
// item's offset is rounded to device pixels on its own, and the surface's
// quad, from 0 to its size times the scale, has each corner rounded
// (std::round, of a float: QVector2D): the window fills its length times the
// scale, rounded, wherever it lies and whatever the output's logical size. In
// a float a half can come out just below (30 x 1.05 is 31.499998 there).
long long opengl_length(int length, int scale_120) {
    const float scale = static_cast<float>(scale_120 / double(ScaleDenominator));
    const float extent = static_cast<float>(length) * scale;
    return std::lround(extent);
}

// KWin in software (scene/itemrenderer_qpainter.cpp): beginFrame sets the
// painter's window to the output's logical size rounded (QRectF::toRect), so
// the output is drawn at its device size over that; renderSurfaceItem draws
// the buffer with QPainter::drawImage, which Qt's raster engine
// (QRasterPaintEngine::drawImage, at a scale) does by rounding the target's
// edges (qRound) and taking the nearest source pixel: a window whose edge
// lies at device x fills qRound(x + length x ratio) - qRound(x). Where the
// place is not known it is one of the two whole numbers around length x
// ratio, and `*by_place` is set where those differ.
long long software_length(int length, double ratio, bool known, double at, bool* by_place) {
    const double extent = length * ratio;
    if (known) return q_round(at + extent) - q_round(at);
    if (std::fabs(extent - std::round(extent)) > 1e-6) *by_place = true;
    return q_round(extent);
}

// What KWin fills, by one renderer, and the verdict on it. Neither renderer
// draws a window between pixels: both round its edges onto them.
struct KWinShown {
    Fit fit = Fit::Whole;
    Drawn drawn;
};

KWinShown kwin_shown(Renderer renderer, const WindowFacts& w, const OutputSizes* o) {
    const int s = w.scale_120;
    const long long buffer_w = buffer(w.width, s), buffer_h = buffer(w.height, s);
    KWinShown shown;
    bool rows_by_place = false, columns_by_place = false;
    bool screen_short = false;
    if (renderer == Renderer::OpenGL) {
        shown.drawn = {opengl_length(w.width, s), opengl_length(w.height, s)};
    } else {
        const double scale = s / double(ScaleDenominator);
        const double ratio_x = o ? double(o->device_width) / o->logical_width : scale,
                     ratio_y = o ? double(o->device_height) / o->logical_height : scale;
        const WindowPlacement& p = w.placement;
        shown.drawn = {software_length(w.width, ratio_x, p.known, p.x, &columns_by_place),
                       software_length(w.height, ratio_y, p.known, p.y, &rows_by_place)};
        // Drawn at a ratio that is not the scale: said with the screen.
        screen_short = o && !output_whole_at_scale(*o, s);
    }
    if (rows_by_place) {
        shown.fit = Fit::Placed;
        shown.drawn = {};
    } else if (shown.drawn.height != buffer_h) {
        shown.fit = screen_short ? Fit::Short : Fit::Stretched;
    } else if (columns_by_place) {
        shown.fit = Fit::Columns;
        shown.drawn.width = 0; // one of two, by where it lies
    } else if (shown.drawn.width != buffer_w) {
        shown.fit = Fit::Columns;
    }
    return shown;
}

Judgement judge_kwin(const CompositorRules& rules, const WindowFacts& w, const OutputSizes* o) {
    Judgement j;
    j.compositor = Compositor::KWin;
    if (o) {
        j.fit = judge_output(rules, *o, w.scale_120);
        if (j.fit != Fit::Whole) return j;
    }
    const Renderer told = w.placement.renderer;
    if (told != Renderer::Unknown) {
        const KWinShown shown = kwin_shown(told, w, o);
        j.fit = shown.fit, j.drawn = shown.drawn;
        return j;
    }
    // Not told: what holds for both, where it does.
    const KWinShown gl = kwin_shown(Renderer::OpenGL, w, o),
                    software = kwin_shown(Renderer::Software, w, o);
    const auto rows_one_to_one = [](Fit f) { return f == Fit::Whole || f == Fit::Columns; };
    const auto rows_not = [](Fit f) { return f == Fit::Stretched || f == Fit::Short; };
    if (gl.fit == software.fit && gl.drawn.width == software.drawn.width &&
        gl.drawn.height == software.drawn.height) {
        j.fit = gl.fit, j.drawn = gl.drawn;
    } else if (rows_one_to_one(gl.fit) && rows_one_to_one(software.fit)) {
        j.fit = Fit::Columns, j.drawn = {0, gl.drawn.height};
    } else if (rows_not(gl.fit) && rows_not(software.fit)) {
        j.fit = Fit::Stretched; // by the figures the window has at the scale
    } else {
        j.fit = Fit::HowDrawn, j.opengl = gl.drawn, j.software = software.drawn;
    }
    return j;
}

Judgement judge_window(const CompositorRules& rules, const WindowFacts& w, const OutputSizes* o) {
    if (rules.compositor == Compositor::KWin) return judge_kwin(rules, w, o);
    Judgement j;
    j.compositor = rules.compositor;
    j.fit = Fit::Whole;
    const int s = w.scale_120;
    if (o) {
        j.fit = judge_output(rules, *o, s);
        if (j.fit != Fit::Whole) return j;
    }
    const long long fraction_w = scaled(w.width, s) % ScaleDenominator,
                    fraction_h = scaled(w.height, s) % ScaleDenominator;
    // Only KWin tells where a window lies: elsewhere the place is not known.
    if (2 * fraction_w >= ScaleDenominator || 2 * fraction_h >= ScaleDenominator)
        j.fit = Fit::Stretched;
    else if (!fraction_w && !fraction_h)
        j.fit = Fit::Whole;
    else
        j.fit = rules.window == WindowSize::RoundsTheEdges ? Fit::Placed : Fit::Rounded;
    return j;
}

} // namespace

namespace {
std::vector<const OutputFacts*> at_scale(const ScreenFacts& screen, int scale_120) {
    std::vector<const OutputFacts*> candidates;
    for (const OutputFacts& o : screen.outputs)
        if (complete(o.sizes) && told_scale(o.sizes) == scale_120) candidates.push_back(&o);
    return candidates;
}
} // namespace

std::vector<std::string> outputs_at_scale(const ScreenFacts& screen, int scale_120) {
    std::vector<std::string> names;
    for (const OutputFacts* o : at_scale(screen, scale_120))
        names.push_back(o->connector);
    return names;
}

Judgement judge_fit(const WindowFacts& window, const ScreenFacts& screen) {
    Judgement j;
    j.compositor = screen.compositor;
    const CompositorRules& rules = rules_of(screen.compositor);
    const std::vector<const OutputFacts*> candidates = at_scale(screen, window.scale_120);
    if (!screen.outputs_known || candidates.empty()) {
        j = judge_window(rules, window, nullptr);
        j.compositor = screen.compositor;
        return j;
    }
    j = judge_window(rules, window, &candidates[0]->sizes);
    j.compositor = screen.compositor;
    for (const OutputFacts* o : candidates) {
        const Judgement each = judge_window(rules, window, &o->sizes);
        if (each.fit != j.fit || each.drawn.width != j.drawn.width ||
            each.drawn.height != j.drawn.height) {
            j = Judgement{};
            j.compositor = screen.compositor;
            j.fit = Fit::WhichOutput;
            for (const OutputFacts* each : candidates)
                j.differing.push_back(*each);
            return j;
        }
    }
    j.output = *candidates[0];
    return j;
}

namespace {

std::string number(double value, const char* format = "%g") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string scale_text(int scale_120) {
    return number(scale_120 / static_cast<double>(ScaleDenominator));
}

// Keeps the fraction that the buffer's size drops: 1093 at 150 reads 1366.25.
std::string device_text(int length, int scale_120) {
    return number(scaled(length, scale_120) / static_cast<double>(ScaleDenominator));
}

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// What a renderer fills, as a line names it.
std::string drawn_text(const Drawn& d) {
    if (d.height <= 0) return "a size that depends on where the window lies";
    if (d.width <= 0) return std::to_string(d.height) + " screen rows";
    return size_text(d.width, d.height) + " screen pixels";
}

std::string list_text(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

// The offered scales that windows are told as they are: there the picture
// is not resampled.
std::string exact_scales_sentence(const OutputFacts& o) {
    if (o.offered_scales.empty())
        return " Orvanta cannot ask GNOME which scales it offers for this screen: at 100 %, and "
               "at any scale listed in Settings that divides its pixels evenly, it is exact.";
    std::vector<std::string> exact;
    for (double s : o.offered_scales) {
        // A scale counts as exact when it is a whole number of 120ths, give or take floating-point
        // error. 1.25 gives 150 and is listed as 125 %; 1.7518 gives 210.216 and is left out.
        const double n = s * ScaleDenominator;
        if (std::fabs(n - std::round(n)) < 1e-3)
            exact.push_back(number(std::round(n) * 100.0 / ScaleDenominator) + " %");
    }
    if (exact.empty()) return " GNOME offers no scale at which this screen is exact.";
    return " Of the scales GNOME offers for this screen, it is exact at " +
           list_text(exact, " and ") + ".";
}

std::string outputs_text(const std::vector<OutputFacts>& outputs) {
    std::vector<std::string> each;
    for (const OutputFacts& o : outputs)
        each.push_back(size_text(o.sizes.device_width, o.sizes.device_height) + " shown as " +
                       size_text(o.sizes.logical_width, o.sizes.logical_height));
    return list_text(each, " and ");
}

} // namespace

std::string display_fit_line(const Judgement& j, const WindowFacts& w) {
    const int s = w.scale_120;
    const CompositorRules& rules = rules_of(j.compositor);
    const OutputSizes& o = j.output.sizes;
    const std::string scale = scale_text(s), window = size_text(w.width, w.height),
                      device = device_text(w.width, s) + " x " + device_text(w.height, s),
                      drawn = size_text(scaled(w.width, s) / ScaleDenominator,
                                        scaled(w.height, s) / ScaleDenominator),
                      screen = size_text(o.device_width, o.device_height),
                      logical = size_text(o.logical_width, o.logical_height);
    switch (j.fit) {
    case Fit::Resampled:
        return "This screen shows its " + screen + " pixels as " + logical + ", a scale of " +
               number(o.device_width / static_cast<double>(o.logical_width), "%.6g") +
               ", but windows are told " + scale +
               ": the compositor resamples the picture, no window size can make it exact, and "
               "the reading cannot be trusted." +
               exact_scales_sentence(j.output);
    case Fit::Unclear:
        return "This screen shows its " + screen + " pixels as " + logical +
               ", which is not its pixels at the scale windows are told (" + scale +
               "): Orvanta does not know whether " + rules.name +
               " resamples windows there. Where it does, the reading cannot be trusted; a "
               "whole-number scale, or one that divides the screen's size, avoids the question.";
    case Fit::Short:
        return "At display scale " + scale + " " + rules.name + " shows this " + screen +
               " screen as " + logical + ", which is not its pixels at that scale, and draws the " +
               window + " window, a buffer of " + drawn + ", in " +
               size_text(j.drawn.width, j.drawn.height) +
               " screen pixels: one pattern row is no longer one screen row, and the reading "
               "cannot be trusted. Use a scale that divides the screen's size.";
    case Fit::Columns:
        return "At display scale " + scale + " " + rules.name + " draws the " + window +
               " window, a buffer of " + drawn + ", in " + drawn_text(j.drawn) +
               (j.drawn.width > 0 ? ": its rows are one to one and its columns are not."
                                  : ": its rows are one to one, and its columns may not be.") +
               " The pattern's rows are even "
               "along their length, so a column doubled or dropped changes no row: one pattern "
               "row is one screen row, and the reading holds.";
    case Fit::HowDrawn:
        return "At display scale " + scale + " " + rules.name + " draws the " + window +
               " window, a buffer of " + drawn + ", in " + drawn_text(j.opengl) +
               " where it draws with OpenGL and in " + drawn_text(j.software) +
               " where it draws in software, and it has not said which it does: in one of them a "
               "pattern row may not be one screen row. Where the fine lines look uneven, resize "
               "the window or use a whole-number scale.";
    case Fit::WhichOutput:
        return "At display scale " + scale + " the " + window + " window is " + device +
               " screen pixels, but the screens at that scale differ (" +
               outputs_text(j.differing) + ") and " + rules.name +
               " does not say which one shows the window: on one of them a pattern row may not "
               "be one screen row, and there the reading cannot be trusted.";
    case Fit::Stretched:
        if (j.drawn.height > 0)
            return "At display scale " + scale + " " + rules.name + " draws the " + window +
                   " window, a buffer of " + drawn + ", in " +
                   size_text(j.drawn.width, j.drawn.height) +
                   " screen pixels: one pattern row is no longer one screen row, and the reading "
                   "cannot be trusted. Use a whole-number scale, or resize the window.";
        return "At display scale " + scale + " the " + window +
               " window is not whole screen pixels (" + device +
               "): one pattern row is no longer one screen row, and the reading cannot be "
               "trusted. Use a whole-number scale, or resize the window.";
    case Fit::Placed:
        return "At display scale " + scale + " the " + window + " window is " + device +
               " screen pixels, drawn as " + drawn + ": " + rules.name +
               " rounds each edge of a window where it lies, so whether one pattern row is one "
               "screen row depends on where it places the window. Where the fine lines look "
               "uneven, resize the window or use a whole-number scale.";
    case Fit::Rounded:
        if (rules.window == WindowSize::AsAsked)
            return "At display scale " + scale + " the " + window + " window is " + device +
                   " screen pixels, drawn as " + drawn + ", which is the size " + rules.name +
                   " shows it at: one pattern row is one screen row.";
        return "At display scale " + scale + " the " + window + " window is " + device +
               " screen pixels, drawn as " + drawn +
               ": exact where the compositor shows it at that size, stretched by a pixel where "
               "it rounds the window's edges instead, which depends on the compositor and on "
               "where it places the window. Where the fine lines look uneven, resize the window "
               "or use a whole-number scale.";
    case Fit::Whole: {
        // The screen pixels the verdict rests on: those the compositor's rule
        // fills where it is known, else the buffer, shown as it is (a
        // fraction below one half is not drawn at all).
        const std::string shown = j.drawn.height > 0
                                      ? size_text(j.drawn.width, j.drawn.height)
                                      : size_text(buffer(w.width, s), buffer(w.height, s));
        return "At display scale " + scale + " the " + window +
               " window is whole screen pixels again (" + shown +
               "): where the compositor also places it on a whole screen pixel, one pattern row "
               "is one screen row.";
    }
    }
    return "";
}

bool may_resize(bool occasion, bool floating, bool size_asked_for, bool restored,
                bool resized_already, bool whole, Fit fit) {
    const bool helps = fit == Fit::Stretched || fit == Fit::Rounded || fit == Fit::Placed ||
                       fit == Fit::Whole || fit == Fit::HowDrawn || fit == Fit::Columns;
    return occasion && floating && (size_asked_for || restored) && !resized_already && !whole &&
           helps;
}

// What a line says of the outputs, so that the same fit on another screen
// is said again.
static std::string outputs_said(const Judgement& j) {
    // The screen pixels a line names: other ones are said again.
    const std::string drawn = j.fit == Fit::Whole ? ""
                              : j.fit == Fit::HowDrawn
                                  ? size_text(j.opengl.width, j.opengl.height) + " " +
                                        size_text(j.software.width, j.software.height)
                                  : size_text(j.drawn.width, j.drawn.height);
    switch (j.fit) {
    case Fit::Resampled:
    case Fit::Unclear:
    case Fit::Short:
    case Fit::Columns: return outputs_text({j.output}) + " " + drawn;
    case Fit::WhichOutput: return outputs_text(j.differing);
    default: return drawn;
    }
}

FitStep fit_step(const WindowFacts& window, const ScreenFacts& screen, FitMemory& memory) {
    FitStep step;
    if (window.width <= 0 || window.height <= 0) return step; // minimised: nothing shows
    WindowFacts w = window;
    Judgement j = judge_fit(w, screen);
    const bool asked = w.width == memory.asked_width && w.height == memory.asked_height;
    const bool whole =
        whole_at_scale(w.width, w.scale_120) && whole_at_scale(w.height, w.scale_120);
    if (may_resize(memory.occasion, w.floating, asked, memory.restored, memory.resized_already,
                   whole, j.fit)) {
        step.width = w.width = nearest_whole_length(w.width, w.scale_120);
        step.height = w.height = nearest_whole_length(w.height, w.scale_120);
        memory.asked_width = w.width, memory.asked_height = w.height;
        memory.resized_already = true;
        j = judge_fit(w, screen);
    }
    memory.occasion = memory.restored = false;
    const std::string outputs = outputs_said(j);
    // A window maximised, tiled or restored is a new window to the user: what
    // is wrong with it is said for it, not left to the line of the last one,
    // and where a line was said, so is its being whole.
    const bool same_window =
        w.floating == memory.reported_floating || (j.fit == Fit::Whole && !memory.said_any);
    if (j.fit == memory.reported && outputs == memory.reported_output && same_window) return step;
    memory.reported = j.fit;
    memory.reported_output = outputs;
    memory.reported_floating = w.floating;
    memory.said_any = true;
    step.line = display_fit_line(j, w);
    return step;
}

bool resize_overtaken(const LastResize& last, int width, int height) {
    const bool resized = last.to_width != last.from_width || last.to_height != last.from_height;
    return resized && !last.asked_again && last.seconds_ago < 5.0 && width == last.from_width &&
           height == last.from_height;
}

bool resize_refused_just_now(const LastResize& last, int current_width, int current_height,
                             int width, int height) {
    if (last.seconds_ago >= 1.0) return false;
    const bool again = width == last.to_width && height == last.to_height &&
                       current_width == last.from_width && current_height == last.from_height;
    const bool back = width == last.from_width && height == last.from_height &&
                      current_width == last.to_width && current_height == last.to_height;
    return again || back;
}
