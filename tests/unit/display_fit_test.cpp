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

TEST(DisplayFit, LinesNameTheScaleAndTheSize) {
    EXPECT_EQ(display_fit_line(false, 801, 601, 180),
              "At display scale 1.5 the 801 x 601 window is not whole screen pixels: one pattern "
              "row is no longer one screen row, and the reading cannot be trusted. Use a "
              "whole-number scale, or resize the window.");
    EXPECT_EQ(display_fit_line(true, 802, 602, 150),
              "At display scale 1.25 the 802 x 602 window is whole screen pixels again: one "
              "pattern row is one screen row.");
    EXPECT_NE(display_fit_line(false, 800, 600, 160).find("scale 1.33333 "), std::string::npos);
}

} // namespace
