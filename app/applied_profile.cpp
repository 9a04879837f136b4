// The profile the desktop applies to the window's output: which one, what
// its curve is in the X server's ramp, and the lines that say it.
#include "colour_path.h"

#include <algorithm>
#include <cmath>

namespace {

std::string file_fault(AppliedProfileFile file) {
    switch (file) {
    case AppliedProfileFile::Missing: return "there is no such file";
    case AppliedProfileFile::NotAFile: return "it is no file";
    case AppliedProfileFile::TooLarge: return "it is larger than any colour profile";
    case AppliedProfileFile::NoProfile: return "it holds no colour profile";
    case AppliedProfileFile::Read: break;
    }
    return "";
}

// "DP-1", with a word where the window may be on another output. The
// name is the desktop's word: shown only as terminal-safe text.
std::string applied_output(const AppliedProfile& applied) {
    if (applied.output.empty()) return "this output";
    return printable_profile_name(applied.output) +
           (applied.maybe_another
                ? " (one of the outputs the window may be on: Orvanta cannot tell which)"
                : "");
}

// After a line's head: the file that cannot be read, and why; "" where it
// was read.
std::string unread_file(const AppliedProfile& applied) {
    if (applied.file == AppliedProfileFile::Read) return "";
    return "in \"" + printable_profile_name(applied.path) + "\", which Orvanta cannot read (" +
           file_fault(applied.file) + "): what it does to a reading is not known.";
}

// The profile by its title, or by its file where it has none.
std::string profile_named(const AppliedProfile& applied) {
    return applied.title.empty()
               ? "without a name in \"" + printable_profile_name(applied.path) + "\""
               : "\"" + printable_profile_name(applied.title) + "\"";
}

// GNOME on Xorg: the profile GNOME applies, whose curve is to be seen in the
// X server's ramp, and that curve changes the colours.
bool gnome_curve_on_x(const ColourFacts& facts) {
    const AppliedProfile& applied = facts.applied;
    return applied.set && applied.desktop == "GNOME" && facts.ramp_known &&
           applied.file == AppliedProfileFile::Read && !applied.curve.red.empty() &&
           !ramp_words(ramp_effect(applied.curve)).empty();
}

// mutter loads only the profile's calibration curve, into the display's
// gamma table where the display has one: without a curve the profile
// changes nothing Orvanta draws, and with one, whether the display takes it
// is not known here.
std::string gnome_profile_line(const ColourFacts& facts) {
    const AppliedProfile& applied = facts.applied;
    const std::string head =
        "GNOME's colour settings give " + applied_output(applied) + " the colour profile ";
    if (applied.file != AppliedProfileFile::Read) return head + unread_file(applied);
    const std::string name = profile_named(applied);
    const std::string curve = ramp_words(ramp_effect(applied.curve));
    // On Xorg the ramp tells whether GNOME has loaded the curve; where it
    // has, the ramp's line says so.
    if (gnome_curve_on_x(facts)) {
        if (ramp_holds_curve(facts.ramp, applied.curve)) return "";
        return head + name +
               ", but the display's gamma ramp does not hold its calibration curve "
               "now: only what the ramp does changes the colours there.";
    }
    if (applied.curve.red.empty())
        return head + name +
               ". It has no calibration curve, so GNOME loads nothing into the display for it: "
               "it changes nothing Orvanta draws.";
    if (curve.empty())
        return head + name +
               ". Its calibration curve keeps every value as it is: it changes nothing Orvanta "
               "draws.";
    return head + name +
           ". GNOME loads its calibration curve into the display where the display takes one "
           "(a monitor's gamma table; GNOME does not say whether this one has it), and there "
           "it " +
           curve + " For the display's own, take the profile off the display in Settings, Colour.";
}

} // namespace

// KWin corrects every colour by the profile it applies, so a reading is of
// the display as corrected; the profile's calibration curve goes into the
// display with it, and is said as a ramp is.
std::string applied_profile_line(const ColourFacts& facts) {
    const AppliedProfile& applied = facts.applied;
    if (!applied.set) return "";
    if (applied.desktop == "GNOME") return gnome_profile_line(facts);
    const std::string head = applied.desktop + " corrects every colour on " +
                             applied_output(applied) + " by the colour profile ";
    if (applied.file != AppliedProfileFile::Read) return head + unread_file(applied);
    const std::string name = profile_named(applied);
    std::string line = head + name +
                       " after Orvanta draws: a reading is of the display as that profile "
                       "corrects it, not of the display itself.";
    const std::string curve = ramp_words(ramp_effect(applied.curve));
    if (!curve.empty())
        line += " Its calibration curve, which " + applied.desktop +
                " loads into the display with it, " + curve;
    return line + " For the display's own, take the profile off the output in " +
           (applied.desktop == "KWin" ? "System Settings, Display and Monitor."
                                      : "the desktop's display settings.");
}

// The ramp is GNOME's: a reset with xrandr would last only until GNOME sets
// it again, so the advice is where GNOME takes it from.
std::string gnome_ramp_line(const ColourFacts& facts) {
    if (!gnome_curve_on_x(facts) || !ramp_holds_curve(facts.ramp, facts.applied.curve)) return "";
    return ramp_name(facts) + " holds the calibration curve of the colour profile " +
           profile_named(facts.applied) + ", which GNOME's colour settings give this display: it " +
           ramp_words(ramp_effect(facts.applied.curve)) +
           " A reset with xrandr lasts only until GNOME sets the ramp again: for the display's "
           "own, take the profile off the display in Settings, Colour.";
}

bool ramp_holds_curve(const GammaRamp& ramp, const GammaRamp& curve) {
    constexpr double Within = 0.005; // of full: mutter evaluates the curve itself
    const std::vector<std::uint16_t>* ramps[3] = {&ramp.red, &ramp.green, &ramp.blue};
    const std::vector<std::uint16_t>* curves[3] = {&curve.red, &curve.green, &curve.blue};
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& r = *ramps[c];
        const std::vector<std::uint16_t>& k = *curves[c];
        if (r.size() < 2 || k.size() < 2) return false;
        // The curve at x, between its steps.
        const auto at = [&](double x) {
            const double pos = x * double(k.size() - 1);
            const std::size_t i = std::min(k.size() - 2, std::size_t(pos));
            return (k[i] + (pos - double(i)) * (double(k[i + 1]) - k[i])) / 65535.0;
        };
        const double top = at(1.0);
        if (top < 0.05) return false;
        const double gain = r.back() / 65535.0 / top;
        if (gain < 0.05 || gain > 1.0 + Within) return false;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (std::fabs(r[i] / 65535.0 - gain * at(double(i) / double(r.size() - 1))) > Within)
                return false;
    }
    return true;
}

AppliedProfile applied_profile_here(const std::string& desktop,
                                    const std::vector<OutputProfileTold>& told,
                                    const std::vector<std::string>& window_outputs) {
    std::vector<OutputProfileTold> where;
    for (const OutputProfileTold& t : told)
        if (std::find(window_outputs.begin(), window_outputs.end(), t.output) !=
            window_outputs.end())
            where.push_back(t);
    if (where.empty()) where = told;
    AppliedProfile applied;
    const auto with = std::find_if(where.begin(), where.end(),
                                   [](const OutputProfileTold& t) { return !t.path.empty(); });
    if (with == where.end()) return applied;
    applied.set = true;
    applied.desktop = desktop;
    applied.path = with->path;
    const bool everywhere =
        std::all_of(where.begin(), where.end(),
                    [&](const OutputProfileTold& t) { return t.path == with->path; });
    if (!everywhere) {
        applied.output = with->output;
        applied.maybe_another = true;
        return applied;
    }
    for (std::size_t i = 0; i < where.size(); ++i)
        applied.output += (i == 0 ? "" : i + 1 == where.size() ? " and " : ", ") + where[i].output;
    return applied;
}

bool kde_profile_applied(unsigned version, const std::string& path, unsigned source) {
    constexpr unsigned FirstWithSource = 7, SourceIcc = 1;
    return !path.empty() && (version < FirstWithSource || source == SourceIcc);
}
