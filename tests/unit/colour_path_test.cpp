// What the program says of what the desktop does to the colours, from facts
// alone: ramps as xrandr and calibration loaders make them, night lights,
// profiles and outputs, and what is said as they come and go.
#include "colour_facts.h"
#include "colour_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A ramp as xrandr makes it: full × (i / (n - 1))^(1 / gamma), per channel.
GammaRamp xrandr_ramp(double r, double g, double b, double brightness = 1.0, int n = 256) {
    // Each channel is computed on its own, so a test can bend one and leave the others straight. A
    // gamma above 1 gives an exponent below 1 and brightens the middle: gamma 2.2 is the power
    // 0.4545, gamma 0.8 the power 1.25. n must be at least 2, or the position divides by zero.
    GammaRamp ramp;
    const double gammas[3] = {r, g, b};
    std::vector<std::uint16_t>* channels[3] = {&ramp.red, &ramp.green, &ramp.blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the last entry at exactly 1 whatever the size, so ramps of
            // 256 and 1024 entries follow the same curve. Brightness multiplies after the power
            // and is therefore a plain gain: it moves the top and leaves the exponent alone.
            const double v = std::pow(double(i) / (n - 1), 1.0 / gammas[c]) * brightness;
            // The limit comes before the cast because a value above 65535 does not fit the 16
            // bits. The cast drops the fraction: brightness 0.7 ends at 45874, not 45875, which
            // the tolerances of the tests must absorb.
            channels[c]->push_back(std::uint16_t(std::min(v, 1.0) * 65535.0));
        }
    return ramp;
}

// Xorg's own identity at start: i × 256, never quite full.
GammaRamp xorg_identity() {
    // The last entry is 255 × 256 = 65280, which is 0.9961 of full. That is just inside the 256th
    // that still counts as the identity, so this ramp sits close to the edge of that rule.
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        ramp.red.push_back(std::uint16_t(i * 256));
        ramp.green.push_back(std::uint16_t(i * 256));
        ramp.blue.push_back(std::uint16_t(i * 256));
    }
    return ramp;
}

// A calibration-like S curve: no power of the value.
GammaRamp s_curve() {
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // Two parabolas meet at x = 0.5, where both give 0.5. Black stays at 0 and the top at 1,
        // so the ends look like an ordinary ramp and what gives the curve away is the shape
        // between them.
        const double y = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
        const auto v = std::uint16_t(y * 65535.0);
        ramp.red.push_back(v);
        ramp.green.push_back(v);
        ramp.blue.push_back(v);
    }
    return ramp;
}

// Uninitialised memory, as Xwayland hands out.
GammaRamp garbage() {
    GammaRamp ramp;
    // The fixed seed makes the same noise on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition, which the generator relies on.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Three different shifts of one seed give each channel its own values. No channel is
        // likely to keep its entries in rising order, which is what the tests need from this ramp.
        ramp.red.push_back(std::uint16_t(seed >> 8));
        ramp.green.push_back(std::uint16_t(seed >> 4));
        ramp.blue.push_back(std::uint16_t(seed));
    }
    return ramp;
}

// A ramp made of one function of x in 0..1, the same for every channel.
GammaRamp ramp_of(double (*f)(double), int n = 256) {
    GammaRamp ramp;
    for (int i = 0; i < n; ++i) {
        // The clamp is what makes the clipped shapes: 1.5 × x reaches 1 at x = 2/3, and every
        // entry after that is 65535. Here values are rounded to the nearest step, while
        // xrandr_ramp cuts the fraction off.
        const double y = std::clamp(f(double(i) / (n - 1)), 0.0, 1.0);
        const auto v = std::uint16_t(std::lround(y * 65535.0));
        ramp.red.push_back(v);
        ramp.green.push_back(v);
        ramp.blue.push_back(v);
    }
    return ramp;
}

// Each shape is fed in with the exponent and top that should be recovered from it. Several cases
// come in pairs on either side of a limit, such as brightness 0.997 and 0.994, so moving a
// tolerance in the code shows up here.
TEST(RampEffect, TellsEachShapeOfRamp) {
    using S = RampShape;
    // With brightness 0 every entry is 0. This must be told as a ramp that was not set, not as one
    // that blacks out the screen.
    GammaRamp zeros = xrandr_ramp(1, 1, 1, 0.0);
    GammaRamp red_inverted = xrandr_ramp(1, 1, 1);
    // Red now falls from full to 0 while green and blue still rise, so its expected top is 0
    // beside 1 and 1. One falling channel is enough to make the whole ramp inverted.
    std::reverse(red_inverted.red.begin(), red_inverted.red.end());
    GammaRamp blue_flat = xrandr_ramp(1, 1, 1);
    // A single level of 40000 is 40000 / 65535 = 0.6104 of full, the top expected for blue. As
    // with the inversion, one flat channel decides the shape of the whole ramp.
    std::fill(blue_flat.blue.begin(), blue_flat.blue.end(), std::uint16_t(40000));
    struct {
        const char* what;
        GammaRamp ramp;
        RampShape shape;
        // Both arrays are in the order red, green, blue. Where a case leaves the exponents as {}
        // they become zeros, which is harmless because exponents are compared for the Power shape
        // alone.
        double exponent[3], top[3];
    } const cases[] = {
        {"true identity", xrandr_ramp(1, 1, 1), S::Identity, {1, 1, 1}, {1, 1, 1}},
        {"Xorg's identity", xorg_identity(), S::Identity, {1, 1, 1}, {1, 1, 1}},
        {"Xvfb's zeros", zeros, S::Unset, {1, 1, 1}, {0, 0, 0}},
        {"gamma 1:0.8:0.6", xrandr_ramp(1, 0.8, 0.6), S::Power, {1, 1.25, 1.6667}, {1, 1, 1}},
        {"gamma 2.2", xrandr_ramp(2.2, 2.2, 2.2), S::Power, {0.4545, 0.4545, 0.4545}, {1, 1, 1}},
        {"a gain: brightness 0.7", xrandr_ramp(1, 1, 1, 0.7), S::Power, {1, 1, 1}, {0.7, 0.7, 0.7}},
        {"both", xrandr_ramp(1, 0.8, 0.6, 0.7), S::Power, {1, 1.25, 1.6667}, {0.7, 0.7, 0.7}},
        {"1024 entries",
         xrandr_ramp(0.8, 0.8, 0.8, 1, 1024),
         S::Power,
         {1.25, 1.25, 1.25},
         {1, 1, 1}},
        {"a tiny gamma", xrandr_ramp(1.005, 1.005, 1.005), S::Identity, {1, 1, 1}, {1, 1, 1}},
        // Identity holds within a 256th of every value, and not beyond.
        {"brightness 0.997: within a 256th",
         xrandr_ramp(1, 1, 1, 0.997),
         S::Identity,
         {1, 1, 1},
         {1, 1, 1}},
        {"brightness 0.994: beyond a 256th",
         xrandr_ramp(1, 1, 1, 0.994),
         S::Power,
         {1, 1, 1},
         {0.994, 0.994, 0.994}},
        {"a mild ramp: brightness 0.98, gamma 1.05",
         xrandr_ramp(1.05, 1.05, 1.05, 0.98),
         S::Power,
         {0.9524, 0.9524, 0.9524},
         {0.98, 0.98, 0.98}},
        {"one channel a 128th off", xrandr_ramp(1, 1, 1.02), S::Power, {1, 1, 0.9804}, {1, 1, 1}},
        {"an S curve", s_curve(), S::Irregular, {}, {1, 1, 1}},
        {"inverted: 1 - x", ramp_of([](double x) { return 1 - x; }), S::Inverted, {}, {0, 0, 0}},
        {"falling: 1 - 0.9 x",
         ramp_of([](double x) { return 1 - 0.9 * x; }),
         S::Inverted,
         {},
         {0.1, 0.1, 0.1}},
        {"red alone inverted", red_inverted, S::Inverted, {}, {0, 1, 1}},
        {"at full everywhere", ramp_of([](double) { return 1.0; }), S::Flat, {}, {1, 1, 1}},
        {"blue at one level", blue_flat, S::Flat, {}, {1, 1, 0.6104}},
        {"black lifted by half a per cent",
         ramp_of([](double x) { return 0.005 + 0.995 * x; }),
         S::LiftedBlack,
         {},
         {1, 1, 1}},
        {"black lifted within a 256th",
         ramp_of([](double x) { return 0.003 + 0.997 * x; }),
         S::Identity,
         {1, 1, 1},
         {1, 1, 1}},
        {"a clipped top: brightness 1.5",
         ramp_of([](double x) { return 1.5 * x; }),
         S::ClippedTop,
         {},
         {1, 1, 1}},
        {"a top clipped two steps before the end",
         ramp_of([](double x) { return 1.01 * x; }),
         S::ClippedTop,
         {},
         {1, 1, 1}},
        {"a steep power rises to the very end",
         xrandr_ramp(5, 5, 5),
         S::Power,
         {0.2, 0.2, 0.2},
         {1, 1, 1}},
        {"random", garbage(), S::Scrambled, {}, {}},
        {"empty", GammaRamp{}, S::Identity, {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RampEffect effect = ramp_effect(c.ramp);
        EXPECT_EQ(static_cast<int>(effect.shape), static_cast<int>(c.shape));
        // The distance from the fitted curve must be a finite share of full for every case,
        // including the empty ramp, the zeros and the noise. The value is printed on failure
        // because the shape alone would not explain it.
        EXPECT_TRUE(std::isfinite(effect.off_curve) && effect.off_curve <= 1.0) << effect.off_curve;
        for (int ch = 0; ch < 3; ++ch) {
            // An exponent means something only where a power was fitted. The tolerance of 0.005
            // covers both the 16-bit steps of the ramp and the four decimals in the table, such as
            // 1.6667 for 1 / 0.6.
            if (c.shape == S::Power) {
                EXPECT_NEAR(effect.exponent[ch], c.exponent[ch], 0.005) << ch;
            }
            // For the identity the test does not fix the top, since a ramp that counts as one may
            // end a little short of full, as 0.997 does. The noise is left out by its name because
            // its last entries are arbitrary.
            if (c.shape != S::Identity && c.shape != S::Unset && std::string(c.what) != "random") {
                EXPECT_NEAR(effect.top[ch], c.top[ch], 0.002) << ch;
            }
        }
    }
    // Gamma 0.5 would be the power 2 if it were read, so getting Identity shows that a ramp whose
    // channels differ in length is not judged at all. Blue has 255 entries here against 256.
    GammaRamp uneven = xrandr_ramp(0.5, 0.5, 0.5);
    uneven.blue.pop_back();
    EXPECT_EQ(ramp_effect(uneven).shape, RampShape::Identity) << "channels of different lengths";
}

ColourFacts x11_ramp(const GammaRamp& ramp) {
    // These facts describe an X11 output whose ramp xrandr can reset. The name given here must
    // stay the same as the one written out in XrandrReset, or every expected line built from that
    // text fails.
    ColourFacts facts;
    facts.ramp_known = true;
    facts.ramp = ramp;
    facts.output_name = "DUMMY0";
    facts.ramp_reset_by_xrandr = true;
    return facts;
}

// The text begins with a space because it is appended straight after the full stop of the sentence
// before it.
const std::string XrandrReset =
    " For the display's own, reset it: xrandr --output DUMMY0 --gamma 1:1:1 --brightness 1";

// Every case sets up one influence on the colours and expects exactly one line, at the place of
// that influence, with all other places empty. The texts are compared whole, so changing the
// wording in the program means changing it here too.
TEST(ColourLines, OneLinePerThingThatChangesTheColours) {
    // There is no output name and no xrandr reset in these facts. The line must then speak of the
    // display's ramp in general and send the user to where the ramp was set, instead of offering a
    // command that does not apply.
    ColourFacts windows_ramp;
    windows_ramp.ramp_known = true;
    windows_ramp.ramp = xrandr_ramp(2, 2, 2);
    ColourFacts xwayland;
    xwayland.ramp = garbage(); // known to be nothing: not read as a ramp
    ColourFacts kde, kde5, kde_day, gnome, kde_preview, gnome_gone, profile, unnamed, hdr, wide,
        srgb;
    // The flags and the temperature vary separately. The day case has the first flag true but
    // stands at 6500 K, so nothing is said; the preview has it false but stands at 4200 K, so the
    // line says that the light is not on yet still holds the screen.
    kde.night_light = {NightLightDesktop::Kde, true, true, 3500};
    kde5.night_light = {NightLightDesktop::KdeNightColor, true, true, 4500};
    kde_day.night_light = {NightLightDesktop::Kde, true, false, 6500};
    gnome.night_light = {NightLightDesktop::Gnome, true, true, 4000};
    kde_preview.night_light = {NightLightDesktop::Kde, false, true, 4200};
    gnome_gone.night_light = {NightLightDesktop::NotFound, false, false, 0};
    profile.profile_name = "sRGB IEC61966-2.1";
    unnamed.profile_unnamed = true;
    // The three flags come first: known, HDR, wide gamut. The two names after them only fill in
    // the wording. The sRGB output has both names and neither of the last two flags, and so gets
    // no line.
    hdr.output = {true, true, false, "PQ", ""};
    wide.output = {true, false, true, "", "BT.2020"};
    srgb.output = {true, false, false, "gamma 2.2", "sRGB"};

    // The line of a ramp that raises each channel to a power of its own.
    auto powers = [](const std::string& which) {
        // The caller passes the powers as they are shown, rounded to two decimals in the order
        // red, green, blue: gammas 1, 0.8 and 0.6 give 1, 1.25 and 1.6667, shown as "1.00, 1.25
        // and 1.67".
        return "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises red, "
               "green and blue to the powers " +
               which + ". A reading includes it: it is the display's gamma times that power." +
               XrandrReset;
    };
    // The limits can be followed in the numbers. Gammas 1.25 and 1.255 give 0.800 and 0.797,
    // within a hundredth, so one power is named; 1.25 and 1.22 give 0.80 and 0.82, so each channel
    // is. A clip at 1.5 × x reaches full at 0.667, said as 67 %.
    struct {
        const char* what;
        ColourFacts facts;
        // The index is the place in ColourLines: 0 for the ramp, 1 for the night light, 2 for the
        // screen's profile, 3 for the output's HDR or primaries. The profile that the desktop
        // applies has place 4 and its own tests further down.
        int concern; // -1: every line empty
        std::string line;
    } const cases[] = {
        {"clean", ColourFacts{}, -1, ""},
        {"Xorg's identity", x11_ramp(xorg_identity()), -1, ""},
        {"Xwayland's ramp", xwayland, -1, ""},
        {"Xvfb's zeros", x11_ramp(xrandr_ramp(1, 1, 1, 0.0)), -1, ""},
        {"KDE at day", kde_day, -1, ""},
        {"an sRGB output", srgb, -1, ""},
        {"gamma per channel", x11_ramp(xrandr_ramp(1, 0.8, 0.6)), 0, powers("1.00, 1.25 and 1.67")},
        // Each channel's power counts alone.
        {"blue's power alone", x11_ramp(xrandr_ramp(1, 1, 0.8)), 0, powers("1.00, 1.00 and 1.25")},
        {"red's power alone", x11_ramp(xrandr_ramp(0.8, 1, 1)), 0, powers("1.25, 1.00 and 1.00")},
        // A power is 1 within a hundredth, and powers are one within a
        // hundredth of each other; just beyond, each is named.
        {"red's mild power alone", x11_ramp(xrandr_ramp(1.05, 1, 1)), 0,
         powers("0.95, 1.00 and 1.00")},
        {"a power within a hundredth of 1, dimmed", x11_ramp(xrandr_ramp(1.005, 1.005, 1.005, 0.7)),
         0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it dims every colour "
         "to 70 % (a gain). A gain dims the pattern's lines and its solid field alike: a reading "
         "does not include it." +
             XrandrReset},
        {"powers within a hundredth of each other", x11_ramp(xrandr_ramp(1.25, 1.255, 1.25)), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises every "
         "colour to the power 0.80. A reading includes it: it is the display's gamma times that "
         "power." +
             XrandrReset},
        {"powers two hundredths apart", x11_ramp(xrandr_ramp(1.25, 1.22, 1.25)), 0,
         powers("0.80, 0.82 and 0.80")},
        {"brightness", x11_ramp(xrandr_ramp(1, 1, 1, 0.7)), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it dims every colour "
         "to 70 % (a gain). A gain dims the pattern's lines and its solid field alike: a reading "
         "does not include it." +
             XrandrReset},
        {"both", x11_ramp(xrandr_ramp(0.8, 0.8, 0.8, 0.5)), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises every "
         "colour to the power 1.25 and dims them to 50 % (a gain). A reading includes the power, "
         "not the gain: it is the display's gamma times that power." +
             XrandrReset},
        {"inverted", x11_ramp(ramp_of([](double x) { return 1 - x; })), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it is not a power "
         "curve: it inverts the colours (red, green and blue fall from black to full). No "
         "reading means anything under it." +
             XrandrReset},
        {"at full everywhere", x11_ramp(ramp_of([](double) { return 1.0; })), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it shows every value "
         "of red, green and blue at one level: no reading is possible under it." +
             XrandrReset},
        {"random", x11_ramp(garbage()), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it is not a curve at "
         "all: it does not keep the order of the levels of red, green and blue. No reading means "
         "anything under it." +
             XrandrReset},
        {"black lifted by half a per cent",
         x11_ramp(ramp_of([](double x) { return 0.005 + 0.995 * x; })), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it lifts black to "
         "0.5 % of full: it is not a power curve, and a reading includes it." +
             XrandrReset},
        {"a clipped top", x11_ramp(ramp_of([](double x) { return 1.5 * x; })), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it shows every value "
         "above 67 % as full: it is not a power curve, and a reading includes it." +
             XrandrReset},
        {"an S curve", x11_ramp(s_curve()), 0,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it bends them by a "
         "curve that is no power of the value (up to 24 % from one). A reading includes it." +
             XrandrReset},
        {"a Windows ramp", windows_ramp, 0,
         "The display's gamma ramp changes every colour after Orvanta draws: it raises every "
         "colour to the power 0.50. A reading includes it: it is the display's gamma times that "
         "power. For the display's own, reset it where it was set (a calibration loader, the "
         "graphics driver's colour settings)."},
        {"KDE's Night Light", kde, 1,
         "KDE's Night Light is on at 3500 K: it warms every colour after Orvanta draws, so no "
         "reading is the display's. Turn it off (System Settings, Night Light) while you read."},
        {"Plasma 5's Night Color", kde5, 1,
         "KDE's Night Color is on at 4500 K: it warms every colour after Orvanta draws, so no "
         "reading is the display's. Turn it off (System Settings, Display and Monitor, Night "
         "Color) while you read."},
        {"GNOME's Night Light", gnome, 1,
         "GNOME's Night Light is on at 4000 K: it warms every colour after Orvanta draws, so no "
         "reading is the display's. Turn it off (Settings, Displays, Night Light) while you read."},
        {"KDE's preview, or its way back", kde_preview, 1,
         "KDE's Night Light is not on, but holds the screen at 4200 K (a preview, or its way back "
         "to 6500 K): it warms every colour after Orvanta draws, so no reading is the display's "
         "until it is back at 6500 K."},
        {"a night light's service gone", gnome_gone, -1, ""},
        {"a profile", profile, 2,
         "The screen has the colour profile \"sRGB IEC61966-2.1\". Orvanta draws without colour "
         "management: it reads the display itself, not the display as colour-managed programs "
         "correct it."},
        {"a profile without a name", unnamed, 2,
         "The screen has a colour profile without a name. Orvanta draws without colour "
         "management: it reads the display itself, not the display as colour-managed programs "
         "correct it."},
        {"HDR", hdr, 3,
         "The compositor drives this output as HDR (PQ): the pattern is made for an SDR sRGB "
         "display, so its reading does not apply here. Judge on an SDR output."},
        {"wide gamut", wide, 3,
         "The compositor drives this output with BT.2020 primaries: the pattern is made for an SDR "
         "sRGB display, so its reading does not apply here. Judge on an SDR output."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ColourLines lines = colour_lines(c.facts);
        // Every place is checked, not just the expected one, so a text put in the wrong place or
        // said twice fails. With -1 no index matches and all places must be empty.
        for (int i = 0; i < ColourConcernCount; ++i)
            EXPECT_EQ(lines.concern[i], i == c.concern ? c.line : "") << "concern " << i;
    }
}

// What is said depends on the step before, so the steps form one history and cannot be reordered
// or run alone. The comparison is between lines: a ramp that stays as it was yields the same text
// and is not repeated.
TEST(ColourChanges, EachChangeSaidOnceAndEachReturnOnce) {
    const ColourFacts clean = x11_ramp(xorg_identity());
    const ColourFacts dim = x11_ramp(xrandr_ramp(1, 1, 1, 0.7));
    const ColourFacts dimmer = x11_ramp(xrandr_ramp(1, 1, 1, 0.5));
    ColourFacts at_night = clean;
    at_night.night_light = {NightLightDesktop::Gnome, true, true, 4000};
    // The ramp is the one in dim and in dim_at_night, so that going from night to day changes
    // nothing but the night light. A second message about the ramp would then be a fault in the
    // comparison.
    ColourFacts dim_by_day = dim; // the night light answers, at 6500 K
    dim_by_day.night_light = {NightLightDesktop::Kde, false, false, 6500};
    ColourFacts dim_at_night = dim;
    dim_at_night.night_light = {NightLightDesktop::Kde, true, true, 3500};
    // This is the wording for a ramp that stops mattering while the window stays on the same
    // screen. A window that moves to another screen gets different words, tested further down.
    const std::string gone =
        "The gamma ramp of DUMMY0 no longer changes the colours: readings are the display's own.";
    const std::string night_gone = "The night light is off now: it no longer changes the colours.";

    // Each step: the facts now, and what is said since the step before.
    struct Step {
        // The expected messages are a list because one step can bring several. Their order is that
        // of the concerns: the ramp's line comes before the night light's.
        const char* what;
        const ColourFacts* facts;
        std::vector<std::string> said;
    };
    // An empty night-light line has two meanings, and the facts tell them apart. In dim_by_day a
    // service still answers with 6500 K, so the light is said to be off; in the last step there is
    // none, so the program says it cannot tell.
    const Step steps[] = {
        {"a clean start", &clean, {}},
        {"still clean", &clean, {}},
        {"a ramp comes", &dim, {colour_lines(dim).concern[0]}},
        {"the same ramp", &dim, {}},
        {"another ramp", &dimmer, {colour_lines(dimmer).concern[0]}},
        {"back to identity", &clean, {gone}},
        {"still identity", &clean, {}},
        {"a ramp and a night light",
         &dim_at_night,
         {colour_lines(dim).concern[0], colour_lines(dim_at_night).concern[1]}},
        {"the night light goes", &dim_by_day, {night_gone}},
        {"the ramp goes", &clean, {gone}},
        {"a night light again", &at_night, {colour_lines(at_night).concern[1]}},
        {"its service gone",
         &clean,
         {"The night light's service no longer answers: Orvanta cannot tell whether it still "
          "changes the colours."}},
    };
    // The first comparison is against empty lines. A clean start is therefore silent, while
    // something already at work when the program starts would be said as new.
    ColourLines before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const ColourLines now = colour_lines(*step.facts);
        EXPECT_EQ(colour_changes(before, now, *step.facts), step.said);
        // The present lines become the past only after the comparison. Doing this earlier would
        // compare each step with itself and never find a change.
        before = now;
    }
}

// Image descriptions as compositors give them: what is HDR, what has other
// primaries, and what is the plain SDR sRGB the pattern is made for.
TEST(OutputColours, HdrAndOtherPrimariesToldFromSdrSrgb) {
    // The values are CIE x and y in millionths, for red, green, blue and then white: 640000 is
    // 0.64. Both sets end in the same D65 white, so what separates them is the colour primaries
    // alone.
    const int srgb[8] = {640000, 330000, 300000, 600000, 150000, 60000, 312700, 329000};
    const int bt2020[8] = {708000, 292000, 170000, 797000, 131000, 46000, 312700, 329000};
    auto with = [](unsigned tf, unsigned named, const int* primaries, unsigned max,
                   unsigned reference) {
        // A code of 0 for the transfer or the primaries stands for no name given. That lets a case
        // describe an output by numbers only, by name only, or by both.
        ImageDescription d;
        d.transfer_named = tf;
        d.primaries_named = named;
        // With a null pointer the description carries no numbers at all, as in the Display P3
        // case, which must be recognised by its name alone. Any other pointer must lead to eight
        // values, since eight are copied.
        if (primaries) {
            d.have_primaries = true;
            std::copy(primaries, primaries + 8, d.primaries);
        }
        // A reference of 0 means that the description has no luminances, so the maximum beside it
        // should not be read. The power-curve case uses this.
        d.have_luminances = reference > 0;
        d.max_luminance = max, d.reference_luminance = reference;
        return d;
    };
    // HDR follows from the transfer curve, not from room above white. Gamma 2.2 with white at 200
    // under a peak of 600 stays SDR, while PQ is HDR even with white at its peak of 203. The
    // primaries are judged separately, so one output can be both.
    struct {
        const char* what;
        ImageDescription description;
        bool hdr, wide;
        const char *transfer, *primaries;
    } const cases[] = {
        {"KWin nested: gamma 2.2, 80 cd/m²", with(2, 1, srgb, 80, 80), false, false, "", ""},
        {"mutter nested: the sRGB curve", with(9, 1, srgb, 80, 80), false, false, "", ""},
        {"sRGB primaries given only as numbers", with(2, 0, srgb, 80, 80), false, false, "", ""},
        {"a power curve", with(0, 1, srgb, 0, 0), false, false, "", ""},
        {"PQ on BT.2020", with(11, 6, bt2020, 1000, 203), true, true, "PQ", "BT.2020"},
        {"HLG", with(13, 1, srgb, 1000, 203), true, false, "HLG", ""},
        {"extended linear", with(5, 1, srgb, 80, 80), true, false, "extended linear", ""},
        // KWin's software brightness: white below the peak, an SDR curve.
        {"gamma 2.2 with white below the peak", with(2, 1, srgb, 600, 200), false, false, "", ""},
        {"KWin at 50 % on a 200 cd/m² output", with(2, 1, srgb, 200, 103), false, false, "", ""},
        {"the sRGB curve with white below the peak", with(9, 1, srgb, 400, 80), false, false, "",
         ""},
        {"PQ with white at the peak", with(11, 1, srgb, 203, 203), true, false, "PQ", ""},
        {"Display P3", with(9, 9, nullptr, 80, 80), false, true, "", "Display P3"},
        {"BT.2020 given only as numbers", with(2, 0, bt2020, 80, 80), false, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputColours out = output_colours(c.description);
        EXPECT_TRUE(out.known);
        EXPECT_EQ(out.hdr, c.hdr);
        EXPECT_EQ(out.wide_gamut, c.wide);
        // The names are checked just where they are put into a line. An empty name in an SDR case
        // of the table therefore means "not compared", not "must be empty".
        if (c.hdr) {
            EXPECT_EQ(out.transfer_name, c.transfer);
        }
        if (c.wide) {
            EXPECT_EQ(out.primaries_name, c.primaries);
        }
        ColourFacts facts;
        facts.output = out;
        // The description is followed through to the text: the output's line must exist exactly
        // when one of the two flags is set. A flag without a line, or a line without a flag, fails
        // here.
        EXPECT_EQ(colour_lines(facts).concern[3].empty(), !c.hdr && !c.wide);
    }
    // The lines, with and without names for what the compositor does.
    struct {
        ImageDescription description;
        std::string line;
    } const lines[] = {
        {with(2, 0, bt2020, 80, 80),
         "The compositor drives this output with primaries other than sRGB's: the pattern is made "
         "for an SDR sRGB display, so its reading does not apply here. Judge on an SDR output."},
        {with(11, 6, bt2020, 1000, 203),
         "The compositor drives this output as HDR (PQ) and with BT.2020 primaries: the pattern is "
         "made for an SDR sRGB display, so its reading does not apply here. Judge on an SDR "
         "output."},
    };
    for (const auto& l : lines) {
        ColourFacts facts;
        facts.output = output_colours(l.description);
        EXPECT_EQ(colour_lines(facts).concern[3], l.line);
    }
}

// A profile's name comes from outside the program and is shown to the user, so control characters
// in it could act on a terminal. Each character of that kind becomes one '?', and the rest of the
// name stays readable.
TEST(ProfileName, ValidUtf8WithNoControlCharacterAndNoEndlessName) {
    struct {
        // Some literals are split after a hex escape because the escape takes in every hex digit
        // that follows: "\x9b2" would be read as one number. Joining the pieces would change the
        // bytes under test or fail to compile.
        std::string name, shown;
    } const cases[] = {
        {"sRGB IEC61966-2.1", "sRGB IEC61966-2.1"},
        {"evil\x1b]0;title\x07", "evil?]0;title?"},
        {"two\nlines\r", "two?lines?"},
        {"del\x7f", "del?"},
        // The 8-bit CSI, raw and as UTF-8, and the rest of C1.
        {"csi\x9b"
         "2J",
         "csi?2J"},
        {"csi\xc2\x9b"
         "2J",
         "csi?2J"},
        {"nel\xc2\x85 end\xc2\x9f", "nel? end?"},
        // Letters beyond ASCII stay as they are.
        {"\xc3\x89"
         "cran \xe2\x80\x93 Display P3",
         "\xc3\x89"
         "cran \xe2\x80\x93 Display P3"},
        {"\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8", "\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8"},
        {"\xf0\x9f\x96\xa5", "\xf0\x9f\x96\xa5"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        // What is not UTF-8: each byte a '?'.
        {"latin1 \xe9t\xe9", "latin1 ?t?"},
        {"lone \x80 and \xff", "lone ? and ?"},
        {"overlong \xc0\x80 \xe0\x80\x80", "overlong ?? ???"},
        {"surrogate \xed\xa0\x80", "surrogate ???"},
        {"beyond \xf4\x90\x80\x80", "beyond ????"},
        {"cut \xe2\x80", "cut ??"},
        {std::string(100, 'x'), std::string(80, 'x') + "..."},
        // 80 characters, not bytes, and never a character cut.
        {[] {
             // One hundred letters of two bytes each make 200 bytes. If the limit counted bytes,
             // the result would stop after 40 letters.
             std::string e;
             for (int i = 0; i < 100; ++i)
                 e += "\xc3\xa9";
             return e;
         }(),
         [] {
             // The expected text keeps 80 letters, which is 160 bytes, and then the three dots.
             // The dots come on top of the 80 characters and are not counted among them.
             std::string e;
             for (int i = 0; i < 80; ++i)
                 e += "\xc3\xa9";
             return e + "...";
         }()},
        {"", ""},
    };
    // A whole C1 character in UTF-8, such as C2 9B, gives one '?' because it decodes to one
    // character. Bytes that do not decode give one each: the overlong C0 80 gives two, the
    // surrogate ED A0 80 three.
    for (const auto& c : cases)
        EXPECT_EQ(printable_profile_name(c.name), c.shown) << c.name;
}

// The encoder has to give one, two, three or four bytes by the size of the character: U+00C9
// becomes C3 89 and U+1F5A5 becomes F0 9F 96 A5. A value that is no character, a surrogate or one
// above U+10FFFF, becomes U+FFFD, the bytes EF BF BD.
TEST(ProfileName, WideCharactersAsUtf8) {
    struct {
        std::u32string text;
        std::string utf8;
    } const cases[] = {
        {U"sRGB", "sRGB"},
        {std::u32string(1, char32_t(0xc9)) + U"cran", "\xc3\x89"
                                                      "cran"},
        {std::u32string(1, char32_t(0x2013)), "\xe2\x80\x93"},
        {std::u32string(1, char32_t(0x1f5a5)), "\xf0\x9f\x96\xa5"},
        {std::u32string(1, char32_t(0x9b)), "\xc2\x9b"}, // encoded; the printable step drops it
        {std::u32string(1, char32_t(0xd800)), "\xef\xbf\xbd"},
        {std::u32string(1, char32_t(0x110000)), "\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_of(c.text), c.utf8);
    // The two steps are run in the order they need. The encoder turns U+009B into the valid bytes
    // C2 9B without judging them, and the printable step then replaces that single character,
    // leaving "2J" as plain text.
    EXPECT_EQ(printable_profile_name(utf8_of(std::u32string(1, char32_t(0x9b)) + U"2J")), "?2J");
}

// Neither case has a profile name, only a number of bytes. The line must still appear at the
// screen profile's place, say why there is no usable profile, and state that what is drawn does
// not change.
TEST(ProfileLines, JunkAndOversizedPropertiesAreSaidAsWhatTheyAre) {
    ColourFacts junk, huge;
    junk.profile_junk_bytes = 1000;
    // 64 shifted left by 20 bits is 67108864, the number written out in the expected line. The
    // facts carry just this size, so no such amount of memory is needed for the test.
    huge.profile_unread_bytes = 64ul << 20;
    EXPECT_EQ(colour_lines(junk).concern[2],
              "The screen's colour profile property (_ICC_PROFILE) holds 1000 bytes that are no "
              "colour profile: colour-managed programs cannot use it, and it changes nothing "
              "Orvanta draws.");
    EXPECT_EQ(colour_lines(huge).concern[2],
              "The screen's colour profile property (_ICC_PROFILE) holds 67108864 bytes, more "
              "than any colour profile: Orvanta does not read it, and it changes nothing Orvanta "
              "draws.");
}

// A night light warms the screen wherever it is away from its neutral
// 6500 K, said to run or not; the temperatures on each side of it count.
TEST(NightLight, WarmsOnlyAwayFromItsDayTemperature) {
    // The rule is exact, with no tolerance: 6499 and 6501 both count and 6500 does not. A
    // temperature of 0 stands for none being known, so it must not be taken for an extremely warm
    // screen.
    struct {
        unsigned kelvin;
        bool warms;
    } const cases[] = {
        {3500, true}, {6499, true}, {6500, false}, {6501, true}, {0, false}, {1000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(night_light_warms(c.kelvin), c.warms) << c.kelvin << " K";
}

// A night light is said only on a display its desktop shows: by the
// compositor (KWin itself, or its wrapper, whose socket KWin takes) or the
// X display's window manager; never for Xvfb, ssh -X or a VNC server,
// whatever the bus says.
TEST(NightLight, OnlyWhereItsDesktopShowsTheWindow) {
    // The last two numbers are the process that applies the light, 4100, and that process's
    // parent, 4000. The cases compare them with the processes known to show the window.
    const NightLight kwin{NightLightDesktop::Kde, true, true, 3500, 4100, 4000};
    NightLight unknown_applier = kwin;
    // The parent is still 4000 here, but an unknown applier must silence the light completely,
    // even when the window is shown by 4100 on both routes.
    unknown_applier.applied_by = 0;
    NightLight parent_is_init = kwin;
    // Process 1 adopts processes whose parent has ended, so having it as a parent says nothing
    // about a wrapper. A compositor with the number 1 must therefore not match through the parent.
    parent_is_init.applied_by_parent = 1;
    const NightLight gone{};
    struct {
        const char* name;
        NightLight told;
        // The pair holds the Wayland compositor's process first and the X window manager's second,
        // with 0 for unknown. The parent counts for the first only: 4000 is accepted as a
        // compositor and refused as a window manager.
        WindowShownBy shown;
        bool said;
    } const cases[] = {
        {"KWin's own socket", kwin, {4100, 0}, true},
        {"KWin's wrapper's socket", kwin, {4000, 0}, true},
        {"Xwayland or Xorg, KWin its window manager", kwin, {0, 4100}, true},
        {"another compositor", kwin, {5000, 0}, false},
        {"an X display KWin does not manage (Xvfb, VNC)", kwin, {0, 5000}, false},
        {"an X display whose manager is KWin's wrapper", kwin, {0, 4000}, false},
        {"a display nobody is known to show (ssh -X)", kwin, {0, 0}, false},
        {"who applies it not known", unknown_applier, {4100, 4100}, false},
        {"a compositor that is init", parent_is_init, {1, 0}, false},
        {"no night light", gone, {4100, 4100}, false},
    };
    for (const auto& c : cases) {
        const NightLight here = night_light_here(c.told, c.shown);
        // A light that does not belong to this window comes back as not found and not on. The
        // caller can then use the result as it is, without asking again whether it applies.
        EXPECT_EQ(here.desktop, c.said ? c.told.desktop : NightLightDesktop::NotFound) << c.name;
        EXPECT_EQ(here.on, c.said && c.told.on) << c.name;
        ColourFacts facts;
        facts.night_light = here;
        // Going on to the line shows that the result really silences the message, and that an
        // accepted light still produces one.
        EXPECT_EQ(colour_lines(facts).concern[1].empty(), !c.said) << c.name;
    }
}

TEST(Xwayland, KnownByItsOutputsNames) {
    // The name has to begin with XWAYLAND in capitals, and a number after it is optional. The same
    // word in small letters or further into the name does not count, so "A-XWAYLAND0" is an
    // ordinary output.
    struct {
        const char* name;
        bool xwayland;
    } const cases[] = {
        {"XWAYLAND0", true}, {"XWAYLAND12", true}, {"XWAYLAND", true}, {"DUMMY0", false},
        {"HDMI-1", false},   {"xwayland0", false}, {"", false},        {"A-XWAYLAND0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xwayland_output_name(c.name), c.xwayland) << c.name;
}

// Whatever a ramp holds, its line names a number only where it is finite,
// and says whether a reading includes the ramp; a ramp that changes the
// colours always has a line.
TEST(ColourLines, EveryRampIsSaidWithFiniteNumbersAndWhatItDoesToAReading) {
    std::uint32_t seed = 2027;
    // The upper 16 bits of the state are used because the low bits of such a generator repeat
    // after short periods. The result is in 0..65535 and so covers the full range of a ramp entry.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (int k = 0; k < 300; ++k) {
        GammaRamp ramp;
        std::vector<std::uint16_t>* channels[3] = {&ramp.red, &ramp.green, &ramp.blue};
        // The four kinds take turns, giving 75 ramps of each among the 300. All of them draw from
        // one sequence, so adding a draw anywhere changes every ramp that follows.
        const int kind = k % 4;
        for (auto* ch : channels) {
            // The stepped kind starts at a random level below 2000, so black is often lifted. The
            // other kinds set the level afresh for each entry and do not use this start.
            std::uint32_t level = kind == 1 ? next() % 2000 : 0;
            for (int i = 0; i < 256; ++i) {
                if (kind == 0) level = next(); // noise
                // The level grows by up to 599 an entry and never falls. The average growth of
                // about 300 over 256 entries passes 65535, so many of these ramps also run into
                // the top and stay there.
                if (kind == 1)
                    level = std::min<std::uint32_t>(65535, level + next() % 600); // steps
                // The place of the spike is drawn again for every entry, so a channel can have
                // none, one or several. Elsewhere i × 257 is the exact identity, with 255 × 257 =
                // 65535 at the end.
                if (kind == 2) level = i == int(next() % 256) ? 65535 : i * 257;  // a spike
                // The exponent is drawn anew for each entry, from 0.0 to 4.9, so neighbouring
                // entries lie on different curves. At i = 0 an exponent of 0 gives 1, which makes
                // black full.
                if (kind == 3)
                    level = std::uint32_t(65535 * std::pow(i / 255.0, (next() % 50) / 10.0));
                ch->push_back(std::uint16_t(std::min<std::uint32_t>(level, 65535)));
            }
        }
        const RampEffect effect = ramp_effect(ramp);
        const std::string line = colour_lines(x11_ramp(ramp)).concern[0];
        SCOPED_TRACE("ramp " + std::to_string(k) + ": " + line);
        // The search is for the letters that a number which is not finite prints as. A new wording
        // for the ramp's line must itself avoid words that contain "inf" or "nan", or this fails
        // without any bad number.
        EXPECT_EQ(line.find("inf"), std::string::npos);
        EXPECT_EQ(line.find("nan"), std::string::npos);
        // These two shapes are the ones that change nothing, so the line must be empty and the
        // checks on its wording are skipped.
        if (effect.shape == RampShape::Identity || effect.shape == RampShape::Unset) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_NE(line, "");
        EXPECT_TRUE(line.find("a reading includes") != std::string::npos ||
                    line.find("A reading includes") != std::string::npos ||
                    line.find("a reading does not include") != std::string::npos ||
                    line.find("o reading ") != std::string::npos);
    }
}

// A change of screen says what holds on the new one, once; nothing is said
// to have gone that was never there.
TEST(ColourChanges, AnotherScreenSaysWhatHoldsThere) {
    // An empty profile name stands for a screen without a profile. The name of the screen replaces
    // the one set by x11_ramp, and the property follows the screen's number, so the facts of the
    // two screens differ as they would on a real X display.
    auto on = [](const char* screen, const GammaRamp& ramp, const char* profile) {
        ColourFacts f = x11_ramp(ramp);
        f.output_name = screen;
        f.profile_name = profile;
        // The name is made a std::string first because comparing two character pointers would
        // compare addresses, not letters.
        f.profile_property = std::string(screen) == "DUMMY1" ? "_ICC_PROFILE_1" : "_ICC_PROFILE";
        return f;
    };
    // The identity gives no line and the other ramp gives one, so moving between the two screens
    // makes a ramp's line come and go without any change of ramp on either.
    const GammaRamp identity = xorg_identity(), warm = xrandr_ramp(1, 0.8, 0.6);
    const ColourFacts first = on("DUMMY0", identity, "First"),
                      second = on("DUMMY1", warm, "Second"),
                      second_bare = on("DUMMY1", identity, ""),
                      first_bare = on("DUMMY0", identity, "");
    const std::string tail = ". Orvanta draws without colour management: it reads the display "
                             "itself, not the display as colour-managed programs correct it.";
    struct Step {
        const char* what;
        const ColourFacts* facts;
        std::vector<std::string> said;
    };
    // What was true on the old screen has not ended there, so the usual "no longer" would be
    // wrong. The second step gains two lines; the third loses the ramp's and replaces the
    // profile's; the last has nothing before or after and stays silent.
    const Step steps[] = {
        {"start on the first",
         &first,
         {"The screen DUMMY0 has the colour profile \"First\"" + tail}},
        {"to the second",
         &second,
         {colour_lines(second).concern[0],
          "The screen DUMMY1 has the colour profile \"Second\"" + tail}},
        {"still there", &second, {}},
        {"back to the first",
         &first,
         {"The window is now on DUMMY0, whose gamma ramp changes nothing: readings there are the "
          "display's own.",
          "The screen DUMMY0 has the colour profile \"First\"" + tail}},
        {"to the second, bare now",
         &second_bare,
         {"The window is now on DUMMY1, which has no colour profile."}},
        {"to the first, bare too", &first_bare, {}},
    };
    ColourLines before;
    // The empty name at the start stands for no earlier screen. The first step is then told as a
    // plain beginning and not as a move of the window.
    std::string before_screen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const ColourLines now = colour_lines(*step.facts);
        EXPECT_EQ(colour_changes(before, now, *step.facts, before_screen), step.said);
        before = now;
        // The lines and the screen's name must move on together. With an old name beside new
        // lines, a step on the same screen would be told as a move.
        before_screen = step.facts->output_name;
    }
    // On one screen, what goes is said gone, by that screen's name.
    EXPECT_EQ(colour_gone_line(2, first, "DUMMY0"),
              "The screen DUMMY0 has no colour profile any more.");
    EXPECT_EQ(colour_gone_line(0, second, "DUMMY1"),
              "The gamma ramp of DUMMY1 no longer changes the colours: readings are the display's "
              "own.");
}

// The first screen uses the bare name and later ones add their number. A negative number, for a
// screen that is not known, falls back to the bare name too.
TEST(ProfileProperty, ByTheXConvention) {
    EXPECT_EQ(profile_property_of(0), "_ICC_PROFILE");
    EXPECT_EQ(profile_property_of(1), "_ICC_PROFILE_1");
    EXPECT_EQ(profile_property_of(12), "_ICC_PROFILE_12");
    EXPECT_EQ(profile_property_of(-1), "_ICC_PROFILE");
}

// Every colour line is about the screen that holds most of the window.
TEST(ScreenHoldingMost, TheOneWithMostOfTheWindow) {
    // Rectangles are left, top, width, height. The second screen begins at 1280, exactly where the
    // first ends, so every column of a window across the border belongs to one screen and none is
    // counted twice.
    const std::vector<ScreenRect> side_by_side = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}};
    struct {
        const char* what;
        ScreenRect window;
        std::vector<ScreenRect> screens;
        // This is an index into the list of screens, or -1 where no part of the window lies on any
        // of them.
        int most;
    } const cases[] = {
        {"on the first", {100, 100, 800, 600}, side_by_side, 0},
        {"on the second", {1400, 100, 800, 600}, side_by_side, 1},
        {"mostly on the second, first overlapped first", {1000, 100, 800, 600}, side_by_side, 1},
        {"mostly on the first", {700, 100, 800, 600}, side_by_side, 0},
        {"halves alike: the first", {880, 100, 800, 600}, side_by_side, 0},
        {"a column more on the second", {879 + 2, 100, 800, 600}, side_by_side, 1},
        {"off every screen", {3000, 100, 800, 600}, side_by_side, -1},
        {"no screens", {0, 0, 800, 600}, {}, -1},
        {"a taller share beats a wider one",
         {900, 500, 800, 600},
         {{0, 0, 1280, 600}, {1280, 0, 1280, 1200}},
         1},
    };
    // A window from 1000 to 1800 has 280 columns on the first screen and 520 on the second, so the
    // second wins. From 880 both have 400 and the earlier one is kept; from 881 it is 399 against
    // 401. In the last case the areas are 380 × 100 and 420 × 600.
    for (const auto& c : cases)
        EXPECT_EQ(screen_holding_most(c.window, c.screens), c.most) << c.what;
}

} // namespace

// The profile KWin applies to the window's output: said by its title with
// what its calibration curve does to a reading, or as what its file is
// where it cannot be read; nothing where none is applied.
TEST(AppliedProfile, SaidByItsTitleWithWhatItsCurveDoes) {
    // The other profiles are copies of this one, or of curved, with one thing changed. What
    // differs in their expected lines can therefore be traced to that one field.
    AppliedProfile plain;
    plain.set = true, plain.desktop = "KWin", plain.output = "DP-1";
    plain.path = "/home/u/.local/share/icc/panel.icc", plain.title = "Panel D65";
    AppliedProfile curved = plain;
    curved.title = "Calibrated 1.8";
    curved.curve = xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8); // xrandr's gamma g is the power 1/g
    AppliedProfile flat_curve = plain;
    // A curve is present but leaves every value where it is, so the line must be the same as for a
    // profile without a curve: a sentence about calibration would suggest an effect that is not
    // there.
    flat_curve.curve = xorg_identity();
    AppliedProfile unnamed = plain;
    // Without a title the path is named instead, so the user can still find the profile in
    // question.
    unnamed.title = "";
    AppliedProfile hostile = plain;
    // The literal is split so that the "31" after the escape is not read as part of the number.
    // Both the ESC byte and the two-byte C1 character must come out as one '?' each.
    hostile.title = "Evil\x1b[2J\xc2\x9b"
                    "31m";
    AppliedProfile missing = plain;
    // When the file cannot be read its effect is unknown, so the line claims no correction and
    // gives no advice. The reason in brackets is what separates this case from the file that holds
    // no profile.
    missing.file = AppliedProfileFile::Missing;
    AppliedProfile junk = plain;
    junk.file = AppliedProfileFile::NoProfile;
    AppliedProfile unsure = curved;
    unsure.maybe_another = true;
    AppliedProfile hostile_output = plain;
    hostile_output.output = "DP-1\x1b]0;x\x07\xc2\x9b";
    const std::string corrects = "KWin corrects every colour on DP-1 by the colour profile ";
    const std::string as_corrected = " after Orvanta draws: a reading is of the display as that "
                                     "profile corrects it, not of the display itself.";
    const std::string off =
        " For the display's own, take the profile off the output in System Settings, Display "
        "and Monitor.";
    // This sentence stands between the statement on correction and the advice, and appears for a
    // curve that changes values. The expected lines below are joined from these pieces in that
    // order.
    const std::string power = " Its calibration curve, which KWin loads into the display with "
                              "it, raises every colour to the power 1.80. A reading includes it: "
                              "it is the display's gamma times that power.";
    struct {
        const char* what;
        AppliedProfile applied;
        std::string line;
    } const cases[] = {
        {"none applied", AppliedProfile{}, ""},
        {"a profile without a curve", plain, corrects + "\"Panel D65\"" + as_corrected + off},
        {"a curve of a power", curved,
         corrects + "\"Calibrated 1.8\"" + as_corrected + power + off},
        {"a curve that changes nothing", flat_curve,
         corrects + "\"Panel D65\"" + as_corrected + off},
        {"no title", unnamed,
         corrects + "without a name in \"/home/u/.local/share/icc/panel.icc\"" + as_corrected +
             off},
        {"a title with controls", hostile, corrects + "\"Evil?[2J?31m\"" + as_corrected + off},
        {"a file that is not there", missing,
         corrects +
             "in \"/home/u/.local/share/icc/panel.icc\", which Orvanta cannot read (there is no "
             "such file): what it does to a reading is not known."},
        {"a file that is no profile", junk,
         corrects +
             "in \"/home/u/.local/share/icc/panel.icc\", which Orvanta cannot read (it holds no "
             "colour profile): what it does to a reading is not known."},
        {"an output name with controls", hostile_output,
         "KWin corrects every colour on DP-1?]0;x?? by the colour profile \"Panel D65\"" +
             as_corrected + off},
        {"the window's output not told", unsure,
         "KWin corrects every colour on DP-1 (one of the outputs the window may be on: Orvanta "
         "cannot tell which) by the colour profile \"Calibrated 1.8\"" +
             as_corrected + power + off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColourFacts facts;
        facts.applied = c.applied;
        const ColourLines lines = colour_lines(facts);
        // Place 4 belongs to the profile the desktop applies. All other places must stay empty,
        // above all place 2, which speaks of the screen's own profile property and says that it
        // changes nothing.
        for (int i = 0; i < ColourConcernCount; ++i)
            EXPECT_EQ(lines.concern[i], i == 4 ? c.line : "") << "concern " << i;
    }
    // Taken off: said once, and not as the other concerns' words.
    ColourLines before;
    ColourFacts with;
    with.applied = curved;
    before = colour_lines(with);
    // The new facts are empty, so there is no output name to use and the message says "this
    // output". The list has exactly one entry: the curve that went with the profile is not
    // reported separately.
    EXPECT_EQ(
        colour_changes(before, colour_lines(ColourFacts{}), ColourFacts{}),
        std::vector<std::string>{"The desktop applies no colour profile to this output any more."});
}

// Which output's profile holds for a window that may be on any of several
// (a Wayland client is not told which shows it).
TEST(AppliedProfile, TheOneOfTheOutputsTheWindowMayBeOn) {
    // Each pair is an output's name and the path of its profile, and an empty path means that the
    // output has none.
    const std::vector<OutputProfileTold> one = {{"DP-1", "/p/a.icc"}};
    const std::vector<OutputProfileTold> two_alike = {{"DP-1", "/p/a.icc"},
                                                      {"HDMI-A-1", "/p/a.icc"}};
    const std::vector<OutputProfileTold> two_apart = {{"DP-1", ""}, {"HDMI-A-1", "/p/b.icc"}};
    struct {
        const char* what;
        std::vector<OutputProfileTold> told;
        // An empty list means that the window's outputs are not known. That case, and names which
        // match none of the told outputs, must fall back to the outputs that were told and not end
        // in "no profile".
        std::vector<std::string> window_outputs;
        bool set;
        std::string output, path;
        // This is set when the possible outputs disagree: with DP-1 bare and HDMI-A-1 holding a
        // profile, the profile is reported but marked as uncertain. If both have the same file the
        // answer is the same either way, so the two names are joined and nothing is uncertain.
        bool maybe_another;
    } const cases[] = {
        {"no output told", {}, {"DP-1"}, false, "", "", false},
        {"none applied", {{"DP-1", ""}}, {"DP-1"}, false, "", "", false},
        {"the window's output", one, {"DP-1"}, true, "DP-1", "/p/a.icc", false},
        {"the window's output not named: the one there is",
         one,
         {},
         true,
         "DP-1",
         "/p/a.icc",
         false},
        {"the window on the output without one", two_apart, {"DP-1"}, false, "", "", false},
        {"the window on the output with one",
         two_apart,
         {"HDMI-A-1"},
         true,
         "HDMI-A-1",
         "/p/b.icc",
         false},
        {"either output, one with a profile",
         two_apart,
         {"DP-1", "HDMI-A-1"},
         true,
         "HDMI-A-1",
         "/p/b.icc",
         true},
        {"either output, the same profile on both",
         two_alike,
         {"DP-1", "HDMI-A-1"},
         true,
         "DP-1 and HDMI-A-1",
         "/p/a.icc",
         false},
        {"outputs named that KWin does not know", one, {"X11-1"}, true, "DP-1", "/p/a.icc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AppliedProfile a = applied_profile_here("KWin", c.told, c.window_outputs);
        EXPECT_EQ(a.set, c.set);
        EXPECT_EQ(a.output, c.output);
        EXPECT_EQ(a.path, c.path);
        EXPECT_EQ(a.maybe_another, c.maybe_another);
        // The desktop's name is filled in together with a profile and stays empty without one, so
        // a result that is not set carries no leftovers.
        EXPECT_EQ(a.desktop, c.set ? "KWin" : "");
    }
}

// KWin names a profile file for an output whether it applies it or not: from
// version 7 of its output device only the source ICC applies it.
TEST(AppliedProfile, KWinAppliesTheFileOnlyFromTheSourceIcc) {
    // Before version 7 the source is not known, so a path alone counts as applied and the 0 in
    // those cases is ignored. From 7 on the same 0 means sRGB and rules the file out. An empty
    // path is never applied, whatever the source says.
    struct {
        const char* what;
        unsigned version;
        const char* path;
        unsigned source;
        bool applied;
    } const cases[] = {
        {"the source ICC", 7, "/p/a.icc", 1, true},
        {"the source sRGB", 7, "/p/a.icc", 0, false},
        {"the source the panel's EDID", 7, "/p/a.icc", 2, false},
        {"the source ICC, no file", 7, "", 1, false},
        {"a later version", 11, "/p/a.icc", 1, true},
        {"before the source was told", 6, "/p/a.icc", 0, true},
        {"the first with a file", 5, "/p/a.icc", 0, true},
        {"the first with a file, none named", 5, "", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kde_profile_applied(c.version, c.path, c.source), c.applied) << c.what;
}

// GNOME's profile, from colord: mutter loads only its calibration curve,
// into a gamma table the display may not have, which GNOME does not say.
TEST(AppliedProfile, GnomesSaidWithWhatItsCurveMayDo) {
    // The desktop's name selects the wording: with the same kind of facts KWin is said to correct
    // every colour, while GNOME is said to load no more than a curve. A profile without one
    // therefore changes nothing here.
    AppliedProfile curved;
    curved.set = true, curved.desktop = "GNOME", curved.output = "DP-2";
    curved.path = "/var/lib/colord/icc/panel.icc", curved.title = "Calibrated 1.8";
    curved.curve = xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8);
    AppliedProfile plain = curved;
    // Having no curve and having one that keeps every value end in the same conclusion but are
    // told apart in the text, so the user learns what the file actually holds.
    plain.title = "Plain", plain.curve = {};
    AppliedProfile identity = curved;
    identity.curve = xorg_identity();
    AppliedProfile unread = curved;
    unread.file = AppliedProfileFile::NotAFile;
    AppliedProfile unsure = plain;
    unsure.maybe_another = true;
    const std::string head = "GNOME's colour settings give DP-2 the colour profile ";
    const std::string nothing = "it changes nothing Orvanta draws.";
    struct {
        const char* what;
        AppliedProfile applied;
        std::string line;
    } const cases[] = {
        {"a curve of a power", curved,
         head + "\"Calibrated 1.8\". GNOME loads its calibration curve into the display where the "
                "display takes one (a monitor's gamma table; GNOME does not say whether this one "
                "has it), and there it raises every colour to the power 1.80. A reading includes "
                "it: it is the display's gamma times that power. For the display's own, take the "
                "profile off the display in Settings, Colour."},
        {"no curve", plain,
         head +
             "\"Plain\". It has no calibration curve, so GNOME loads nothing into the display "
             "for it: " +
             nothing},
        {"a curve that keeps every value", identity,
         head + "\"Calibrated 1.8\". Its calibration curve keeps every value as it is: " + nothing},
        {"a file that is no file", unread,
         head + "in \"/var/lib/colord/icc/panel.icc\", which Orvanta cannot read (it is no "
                "file): what it does to a reading is not known."},
        {"the window's output not told", unsure,
         "GNOME's colour settings give DP-2 (one of the outputs the window may be on: Orvanta "
         "cannot tell which) the colour profile \"Plain\". It has no calibration curve, so GNOME "
         "loads nothing into the display for it: " +
             nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColourFacts facts;
        facts.applied = c.applied;
        // The power is named with a condition, since the facts do not tell whether the display
        // took the curve. The profile that cannot be read makes no statement on the effect at all.
        EXPECT_EQ(colour_lines(facts).concern[4], c.line);
    }
}

// Under GNOME on Xorg, mutter loads the curve into the X server's ramp at
// the ramp's own size, a night light's gain on each channel with it.
TEST(GnomeOnXorg, TheRampHoldsTheCurveWithinAGainOrNot) {
    const GammaRamp curve = xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8);
    // The ramp holds the curve if each channel is the curve times a constant gain of no more than
    // 1. Brightness 0.8 passes, while a ramp twice as high as the curve does not. The identity
    // fails because the ratio of x to its power 1.8 changes along the ramp.
    struct {
        const char* what;
        GammaRamp ramp, curve;
        bool holds;
    } const cases[] = {
        {"the curve itself", curve, curve, true},
        {"the curve at a larger ramp size", xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8, 1.0, 1024),
         curve, true},
        {"the curve warmed by a night light", xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8, 0.8), curve,
         true},
        {"the identity, not yet loaded", xorg_identity(), curve, false},
        {"another power", xrandr_ramp(1 / 2.2, 1 / 2.2, 1 / 2.2), curve, false},
        {"the power on red alone", xrandr_ramp(1 / 1.8, 1, 1), curve, false},
        {"brighter than the curve", curve, xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8, 0.5), false},
        {"a ramp of zeros", xrandr_ramp(1, 1, 1, 0.0), curve, false},
        {"no curve", curve, GammaRamp{}, false},
        {"no ramp", GammaRamp{}, curve, false},
    };
    // Sizes may differ, so entries have to be matched by their position from black to full and not
    // by index. Zeros would fit any curve with a gain of 0 and are refused, and an empty ramp or
    // curve never matches.
    for (const auto& c : cases)
        EXPECT_EQ(ramp_holds_curve(c.ramp, c.curve), c.holds) << c.what;
}

// mutter shows the window as the Wayland compositor, or as the X display's
// window manager; a process that is not the one owning its name does not.
TEST(GnomeOnXorg, MutterShowsTheWindowAsCompositorOrWindowManager) {
    struct {
        const char* what;
        WindowShownBy shown;
        // 0 means that no such process was found. It must be ruled out before comparing, because
        // the unknown compositor and window manager are 0 as well and would otherwise match it.
        int mutter;
        bool shows;
    } const cases[] = {
        {"its Wayland compositor", {40, 0}, 40, true},
        {"the X display's window manager", {0, 40}, 40, true},
        {"another window manager", {0, 41}, 40, false},
        {"no mutter on the bus", {0, 40}, 0, false},
        {"nobody known to show it", {0, 0}, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mutter_shows(c.shown, c.mutter), c.shows) << c.what;
}

// The ramp that holds GNOME's curve is said as GNOME's, with the advice to
// change it where GNOME takes it from; before GNOME has loaded it, the
// profile is said as not in the ramp. Going from one to the other says only
// the new line: nothing is said to be gone.
TEST(GnomeOnXorg, TheRampThatHoldsTheCurveIsSaidAsGnomes) {
    ColourFacts loaded;
    loaded.ramp_known = true, loaded.ramp_reset_by_xrandr = true, loaded.output_name = "DUMMY0";
    loaded.applied.set = true, loaded.applied.desktop = "GNOME", loaded.applied.output = "DUMMY0";
    loaded.applied.path = "/var/lib/colord/icc/c.icc", loaded.applied.title = "Calibrated 1.8";
    loaded.applied.curve = xrandr_ramp(1 / 1.8, 1 / 1.8, 1 / 1.8);
    // The ramp is an exact copy of the profile's curve, so the ramp and the profile are one and
    // the same influence and must be described by one line.
    loaded.ramp = loaded.applied.curve;
    ColourFacts pending = loaded;
    pending.ramp = xorg_identity();
    ColourFacts overridden = loaded;
    // The ramp has the power 2.2 against the curve's 1.8, so it comes from somewhere else. It is
    // told as an ordinary ramp, with the xrandr reset that does work here, and the profile is said
    // not to be in it.
    overridden.ramp = xrandr_ramp(1 / 2.2, 1 / 2.2, 1 / 2.2);
    ColourFacts plain = loaded;
    plain.applied.title = "Plain", plain.applied.curve = {}, plain.ramp = xorg_identity();
    // The advice differs from that of other ramps on purpose: a reset with xrandr would be undone
    // when GNOME sets the ramp again, so the profile has to be removed where it was chosen.
    const std::string gnomes =
        "The gamma ramp of DUMMY0 holds the calibration curve of the colour profile \"Calibrated "
        "1.8\", which GNOME's colour settings give this display: it raises every colour to the "
        "power 1.80. A reading includes it: it is the display's gamma times that power. A reset "
        "with xrandr lasts only until GNOME sets the ramp again: for the display's own, take the "
        "profile off the display in Settings, Colour.";
    const std::string not_loaded =
        "GNOME's colour settings give DUMMY0 the colour profile \"Calibrated 1.8\", but the "
        "display's gamma ramp does not hold its calibration curve now: only what the ramp does "
        "changes the colours there.";
    struct {
        const char* what;
        ColourFacts facts;
        // The two texts are the lines at places 0 and 4. When the ramp holds the curve the second
        // is empty, because the first already names the profile and its effect.
        std::string ramp, applied;
    } const cases[] = {
        {"the curve in the ramp", loaded, gnomes, ""},
        {"not yet loaded", pending, "", not_loaded},
        {"another ramp set over it", overridden,
         "The gamma ramp of DUMMY0 changes every colour after Orvanta draws: it raises every "
         "colour to the power 2.20. A reading includes it: it is the display's gamma times that "
         "power. For the display's own, reset it: xrandr --output DUMMY0 --gamma 1:1:1 "
         "--brightness 1",
         not_loaded},
        {"a profile without a curve", plain, "",
         "GNOME's colour settings give DUMMY0 the colour profile \"Plain\". It has no "
         "calibration curve, so GNOME loads nothing into the display for it: it changes nothing "
         "Orvanta draws."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ColourLines lines = colour_lines(c.facts);
        EXPECT_EQ(lines.concern[0], c.ramp);
        EXPECT_EQ(lines.concern[4], c.applied);
    }
    // The profile's line disappears in this step although the profile is still applied. The facts
    // passed in show that, so no message may claim that the desktop has stopped applying it.
    EXPECT_EQ(colour_changes(colour_lines(pending), colour_lines(loaded), loaded),
              std::vector<std::string>{gnomes});
    // The profile taken off, the ramp back at the identity: the ramp's end.
    ColourFacts off;
    off.ramp_known = true, off.output_name = "DUMMY0", off.ramp = xorg_identity();
    // Place 4 was already empty while the curve was in the ramp, so removing the profile is
    // noticed at place 0 alone and gives one message, about the ramp.
    EXPECT_EQ(colour_changes(colour_lines(loaded), colour_lines(off), off),
              std::vector<std::string>{"The gamma ramp of DUMMY0 no longer changes the colours: "
                                       "readings are the display's own."});
}
