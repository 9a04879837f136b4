// The window's size against a fractional display scale: which sizes are whole
// device pixels, the size the program takes, and what it says.
#include "display_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayFit, WholeLengthsAndTheNearestOne) {
    struct {
        int length, scale_120; // 180 is 1.5
        bool whole;
        int nearest;
    } const cases[] = {
        {800, 120, true, 800},  {801, 120, true, 801},  // scale 1: every length
        {800, 240, true, 800},  {801, 240, true, 801},  // scale 2
        {800, 180, true, 800},  {801, 180, false, 800}, // 1.5: even lengths; a tie goes down
        {803, 180, false, 802}, {600, 150, true, 600},  // 1.25: multiples of 4
        {801, 150, false, 800}, {599, 150, false, 600},  {602, 150, false, 600},
        {802, 210, false, 800}, {800, 210, true, 800}, // 1.75: multiples of 4
        {800, 160, false, 801}, {600, 160, true, 600}, // 4/3: multiples of 3
        {1, 150, false, 4},     {2, 180, true, 2},     // never below one step
        {663, 180, false, 662},                        // a maximised window under a 37-pixel header
        {599, 180, false, 598},                        // a tie goes down at 1.5 too
        {800, 144, true, 800},  {803, 144, false, 805},  // 1.2: multiples of 5, the nearer one up
        {801, 270, false, 800}, {802, 270, false, 800},  // 2.25: multiples of 4
        {801, 0, true, 801},    {801, -180, false, 801}, // no scale: the length as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.scale_120) + "/120");
        EXPECT_EQ(whole_at_scale(c.length, c.scale_120), c.whole);
        EXPECT_EQ(nearest_whole_length(c.length, c.scale_120), c.nearest);
        if (c.scale_120 > 0) {
            EXPECT_TRUE(whole_at_scale(nearest_whole_length(c.length, c.scale_120), c.scale_120));
        }
    }
}

// What the compositor says of an output: GNOME's "150 %" of a 2560 x 1600
// panel is 1.502347 (1704 x 1065), which windows hear as 180/120; sway and
// KWin round a logical size that is not whole, and that is no other scale.
TEST(DisplayFit, TheOutputsRealScale) {
    struct {
        const char* what;
        OutputSizes output;
        int scale_120;
        bool at_scale;
    } const cases[] = {
        {"GNOME 150 % of 2560 x 1600", {2560, 1600, 1704, 1065}, 180, false},
        {"GNOME 150 % of 1280 x 800", {1280, 800, 856, 535}, 179, false},
        {"GNOME 175 % of 2880 x 1800", {2880, 1800, 1648, 1030}, 210, false},
        {"GNOME 125 % of 2560 x 1600", {2560, 1600, 2048, 1280}, 150, true},
        // 1.758242 told 211/120 (1.758333): within a pixel, proportions kept.
        {"GNOME 175 % of 2560 x 1440", {2560, 1440, 1456, 819}, 211, false},
        {"sway 1.25 of 1366 x 768, rounded down", {1366, 768, 1092, 614}, 150, true},
        {"sway 1.25 of 2399 x 1499, rounded down", {2399, 1499, 1919, 1199}, 150, true},
        {"KWin 1.25 of 1366 x 768, rounded", {1366, 768, 1093, 614}, 150, true},
        {"KWin 2 of 2399 x 1499, rounded up", {2399, 1499, 1200, 750}, 240, true},
        {"4/3 of 1200 x 900", {1200, 900, 900, 675}, 160, true},
        {"a logical size two pixels off", {1280, 800, 851, 533}, 180, false},
        // 4/3 of 1280 is 960: 961 is a whole pixel off, which no rounding gives.
        {"a logical size exactly one pixel off", {1280, 800, 961, 600}, 160, false},
        {"a logical size just under one pixel off", {1279, 800, 960, 600}, 160, true},
        {"nothing known of the logical size", {1280, 800, 0, 0}, 180, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(output_at_scale(c.output, c.scale_120), c.at_scale);
        EXPECT_EQ(judge_fit(800, 600, c.scale_120, &c.output) == Fit::Resampled, !c.at_scale);
    }
}

TEST(DisplayFit, ExactPercentagesOfCommonPanels) {
    struct {
        int width, height;
        std::vector<int> exact;
    } const cases[] = {
        {1920, 1080, {100, 125, 150, 200, 250, 300, 375, 400}},
        {2560, 1440, {100, 125, 200, 250, 400}},
        {2560, 1600, {100, 125, 200, 250, 400}},
        {2880, 1800, {100, 125, 150, 200, 225, 250, 300, 375, 400}},
        {3840, 2160, {100, 125, 150, 200, 250, 300, 375, 400}},
        {1366, 768, {100, 200}},
        {2399, 1499, {100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(exact_percentages(c.width, c.height), c.exact);
    }
}

// What each window size is against the scale and, where known, its output.
TEST(DisplayFit, WhatTheProgramCanKnowOfItsWindow) {
    const OutputSizes gnome_150{2560, 1600, 1704, 1065}, sway_odd{2399, 1499, 1919, 1199},
        kwin_odd_2{2399, 1499, 1200, 750}, sway_odd_2{2399, 1499, 1199, 749},
        plain{1280, 800, 853, 533};
    struct {
        int width, height, scale_120;
        const OutputSizes* output;
        Fit fit;
    } const cases[] = {
        {800, 600, 180, nullptr, Fit::Whole},
        {801, 601, 180, nullptr, Fit::Stretched},     // 1201.5: a half counts
        {801, 600, 150, nullptr, Fit::Rounded},       // 1001.25, which floor and round agree on
        {799, 600, 150, nullptr, Fit::Stretched},     // 998.75
        {800, 763, 210, nullptr, Fit::Rounded},       // 1335.25, maximised under GNOME's header
        {800, 600, 160, nullptr, Fit::Stretched},     // 1066.67
        {800, 600, 180, &gnome_150, Fit::Resampled},  // whatever its size
        {1919, 1199, 150, &sway_odd, Fit::Stretched}, // 2398.75 x 1498.75: sway's tile
        {1200, 720, 240, &kwin_odd_2, Fit::CutOff},   // 2400 on 2399 columns
        {1200, 750, 240, &kwin_odd_2, Fit::CutOff},
        {1199, 749, 240, &sway_odd_2, Fit::Whole}, // 2398 of 2399: a gap, but exact
        {853, 533, 180, &plain, Fit::Stretched},   // 1279.5
        {852, 532, 180, &plain, Fit::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.scale_120));
        EXPECT_EQ(judge_fit(c.width, c.height, c.scale_120, c.output), c.fit);
    }
}

// The program resizes only for an occasion, a floating window, a size of its
// own (or a restore), a scale that is real, and once.
TEST(DisplayFit, ResizesOnlyWhatIsItsOwnAndOnlyOnce) {
    struct {
        const char* what;
        bool occasion, floating, asked, restored, resized_already;
        Fit fit;
        bool resize;
    } const cases[] = {
        {"its own size, not whole", true, true, true, false, false, Fit::Stretched, true},
        {"its own size, rounded", true, true, true, false, false, Fit::Rounded, true},
        {"already whole", true, true, true, false, false, Fit::Whole, false},
        {"no occasion: the user's resize", false, true, true, false, false, Fit::Stretched, false},
        {"a tile or the user's size", true, true, false, false, false, Fit::Stretched, false},
        {"restored from maximised", true, true, false, true, false, Fit::Stretched, true},
        {"maximised", true, false, true, false, false, Fit::Stretched, false},
        {"a second time for one scale", true, true, true, false, true, Fit::Stretched, false},
        {"resampled: no size helps", true, true, true, false, false, Fit::Resampled, false},
        {"cut off: no size helps", true, true, true, false, false, Fit::CutOff, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(may_resize(c.occasion, c.floating, c.asked, c.restored, c.resized_already, c.fit),
                  c.resize);
    }
}

TEST(DisplayFit, LinesSayWhatIsKnown) {
    const OutputSizes gnome_150{2560, 1600, 1704, 1065}, kwin_odd_2{2399, 1499, 1200, 750};
    EXPECT_EQ(display_fit_line(Fit::Stretched, 801, 601, 180, nullptr),
              "At display scale 1.5 the 801 x 601 window is not whole screen pixels (1201.5 x "
              "901.5): one pattern row is no longer one screen row, and the reading cannot be "
              "trusted. Use a whole-number scale, or resize the window.");
    EXPECT_EQ(display_fit_line(Fit::Whole, 802, 602, 150, nullptr),
              "At display scale 1.25 the 802 x 602 window is whole screen pixels again (1002.5 x "
              "752.5): where the compositor also places it on a whole screen pixel, one pattern "
              "row is one screen row.");
    EXPECT_EQ(display_fit_line(Fit::Rounded, 801, 600, 150, nullptr),
              "At display scale 1.25 the 801 x 600 window is 1001.25 x 750 screen pixels, drawn "
              "as 1001 x 750: exact where the compositor shows it at that size, stretched by a "
              "pixel where it rounds the window's edges instead, which depends on the compositor "
              "and on where it places the window. Where the fine lines look uneven, resize the "
              "window or use a whole-number scale.");
    EXPECT_EQ(display_fit_line(Fit::Resampled, 800, 600, 180, &gnome_150),
              "This screen shows its 2560 x 1600 pixels as 1704 x 1065, a scale of 1.50235, but "
              "windows are told 1.5: the compositor resamples the picture, no window size can "
              "make it exact, and the reading cannot be trusted. This screen is exact at 100 %, "
              "125 %, 200 %, 250 % and 400 %.");
    EXPECT_EQ(display_fit_line(Fit::CutOff, 1200, 720, 240, &kwin_odd_2),
              "At display scale 2 the 1200 x 720 window is 2400 x 1440 screen pixels on a screen "
              "of 2399 x 1499: a column or a row of the pattern is lost, and the reading cannot "
              "be trusted. Use a screen size that the scale divides.");
    EXPECT_NE(display_fit_line(Fit::Stretched, 800, 600, 160, nullptr).find("scale 1.33333 "),
              std::string::npos);
}

} // namespace
