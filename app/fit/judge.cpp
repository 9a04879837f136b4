#include "judge.h"

#include "compositors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

// A thousandth of a pixel is what the compositor's own arithmetic leaves.
bool on_whole_pixels(const WindowPlacement& p) {
    return std::fabs(p.x - std::round(p.x)) < 1e-3 && std::fabs(p.y - std::round(p.y)) < 1e-3;
}

bool ask_placement_again(const WindowPlacement& p) {
    return p.asked && (!p.known || (p.moved && !on_whole_pixels(p)));
}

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

namespace {

// Device pixels times ScaleDenominator: exact, where a double is not.
long long scaled(int length, int scale_120) {
    return static_cast<long long>(length) * scale_120;
}

bool complete(const OutputSizes& o) {
    return o.device_width > 0 && o.device_height > 0 && o.logical_width > 0 && o.logical_height > 0;
}

// The scale windows hear for an output: the nearest n/120 to its own.
long told_scale(const OutputSizes& o) {
    return std::lround(o.device_width * static_cast<double>(ScaleDenominator) / o.logical_width);
}

// The logical length the compositor's rule makes of `device` at n/120, or -1
// where the rule is not known.
long long logical_by_rule(LogicalSize rule, int device, int scale_120) {
    const long long d = static_cast<long long>(device) * ScaleDenominator;
    switch (rule) {
    case LogicalSize::Rounded: return (2 * d + scale_120) / (2 * scale_120);
    case LogicalSize::Floored: return d / scale_120;
    case LogicalSize::WholeScale:
    case LogicalSize::Unknown: break;
    }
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
    if (logical_by_rule(rules.logical, o.device_width, scale_120) != o.logical_width ||
        logical_by_rule(rules.logical, o.device_height, scale_120) != o.logical_height)
        return Fit::Unclear; // not what this compositor's rule gives
    return Fit::Whole;
}

// The device pixels a window of `length` fills on an output drawn at its own
// ratio, `device` / `logical`: the nearest whole number.
long long filled(int length, int device, int logical) {
    return (2LL * length * device + logical) / (2LL * logical);
}

// The buffer GLFW draws at n/120: the floor of logical x scale.
long long buffer(int length, int scale_120) {
    return scaled(length, scale_120) / ScaleDenominator;
}

bool rows_drawn_other_than_the_buffers(const WindowFacts& w, const OutputSizes& o) {
    return filled(w.height, o.device_height, o.logical_height) != buffer(w.height, w.scale_120);
}

bool columns_drawn_other_than_the_buffers(const WindowFacts& w, const OutputSizes& o) {
    return filled(w.width, o.device_width, o.logical_width) != buffer(w.width, w.scale_120);
}

Fit judge_window(const CompositorRules& rules, const WindowFacts& w, const OutputSizes* o) {
    const int s = w.scale_120;
    if (o) {
        const Fit output = judge_output(rules, *o, s);
        if (output != Fit::Whole) return output;
        // Drawn at the output's own ratio, the window fills what that ratio
        // gives, whatever its fraction at the scale.
        // Only its rows count for the reading: the pattern's rows are even
        // along their length, so a column doubled or dropped (KWin samples
        // the nearest) changes no row.
        if (rules.draws_at_output_ratio && !output_whole_at_scale(*o, s)) {
            if (rows_drawn_other_than_the_buffers(w, *o)) return Fit::Short;
            if (w.placement.known && !on_whole_pixels(w.placement)) return Fit::BetweenPixels;
            return columns_drawn_other_than_the_buffers(w, *o) ? Fit::Columns : Fit::Whole;
        }
    }
    const long long fraction_w = scaled(w.width, s) % ScaleDenominator,
                    fraction_h = scaled(w.height, s) % ScaleDenominator;
    if (2 * fraction_w >= ScaleDenominator || 2 * fraction_h >= ScaleDenominator)
        return Fit::Stretched;
    if (w.placement.known && !on_whole_pixels(w.placement)) return Fit::BetweenPixels;
    if (!fraction_w && !fraction_h) return Fit::Whole;
    // Edges rounded from a whole place: a fraction below one half rounds
    // down, to the buffer's own size.
    if (w.placement.known) return Fit::Whole;
    return rules.window == WindowSize::RoundsTheEdges ? Fit::Placed : Fit::Rounded;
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
        j.fit = judge_window(rules, window, nullptr);
        return j;
    }
    j.fit = judge_window(rules, window, &candidates[0]->sizes);
    for (const OutputFacts* o : candidates)
        if (judge_window(rules, window, &o->sizes) != j.fit) {
            j.fit = Fit::WhichOutput;
            for (const OutputFacts* each : candidates)
                j.differing.push_back(*each);
            return j;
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

std::string device_text(int length, int scale_120) {
    return number(scaled(length, scale_120) / static_cast<double>(ScaleDenominator));
}

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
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
        const double n = s * ScaleDenominator;
        if (std::fabs(n - std::round(n)) < 1e-3)
            exact.push_back(number(std::round(n) * 100.0 / ScaleDenominator) + " %");
    }
    if (exact.empty()) return " GNOME offers no scale at which this screen is exact.";
    return " Of the scales GNOME offers for this screen, it is exact at " +
           list_text(exact, " and ") + ".";
}

// The compositor's name at the start of a line.
std::string rules_name_capital(const CompositorRules& rules) {
    std::string name = rules.name;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    return name;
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
               size_text(filled(w.width, o.device_width, o.logical_width),
                         filled(w.height, o.device_height, o.logical_height)) +
               " screen pixels: one pattern row is no longer one screen row, and the reading "
               "cannot be trusted. Use a scale that divides the screen's size.";
    case Fit::Columns:
        return "At display scale " + scale + " " + rules.name + " shows this " + screen +
               " screen as " + logical + " and draws the " + window + " window, a buffer of " +
               drawn + ", in " +
               size_text(filled(w.width, o.device_width, o.logical_width),
                         filled(w.height, o.device_height, o.logical_height)) +
               " screen pixels: its rows are one to one and its columns are not. The pattern's "
               "rows are even along their length, so a column doubled or dropped changes no "
               "row: one pattern row is one screen row, and the reading holds.";
    case Fit::WhichOutput:
        return "At display scale " + scale + " the " + window + " window is " + device +
               " screen pixels, but the screens at that scale differ (" +
               outputs_text(j.differing) + ") and " + rules.name +
               " does not say which one shows the window: on one of them a pattern row may not "
               "be one screen row, and there the reading cannot be trusted.";
    case Fit::Stretched:
        return "At display scale " + scale + " the " + window +
               " window is not whole screen pixels (" + device +
               "): one pattern row is no longer one screen row, and the reading cannot be "
               "trusted. Use a whole-number scale, or resize the window.";
    case Fit::BetweenPixels:
        return rules_name_capital(rules) + " shows the " + window + " window at " +
               number(w.placement.x) + ", " + number(w.placement.y) +
               " screen pixels from the screen's corner, between screen pixels" +
               (w.placement.moved ? ", also after Orvanta moved it" : "") +
               ": a pattern row or column is spread over two screen ones, and the reading cannot "
               "be trusted. Move the window by a pixel, or use a whole-number scale.";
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
        // The screen pixels the verdict rests on: those the output's own
        // ratio fills where the compositor draws at it, else the buffer,
        // shown as it is (a fraction below one half is not drawn at all).
        const bool at_ratio =
            rules.draws_at_output_ratio && complete(o) && !output_whole_at_scale(o, s);
        const std::string shown =
            at_ratio ? size_text(filled(w.width, o.device_width, o.logical_width),
                                 filled(w.height, o.device_height, o.logical_height))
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
                       fit == Fit::Whole || fit == Fit::BetweenPixels;
    return occasion && floating && (size_asked_for || restored) && !resized_already && !whole &&
           helps;
}

// What a line says of the outputs, so that the same fit on another screen
// is said again.
static std::string outputs_said(const Judgement& j) {
    switch (j.fit) {
    case Fit::Resampled:
    case Fit::Unclear:
    case Fit::Short:
    case Fit::Columns: return outputs_text({j.output});
    case Fit::WhichOutput: return outputs_text(j.differing);
    case Fit::BetweenPixels: return "placed";
    default: return "";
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
    // is wrong with it is said for it, not left to the line of the last one.
    const bool same_window = w.floating == memory.reported_floating || j.fit == Fit::Whole;
    if (j.fit == memory.reported && outputs == memory.reported_output && same_window) return step;
    memory.reported = j.fit;
    memory.reported_output = outputs;
    memory.reported_floating = w.floating;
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
