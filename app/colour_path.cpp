#include "colour_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const std::vector<std::uint16_t>& channel(const GammaRamp& ramp, int c) {
    return c == 0 ? ramp.red : c == 1 ? ramp.green : ramp.blue;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string percent(double fraction) {
    return fixed(fraction * 100.0, 0) + " %";
}

std::string ramp_name(const ColourFacts& facts) {
    return facts.output_name.empty() ? "The display's gamma ramp"
                                     : "The gamma ramp of " + facts.output_name;
}

std::string ramp_reset(const ColourFacts& facts) {
    if (facts.ramp_reset_by_xrandr && !facts.output_name.empty())
        return "For the display's own, reset it: xrandr --output " + facts.output_name +
               " --gamma 1:1:1 --brightness 1";
    return "For the display's own, reset it where it was set (a calibration loader, the graphics "
           "driver's colour settings).";
}

std::string ramp_line(const ColourFacts& facts) {
    if (!facts.ramp_known) return "";
    const RampEffect effect = ramp_effect(facts.ramp);
    if (effect.identity) return "";
    // Xvfb answers with a ramp of zeros that it never applies: a screen
    // under it would be black, and nobody would read a gamma there.
    if (effect.top[0] == 0.0 && effect.top[1] == 0.0 && effect.top[2] == 0.0) return "";
    const std::string head = ramp_name(facts) + " changes every colour after Orvanta draws: it ";
    if (!effect.power_law)
        return head + "bends them by a curve that is no power of the value (up to " +
               percent(effect.off_curve) + " from one). A reading includes it. " +
               ramp_reset(facts);

    const double* p = effect.exponent;
    const double* t = effect.top;
    const bool unit_power = std::fabs(p[0] - 1.0) < 0.01 && std::fabs(p[1] - 1.0) < 0.01 &&
                            std::fabs(p[2] - 1.0) < 0.01;
    const bool one_power = std::fabs(p[0] - p[1]) < 0.01 && std::fabs(p[1] - p[2]) < 0.01;
    const bool one_top = std::fabs(t[0] - t[1]) < 0.01 && std::fabs(t[1] - t[2]) < 0.01;
    const bool full = one_top && std::fabs(t[0] - 1.0) < 0.01;

    std::string what;
    if (!unit_power)
        what = one_power ? "raises every colour to the power " + fixed(p[0], 2)
                         : "raises red, green and blue to the powers " + fixed(p[0], 2) + ", " +
                               fixed(p[1], 2) + " and " + fixed(p[2], 2);
    if (!full) {
        if (!what.empty()) what += " and ";
        what += one_top ? "dims " + std::string(unit_power ? "every colour" : "them") + " to " +
                              percent(t[0])
                        : "dims red, green and blue to " + percent(t[0]) + ", " + percent(t[1]) +
                              " and " + percent(t[2]);
    }
    const std::string reading = unit_power
                                    ? "A reading includes it. "
                                    : "A reading includes it: it is the display's gamma times "
                                      "that power. ";
    return head + what + ". " + reading + ramp_reset(facts);
}

std::string night_light_line(const NightLight& night) {
    if (night.desktop == NightLightDesktop::NotFound || !night.on) return "";
    // Each under the name its own settings give it.
    const char* what = "GNOME's Night Light";
    const char* where = "Settings, Displays, Night Light";
    if (night.desktop == NightLightDesktop::Kde)
        what = "KDE's Night Light", where = "System Settings, Night Light";
    if (night.desktop == NightLightDesktop::KdeNightColor)
        what = "KDE's Night Color", where = "System Settings, Display and Monitor, Night Color";
    return std::string(what) + " is on at " + std::to_string(night.temperature) +
           " K: it warms every colour after Orvanta draws, so no reading is the display's. Turn "
           "it off (" +
           where + ") while you read.";
}

std::string profile_line(const ColourFacts& facts) {
    if (facts.profile_name.empty() && !facts.profile_unnamed) return "";
    const std::string name =
        facts.profile_unnamed
            ? "a colour profile without a name"
            : "the colour profile \"" + printable_profile_name(facts.profile_name) + "\"";
    return "The screen has " + name +
           ". Orvanta draws without colour management: it reads the display itself, not the "
           "display as colour-managed programs correct it.";
}

std::string output_line(const OutputColours& output) {
    if (!output.known || (!output.hdr && !output.wide_gamut)) return "";
    std::string what;
    if (output.hdr)
        what = "as HDR" + (output.transfer_name.empty() ? "" : " (" + output.transfer_name + ")");
    if (output.wide_gamut) {
        what += what.empty() ? "with " : " and with ";
        what += output.primaries_name.empty() ? std::string("primaries other than sRGB's")
                                              : output.primaries_name + " primaries";
    }
    return "The compositor drives this output " + what +
           ": the pattern is made for an SDR sRGB display, so its reading does not apply here. "
           "Judge on an SDR output.";
}

} // namespace

bool night_light_warms(bool running, unsigned kelvin) {
    constexpr unsigned NeutralKelvin = 6500;
    return running && kelvin > 0 && kelvin != NeutralKelvin;
}

bool xwayland_output_name(const std::string& name) {
    return name.rfind("XWAYLAND", 0) == 0;
}

std::string printable_profile_name(const std::string& name) {
    // The name comes from a file anyone can put on the screen: no terminal
    // control sequence gets through, and a long one is cut.
    std::string shown;
    for (unsigned char c : name) {
        if (shown.size() >= 80) {
            shown += "...";
            break;
        }
        shown += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    return shown;
}

OutputColours output_colours(const ImageDescription& d) {
    OutputColours out;
    out.known = true;
    switch (d.transfer_named) {
    case 5: out.transfer_name = "extended linear"; break;
    case 10: out.transfer_name = "extended sRGB"; break;
    case 11: out.transfer_name = "PQ"; break;
    case 13: out.transfer_name = "HLG"; break;
    default: break;
    }
    const bool brighter = d.have_luminances && d.reference_luminance > 0 &&
                          d.max_luminance * 100 > d.reference_luminance * 101;
    out.hdr = !out.transfer_name.empty() || brighter;
    if (brighter && out.transfer_name.empty())
        out.transfer_name = std::to_string(d.max_luminance) + " cd/m² peak over " +
                            std::to_string(d.reference_luminance) + " cd/m² white";

    // sRGB's (BT.709's) red, green, blue and white, x and y times a million.
    static const int srgb[8] = {640000, 330000, 300000, 600000, 150000, 60000, 312700, 329000};
    bool other = d.primaries_named > 1;
    if (d.primaries_named == 0 && d.have_primaries)
        for (int i = 0; i < 6; ++i) // the white point is the colour of white, not the gamut
            other |= std::abs(d.primaries[i] - srgb[i]) > 10000;
    out.wide_gamut = other;
    static const char* const names[] = {"",       "sRGB",       "PAL-M",    "PAL",
                                        "NTSC",   "film",       "BT.2020",  "CIE XYZ",
                                        "DCI-P3", "Display P3", "Adobe RGB"};
    if (other && d.primaries_named < sizeof names / sizeof names[0])
        out.primaries_name = names[d.primaries_named];
    return out;
}

RampEffect ramp_effect(const GammaRamp& ramp) {
    RampEffect effect;
    const std::size_t n = ramp.red.size();
    if (n < 2 || ramp.green.size() != n || ramp.blue.size() != n) return effect;
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& values = channel(ramp, c);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = double(i) / double(n - 1);
            const double y = values[i] / 65535.0;
            if (std::fabs(y - x) > 1.0 / 256.0) effect.identity = false;
        }
    }
    if (effect.identity) return effect;

    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& values = channel(ramp, c);
        const double top = values[n - 1] / 65535.0;
        effect.top[c] = top;
        // log(y / top) = p log(x), fitted away from the ends, where a curve
        // is flattened by rounding to 16 bits.
        double sxy = 0.0, sxx = 0.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double x = double(i) / double(n - 1);
            const double y = values[i] / 65535.0;
            if (x < 0.05 || y <= 0.0 || top <= 0.0) continue;
            sxy += std::log(x) * std::log(y / top);
            sxx += std::log(x) * std::log(x);
        }
        const double p = sxx > 0.0 ? sxy / sxx : 1.0;
        effect.exponent[c] = p;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = double(i) / double(n - 1);
            const double off = std::fabs(top * std::pow(x, p) - values[i] / 65535.0);
            effect.off_curve = std::max(effect.off_curve, off);
        }
    }
    effect.power_law = effect.off_curve <= 0.01;
    return effect;
}

ColourLines colour_lines(const ColourFacts& facts) {
    ColourLines lines;
    lines.concern[0] = ramp_line(facts);
    lines.concern[1] = night_light_line(facts.night_light);
    lines.concern[2] = profile_line(facts);
    lines.concern[3] = output_line(facts.output);
    return lines;
}

std::string colour_gone_line(int concern, const ColourFacts& facts) {
    switch (concern) {
    case 0:
        return ramp_name(facts) + " no longer changes the colours: readings are the display's own.";
    case 1: return "The night light is off now: it no longer changes the colours.";
    case 2: return "The screen has no colour profile any more.";
    default: return "The compositor now drives this output as SDR sRGB: the reading applies.";
    }
}

std::vector<std::string> colour_changes(const ColourLines& before, const ColourLines& now,
                                        const ColourFacts& facts) {
    std::vector<std::string> said;
    for (int c = 0; c < ColourConcernCount; ++c) {
        if (now.concern[c] == before.concern[c]) continue;
        said.push_back(now.concern[c].empty() ? colour_gone_line(c, facts) : now.concern[c]);
    }
    return said;
}
