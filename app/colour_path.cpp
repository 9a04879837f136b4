/*
 * Turns gathered facts about a screen into sentences for the user, and picks out those that
 * changed. colour_lines builds one line per concern, empty where there is nothing to say; for the
 * ramp, ramp_effect sorts the curve into a shape and ramp_words puts that shape into words.
 * colour_changes then compares two such sets by their text and asks colour_gone_line for words
 * where a line fell empty. Nothing is remembered here: the caller keeps the last lines and the
 * last screen's name and hands them back. Profile facts have to be filled in with take_profile
 * before colour_lines is called.
 */
#include "colour_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// An index other than 0 or 1 gives blue, so callers keep to 0 to 2. The reference lives as long as
// the ramp does.
const std::vector<std::uint16_t>& channel(const GammaRamp& ramp, int c) {
    return c == 0 ? ramp.red : c == 1 ? ramp.green : ramp.blue;
}

// snprintf cuts what does not fit in 32 bytes with its end mark, so a huge value gives a shortened
// text, not an overrun.
std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Rounds to whole per cents: 0.756 gives "76 %". Where tenths matter, share is used instead.
std::string percent(double fraction) {
    return fixed(fraction * 100.0, 0) + " %";
}

// "The screen DUMMY1", or "The screen" where its name is not known.
std::string output_named(const ColourFacts& facts) {
    return facts.output_name.empty() ? "The screen" : "The screen " + facts.output_name;
}

std::string ramp_reset(const ColourFacts& facts) {
    // The command needs an output to name, so without one the general advice is given even where
    // xrandr would work.
    if (facts.ramp_reset_by_xrandr && !facts.output_name.empty())
        return "For the display's own, reset it: xrandr --output " + facts.output_name +
               " --gamma 1:1:1 --brightness 1";
    return "For the display's own, reset it where it was set (a calibration loader, the graphics "
           "driver's colour settings).";
}

// "red", "red and blue", "red, green and blue", for the channels marked.
std::string channels_named(const bool marked[3]) {
    static const char* const names[3] = {"red", "green", "blue"};
    std::vector<std::string> named;
    for (int c = 0; c < 3; ++c)
        if (marked[c]) named.push_back(names[c]);
    // The last name is joined by " and ", those between by a comma; with nothing marked the text
    // stays empty.
    std::string text;
    for (std::size_t i = 0; i < named.size(); ++i)
        text += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
    return text;
}

// A share of full for a line: one decimal below 10 %, where a lift of black
// is a few tenths of a per cent.
std::string share(double fraction) {
    // 0.034 gives "3.4 %" and 0.25 gives "25 %".
    return fixed(fraction * 100.0, fraction < 0.1 ? 1 : 0) + " %";
}

std::string ramp_line(const ColourFacts& facts) {
    // An unknown ramp and one without words both give "", which colour_changes takes as nothing to
    // report.
    if (!facts.ramp_known) return "";
    const std::string words = ramp_words(ramp_effect(facts.ramp));
    if (words.empty()) return "";
    return ramp_name(facts) + " changes every colour after Orvanta draws: it " + words + " " +
           ramp_reset(facts);
}

std::string night_light_line(const NightLight& night) {
    // The test is on `on`, not `running`: a light that is not running may still hold the screen
    // warm, and that case gets its own sentence below.
    if (night.desktop == NightLightDesktop::NotFound || !night.on) return "";
    // Each under the name its own settings give it.
    const char* what = "GNOME's Night Light";
    const char* where = "Settings, Displays, Night Light";
    if (night.desktop == NightLightDesktop::Kde)
        what = "KDE's Night Light", where = "System Settings, Night Light";
    if (night.desktop == NightLightDesktop::KdeNightColor)
        what = "KDE's Night Color", where = "System Settings, Display and Monitor, Night Color";
    const std::string kelvin = std::to_string(night.temperature) + " K";
    if (!night.running)
        return std::string(what) + " is not on, but holds the screen at " + kelvin +
               " (a preview, or its way back to 6500 K): it warms every colour after Orvanta "
               "draws, so no reading is the display's until it is back at 6500 K.";
    return std::string(what) + " is on at " + kelvin +
           ": it warms every colour after Orvanta draws, so no reading is the display's. Turn "
           "it off (" +
           where + ") while you read.";
}

std::string profile_line(const ColourFacts& facts) {
    const std::string property =
        output_named(facts) + "'s colour profile property (" + facts.profile_property + ") holds ";
    // The order matters: a property too large to read is told first, then one with junk in it, and
    // a name counts when neither byte count is set.
    if (facts.profile_unread_bytes > 0)
        return property + std::to_string(facts.profile_unread_bytes) +
               " bytes, more than any colour profile: Orvanta does not read it, and it changes "
               "nothing Orvanta draws.";
    if (facts.profile_junk_bytes > 0)
        return property + std::to_string(facts.profile_junk_bytes) +
               " bytes that are no colour profile: colour-managed programs cannot use it, and it "
               "changes nothing Orvanta draws.";
    // An empty name alone means that there is no profile; profile_unnamed tells apart a profile
    // that is there but carries no title.
    if (facts.profile_name.empty() && !facts.profile_unnamed) return "";
    const std::string name =
        facts.profile_unnamed
            ? "a colour profile without a name"
            : "the colour profile \"" + printable_profile_name(facts.profile_name) + "\"";
    return output_named(facts) + " has " + name +
           ". Orvanta draws without colour management: it reads the display itself, not the "
           "display as colour-managed programs correct it.";
}

std::string output_line(const OutputColours& output) {
    // An output not known to be HDR or wide gamut gives no line, so a compositor that tells
    // nothing is not reported as SDR either.
    if (!output.known || (!output.hdr && !output.wide_gamut)) return "";
    std::string what;
    if (output.hdr)
        what = "as HDR" + (output.transfer_name.empty() ? "" : " (" + output.transfer_name + ")");
    // Both parts may apply: PQ with BT.2020 gives "as HDR (PQ) and with BT.2020 primaries".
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

std::string ramp_name(const ColourFacts& facts) {
    return facts.output_name.empty() ? "The display's gamma ramp"
                                     : "The gamma ramp of " + facts.output_name;
}

// A gain dims the pattern's lined rows and its solid field alike, so where
// they match does not move; a power, a lifted black or a clipped top moves it.
std::string ramp_words(const RampEffect& effect) {
    // The words start with a verb because callers put the subject in front. An empty result means
    // that the ramp needs no mention, and callers test for that.
    const std::string which = channels_named(effect.channel);
    switch (effect.shape) {
    case RampShape::Identity:
    // Xvfb answers with a ramp of zeros that it never applies: a screen
    // under it would be black, and nobody would read a gamma there.
    case RampShape::Unset: return "";
    case RampShape::Flat:
        return "shows every value of " + which + " at one level: no reading is possible under it.";
    case RampShape::Scrambled:
        return "is not a curve at all: it does not keep the order of the levels of " + which +
               ". No reading means anything under it.";
    case RampShape::Inverted:
        // The verb follows the number of marked channels: "red falls", but "red and blue fall".
        return "is not a power curve: it inverts the colours (" + which +
               (std::count(effect.channel, effect.channel + 3, true) > 1 ? " fall" : " falls") +
               " from black to full). No reading means anything under it.";
    case RampShape::LiftedBlack: {
        // One figure stands for three channels, so the highest black is given.
        double most = 0.0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, effect.black[c]);
        return "lifts black to " + share(most) +
               " of full: it is not a power curve, and a reading includes it.";
    }
    case RampShape::ClippedTop:
        // clipped_from is the lowest position at which a channel reaches its top, so the figure
        // holds for the channel clipped soonest.
        return "shows every value above " + share(effect.clipped_from) +
               " as full: it is not a power curve, and a reading includes it.";
    case RampShape::Irregular:
        return "bends them by a curve that is no power of the value (up to " +
               share(effect.off_curve) + " from one). A reading includes it.";
    case RampShape::Power: break;
    }

    const double* p = effect.exponent;
    const double* t = effect.top;
    // Differences below 0.01 are left unsaid, for powers and gains alike. Neighbours are compared,
    // red with green and green with blue, and red's value then speaks for all three.
    const bool unit_power = std::fabs(p[0] - 1.0) < 0.01 && std::fabs(p[1] - 1.0) < 0.01 &&
                            std::fabs(p[2] - 1.0) < 0.01;
    const bool one_power = std::fabs(p[0] - p[1]) < 0.01 && std::fabs(p[1] - p[2]) < 0.01;
    const bool one_top = std::fabs(t[0] - t[1]) < 0.01 && std::fabs(t[1] - t[2]) < 0.01;
    const bool full = one_top && std::fabs(t[0] - 1.0) < 0.01;

    std::string what;
    // With powers of 1.2 and tops of 0.8 in all channels this builds "raises every colour to the
    // power 1.20 and dims them to 80 % (a gain)".
    if (!unit_power)
        what = one_power ? "raises every colour to the power " + fixed(p[0], 2)
                         : "raises red, green and blue to the powers " + fixed(p[0], 2) + ", " +
                               fixed(p[1], 2) + " and " + fixed(p[2], 2);
    if (!full) {
        if (!what.empty()) what += " and ";
        what += (one_top ? "dims " + std::string(unit_power ? "every colour" : "them") + " to " +
                               percent(t[0])
                         : "dims red, green and blue to " + percent(t[0]) + ", " + percent(t[1]) +
                               " and " + percent(t[2])) +
                " (a gain)";
    }
    // Powers multiply: a display of gamma 2.2 behind a ramp of power 1.1 reads as 2.42. A gain
    // scales lines and solid field by the same factor, so it drops out of the match.
    std::string reading;
    if (unit_power)
        reading = "A gain dims the pattern's lines and its solid field alike: a reading does not "
                  "include it.";
    else if (full)
        reading = "A reading includes it: it is the display's gamma times that power.";
    else
        reading = "A reading includes the power, not the gain: it is the display's gamma times "
                  "that power.";
    return what + ". " + reading;
}

// The range night_light_told accepts, both ends included. The upper end is also the temperature
// that warms nothing.
constexpr unsigned NeutralKelvin = 6500, WarmestKelvin = 1000;

bool night_light_warms(unsigned kelvin) {
    // 0 and 6500 both mean no warming. Other values count as warm here, also those above 6500, so
    // the range has to be checked first, as night_light_told does.
    return kelvin > 0 && kelvin != NeutralKelvin;
}

bool night_light_state_changed(const NightLight& before, const NightLight& now) {
    // The temperature is left out on purpose: a fade from 6500 K to 4000 K passes many values, and
    // comparing them would report every step.
    return before.desktop != now.desktop || before.running != now.running || before.on != now.on;
}

NightLight night_light_told(NightLightDesktop desktop, bool running, unsigned kelvin) {
    NightLight night;
    // A temperature outside the range, other than 0, makes the whole answer count as not told: the
    // default NightLight goes back, without desktop or state.
    if (kelvin != 0 && (kelvin < WarmestKelvin || kelvin > NeutralKelvin)) return night;
    night.desktop = desktop;
    night.running = running;
    night.temperature = kelvin;
    // `on` comes from the temperature, not from `running`: running at 6500 K is not on, while 4000
    // K without running is on, the preview case of night_light_line. The process that applies the
    // light is not filled in here, and night_light_here needs it.
    night.on = night_light_warms(kelvin);
    return night;
}

NightLight night_light_here(const NightLight& told, const WindowShownBy& shown) {
    // Without a known process behind the light nothing ties it to this window, so it is treated as
    // absent.
    if (told.desktop == NightLightDesktop::NotFound || told.applied_by <= 0) return NightLight{};
    const bool compositor =
        shown.compositor > 0 &&
        (shown.compositor == told.applied_by ||
         (told.applied_by_parent > 1 && shown.compositor == told.applied_by_parent));
    // The window manager has to be the very process, while the compositor may also be the parent
    // of the one that applies the light. A parent of 1 is not accepted above, since that is the
    // init process, which adopts orphans and would prove nothing.
    const bool manager = shown.x_window_manager > 0 && shown.x_window_manager == told.applied_by;
    return compositor || manager ? told : NightLight{};
}

bool mutter_shows(const WindowShownBy& shown, int mutter) {
    // Process numbers of 0 stand for unknown; without the first test an unknown mutter would match
    // an unknown compositor or window manager.
    return mutter > 0 && (shown.compositor == mutter || shown.x_window_manager == mutter);
}

bool xwayland_output_name(const std::string& name) {
    // Searching backwards from position 0 tests the start alone: "XWAYLAND0" matches, a name with
    // the word further in does not.
    return name.rfind("XWAYLAND", 0) == 0;
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (char32_t code : text) {
        auto c = static_cast<std::uint32_t>(code);
        // Surrogates and values above 0x10ffff have no UTF-8 form; they become U+FFFD, so the
        // output is well formed whatever the input holds.
        if ((c >= 0xd800 && c < 0xe000) || c > 0x10ffff) c = 0xfffd;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes c3 a9.
            out += char(0xc0 | (c >> 6)), out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes e2 82 ac.
            out += char(0xe0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 becomes f0 9f 98 80.
            out += char(0xf0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f)), out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string printable_profile_name(const std::string& name) {
    // The name comes from a file anyone can put on the screen: no terminal
    // control sequence gets through (ESC, or the 8-bit CSI in either form),
    // and a long one is cut, never inside a character.
    std::string shown;
    int characters = 0;
    for (std::size_t i = 0; i < name.size();) {
        // Tested while bytes remain, so a name of exactly 80 characters is shown whole and the
        // dots come with the 81st. A replaced byte counts as a character too.
        if (characters == 80) {
            shown += "...";
            break;
        }
        // Unsigned, because bytes from 0x80 up are negative where char is signed and would fail
        // the range tests. Leads c0 and c1 could start overlong forms alone, and f5 and up would
        // pass 0x10ffff, so they get length 0.
        const auto b = static_cast<unsigned char>(name[i]);
        // The length of a well-formed sequence at i and its code point; 0
        // where the bytes there are not UTF-8.
        std::size_t length = b < 0x80                ? 1
                             : b >= 0xc2 && b < 0xe0 ? 2
                             : b >= 0xe0 && b < 0xf0 ? 3
                             : b >= 0xf0 && b < 0xf5 ? 4
                                                     : 0;
        // Keeps the lead byte's share of the code point, and each following byte adds six bits.
        // For length 0 the value does not matter, as the byte is shown as '?' either way.
        std::uint32_t c = length == 1   ? b
                          : length == 2 ? b & 0x1f
                          : length == 3 ? b & 0x0f
                                        : b & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            // Past the end a 0 stands in, which is no continuation byte, so a sequence cut off by
            // the end of the name counts as malformed and nothing is read beyond it.
            const auto next = i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
            if ((next & 0xc0) != 0x80) {
                length = 0;
                break;
            }
            c = (c << 6) | (next & 0x3f);
        }
        // Refuses overlong forms: e0 80 9b would decode to 0x1b, which is ESC, but lies below
        // 0x800. Two-byte forms need no test, since their leads start at c2.
        const bool shortest =
            length < 3 || (length == 3 && c >= 0x800) || (length == 4 && c >= 0x10000);
        const bool valid = length > 0 && shortest && !(c >= 0xd800 && c < 0xe000) && c <= 0x10ffff;
        // Covers the C0 controls, newline among them, then DEL and the C1 range up to 0x9f, where
        // the 8-bit CSI is 0x9b.
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        if (!valid || control)
            shown += '?';
        else
            shown.append(name, i, length);
        // After a malformed byte the scan moves on by one, so a good character right behind it is
        // kept. A valid control character is stepped over whole: c2 9b gives one '?', not two.
        i += valid ? length : 1;
        ++characters;
    }
    return shown;
}

OutputColours output_colours(const ImageDescription& d) {
    OutputColours out;
    out.known = true;
    // A number not listed leaves the name empty, and hdr is taken from the name: adding a case
    // here also makes that transfer count as HDR.
    switch (d.transfer_named) {
    case 5: out.transfer_name = "extended linear"; break;
    case 10: out.transfer_name = "extended sRGB"; break;
    case 11: out.transfer_name = "PQ"; break;
    case 13: out.transfer_name = "HLG"; break;
    default: break;
    }
    out.hdr = !out.transfer_name.empty();

    // sRGB's (BT.709's) red, green, blue and white, x and y times a million.
    static const int srgb[8] = {640000, 330000, 300000, 600000, 150000, 60000, 312700, 329000};
    // Number 0 means that no set was named and the coordinates decide; 1 is sRGB; a higher number
    // counts as other primaries without a look at the coordinates.
    bool other = d.primaries_named > 1;
    // The tolerance of 10000 is 0.01 in x or y. A red at x 0.68 is 40000 away from sRGB's 640000
    // and marks the output; rounding in a monitor's own data does not.
    if (d.primaries_named == 0 && d.have_primaries)
        for (int i = 0; i < 6; ++i) // the white point is the colour of white, not the gamut
            other |= std::abs(d.primaries[i] - srgb[i]) > 10000;
    out.wide_gamut = other;
    static const char* const names[] = {"",       "sRGB",       "PAL-M",    "PAL",
                                        "NTSC",   "film",       "BT.2020",  "CIE XYZ",
                                        "DCI-P3", "Display P3", "Adobe RGB"};
    // A number beyond the table, or primaries told by coordinates alone, leaves the name empty,
    // and output_line then says "primaries other than sRGB's".
    if (other && d.primaries_named < sizeof names / sizeof names[0])
        out.primaries_name = names[d.primaries_named];
    return out;
}

RampEffect ramp_effect(const GammaRamp& ramp) {
    RampEffect effect;
    const std::size_t n = ramp.red.size();
    // Channels of unequal length or with fewer than two entries return the same untouched effect
    // as an identity ramp. The test also keeps x_at from dividing by zero.
    if (n < 2 || ramp.green.size() != n || ramp.blue.size() != n) return effect;
    constexpr double Step = 1.0 / 256.0; // what an 8-bit display can show
    auto x_at = [n](std::size_t i) { return double(i) / double(n - 1); };

    bool identity = true, zero = true;
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = channel(ramp, c)[i];
            // Compares each entry with a straight line from 0 to 1. A deviation of up to 1/256,
            // about 256 of 65535, cannot be seen on an 8-bit display and still counts as identity.
            if (std::fabs(v / 65535.0 - x_at(i)) > Step) identity = false;
            if (v != 0) zero = false;
        }
    if (identity) return effect;
    // Has to come before the shapes below, because a ramp of zeros would pass as flat and be
    // reported.
    if (zero) {
        effect.shape = RampShape::Unset;
        return effect;
    }

    // Each channel's ends and levels; the first shape that holds for any
    // channel names the ramp.
    bool flat = false, scrambled = false, falling = false, lifted = false, clipped = false;
    bool is_flat[3] = {}, is_scrambled[3] = {}, is_falling[3] = {}, is_lifted[3] = {},
         is_clipped[3] = {};
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& values = channel(ramp, c);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        effect.black[c] = values.front() / 65535.0;
        effect.top[c] = values.back() / 65535.0;
        // Rising or falling at every step, but for rounding.
        bool rises = true, falls = true;
        for (std::size_t i = 1; i < n; ++i) {
            const double step = (values[i] - values[i - 1]) / 65535.0;
            // A quarter step is about 64 of 65535: a dip smaller than that between neighbours is
            // taken as rounding and does not break the rise, nor does such a bump break a fall.
            rises = rises && step > -Step / 4.0;
            falls = falls && step < Step / 4.0;
        }
        // Flat is settled first, since the next two shapes are ruled out for a flat channel: its
        // small steps say nothing about order.
        is_flat[c] = (*high - *low) / 65535.0 <= Step;
        is_scrambled[c] = !is_flat[c] && !rises && !falls;
        is_falling[c] = !is_flat[c] && falls && !rises;
        is_lifted[c] = effect.black[c] > Step;
        // A curve at its very top before the last steps shows the values
        // above alike: a power curve, however steep, rises to the end.
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (values[i] + 2 >= values.back()) {
                // Looks at the first entry within 2 of the last value. With 256 entries, reaching
                // the top at entry 204 gives clipped_from 204/255, or 0.8; reaching it at entry
                // 254 is just the normal end of a curve.
                if (i + 2 < n) {
                    is_clipped[c] = true;
                    effect.clipped_from = std::min(effect.clipped_from, x_at(i));
                }
                // Later entries near the top would give a higher position than where the clipping
                // starts.
                break;
            }
        flat |= is_flat[c], scrambled |= is_scrambled[c], falling |= is_falling[c];
        lifted |= is_lifted[c], clipped |= is_clipped[c];
    }
    // The order settles overlaps: a falling channel starts high, so it also counts as lifted, and
    // as its first entry already reaches its last value it can count as clipped. The shape below
    // is chosen in the same order; both chains have to stay in step, or the marked channels would
    // belong to another shape.
    const bool* marked = flat        ? is_flat
                         : scrambled ? is_scrambled
                         : falling   ? is_falling
                         : lifted    ? is_lifted
                         : clipped   ? is_clipped
                                     : nullptr;
    effect.shape = flat        ? RampShape::Flat
                   : scrambled ? RampShape::Scrambled
                   : falling   ? RampShape::Inverted
                   : lifted    ? RampShape::LiftedBlack
                   : clipped   ? RampShape::ClippedTop
                               : RampShape::Power;
    if (marked) {
        // Returns before the fit, so exponent and off_curve are not worked out for these shapes;
        // black and top are already set for all channels.
        std::copy(marked, marked + 3, effect.channel);
        return effect;
    }

    // Rising from black to its top: top × x^p, p fitted by least squares on
    // log(y / top) = p log(x) away from the ends, where a curve is flattened
    // by rounding to 16 bits.
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& values = channel(ramp, c);
        const double top = effect.top[c];
        double sxy = 0.0, sxx = 0.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double x = x_at(i), y = values[i] / 65535.0;
            // Rounding weighs heavily near black, and zero has no logarithm. Leaving out the first
            // entry in the loop keeps log(0) away; the last would add nothing, as log(1) is 0.
            if (x < 0.05 || y <= 0.0) continue;
            sxy += std::log(x) * std::log(y / top);
            sxx += std::log(x) * std::log(x);
        }
        // For a curve through x 0.5 and y 0.25 with top 1 both logarithms stand in the ratio 2, so
        // p is 2. With no usable entries, as in a ramp of two, p stays 1.
        const double p = sxx > 0.0 ? sxy / sxx : 1.0;
        effect.exponent[c] = p;
        // A fit at or below zero (a ramp that dips near its top) would put
        // black at full or beyond: such a curve is as far off as can be.
        for (std::size_t i = 0; i < n; ++i) {
            // Checks every entry, also the ends the fit left out, so a bend near black still shows
            // up as distance from the fitted curve.
            const double off = std::fabs(top * std::pow(x_at(i), p) - values[i] / 65535.0);
            // Takes the worst entry of all three channels. An infinite or undefined distance is
            // entered as 1.0, which std::max could not be trusted to handle for a NaN.
            effect.off_curve = std::max(effect.off_curve, std::isfinite(off) ? off : 1.0);
        }
    }
    effect.off_curve = std::min(effect.off_curve, 1.0);
    // Up to 1 % of full the power describes the curve well enough to be told as one; beyond that
    // ramp_words gives the distance and no exponent.
    if (effect.off_curve > 0.01) effect.shape = RampShape::Irregular;
    return effect;
}

ColourLines colour_lines(const ColourFacts& facts) {
    ColourLines lines;
    const std::string gnomes = gnome_ramp_line(facts);
    // Where the ramp holds GNOME's curve its own line takes the place of the general one, whose
    // xrandr advice would not last. The positions 0 to 4 used here are the ones colour_gone_line
    // switches on.
    lines.concern[0] = gnomes.empty() ? ramp_line(facts) : gnomes;
    lines.concern[1] = night_light_line(facts.night_light);
    lines.concern[2] = profile_line(facts);
    lines.concern[3] = output_line(facts.output);
    lines.concern[4] = applied_profile_line(facts);
    return lines;
}

std::string colour_gone_line(int concern, const ColourFacts& facts,
                             const std::string& before_screen) {
    // A ramp of zeros is none the server applies (Xvfb's): it is not said
    // to have gone, nor to have come.
    if (concern == 0 && facts.ramp_known && ramp_effect(facts.ramp).shape == RampShape::Unset)
        return "";
    // Needs both names: with either unknown, a move cannot be told from a change on the same
    // screen, and the wording for the same screen is used.
    const bool moved =
        !before_screen.empty() && !facts.output_name.empty() && before_screen != facts.output_name;
    switch (concern) {
    case 0:
        if (moved)
            return "The window is now on " + facts.output_name +
                   ", whose gamma ramp changes nothing: readings there are the display's own.";
        // Same screen, or not known to be another: the ramp itself was changed back.
        return ramp_name(facts) + " no longer changes the colours: readings are the display's own.";
    case 1:
        // A service that stopped answering is not a night light that is off.
        if (facts.night_light.desktop == NightLightDesktop::NotFound)
            return "The night light's service no longer answers: Orvanta cannot tell whether it "
                   "still changes the colours.";
        return "The night light is off now: it no longer changes the colours.";
    case 2:
        if (moved)
            return "The window is now on " + facts.output_name + ", which has no colour profile.";
        return output_named(facts) + " has no colour profile any more.";
    case 3: return "The compositor now drives this output as SDR sRGB: the reading applies.";
    default:
        // Said with the ramp that holds its curve: not gone.
        if (facts.applied.set) return "";
        if (moved)
            return "The window is now on " + facts.output_name +
                   ", to which the desktop applies no colour profile.";
        return "The desktop applies no colour profile to this output any more.";
    }
}

std::vector<std::string> colour_changes(const ColourLines& before, const ColourLines& now,
                                        const ColourFacts& facts,
                                        const std::string& before_screen) {
    std::vector<std::string> said;
    for (int c = 0; c < ColourConcernCount; ++c) {
        // Compares the finished text, so a new temperature or profile name counts as a change. On
        // the first call with empty lines before, concerns without a line are equal and stay
        // silent.
        if (now.concern[c] == before.concern[c]) continue;
        const std::string line =
            now.concern[c].empty() ? colour_gone_line(c, facts, before_screen) : now.concern[c];
        // colour_gone_line may have nothing to say, for instance for a ramp of zeros; no blank
        // line is passed on then.
        if (!line.empty()) said.push_back(line);
    }
    return said;
}

void take_profile(ColourFacts& facts, const ScreenProfile& profile) {
    // A profile read for another screen is ignored, leaving the facts as they were.
    if (profile.property != facts.profile_property) return;
    // All four fields are overwritten together, so a ScreenProfile holding nothing but the
    // property's name clears an old profile, which then is told as gone.
    facts.profile_name = profile.name;
    facts.profile_unnamed = profile.unnamed;
    facts.profile_junk_bytes = profile.junk_bytes;
    facts.profile_unread_bytes = profile.unread_bytes;
}

std::string profile_property_of(int screen_number) {
    // The first screen's property has no number: 0 gives "_ICC_PROFILE", 2 gives "_ICC_PROFILE_2".
    // Negative numbers are treated as 0.
    return screen_number <= 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen_number);
}
