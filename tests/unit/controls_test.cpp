// The pure logic behind the controls: the drag mapping, the letter a key types
// and the color table.
#include "controls.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A drag on an 800-pixel framebuffer from gamma 1.0, pressed at x = 200.
TEST(DragMapping, WorkedExampleOnAnEightHundredPixelWindow) {
    const float start = normalised_cursor_x(200.0, 800);
    EXPECT_NEAR(start, -0.49937f, 5e-6);
    struct {
        double x;
        double gamma;
    } const moves[] = {{300.0, 1.16694}, {0.0, 0.66611}, {1000.0, 2.33556}};
    for (const auto& m : moves) {
        auto g = dragged_gamma(m.x, 800, start, 1.0f);
        ASSERT_TRUE(g.has_value()) << m.x;
        EXPECT_NEAR(*g, m.gamma, 5e-6) << "x = " << m.x;
    }
    EXPECT_EQ(dragged_gamma(799.0, 800, start, 1.0f), 2.0f); // exactly twice the start
}

TEST(DragMapping, EdgesAndLimits) {
    struct {
        const char* what;
        double press, move;
        float startGamma;
        float expected;
    } const cases[] = {
        {"left edge start doubles at the right-most column", 0.0, 799.0, 1.25f, 2.5f},
        {"doubling is capped at 3.0", 0.0, 799.0, 2.0f, 3.0f},
        {"right-most start reaches 0 at the left edge, kept at 0.1", 799.0, 0.0, 2.0f, 0.1f},
        {"far right of the window is capped", 400.0, 5000.0, 2.0f, 3.0f},
        {"far left of the window is floored", 400.0, -5000.0, 2.0f, 0.1f},
        {"the upper limit passes unchanged", 0.0, 0.0, 3.0f, 3.0f},
        {"the lower limit passes unchanged", 0.0, 0.0, 0.1f, 0.1f},
    };
    for (const auto& c : cases) {
        float start = normalised_cursor_x(c.press, 800);
        auto g = dragged_gamma(c.move, 800, start, c.startGamma);
        ASSERT_TRUE(g.has_value()) << c.what;
        EXPECT_EQ(bits(*g), bits(c.expected)) << c.what << ": " << *g;
    }
    EXPECT_EQ(bits(0.1f), 0x3DCCCCCDu);
}

TEST(DragMapping, StartColumnGivesTheStartGammaExactly) {
    for (int width : {2, 3, 800, 1023, 3840})
        for (double x : {0.0, 1.0, 137.0, width / 2.0, width - 1.0, width + 50.0})
            for (float g0 : {0.1f, 0.7f, 1.0f, 2.2f, 3.0f}) {
                auto g = dragged_gamma(x, width, normalised_cursor_x(x, width), g0);
                ASSERT_TRUE(g.has_value());
                EXPECT_EQ(bits(*g), bits(g0)) << "width " << width << " x " << x;
            }
}

TEST(DragMapping, NarrowWindowsLeaveGammaAlone) {
    for (int width : {1, 0, -3})
        for (double x : {0.0, 0.5, 1.0, 400.0})
            EXPECT_FALSE(dragged_gamma(x, width, 0.0f, 1.0f).has_value()) << width << " " << x;
    // A press made while the window was 1 pixel wide has no finite start.
    for (double x : {0.0, 1.0}) {
        float start = normalised_cursor_x(x, 1);
        EXPECT_FALSE(std::isfinite(start));
        EXPECT_FALSE(dragged_gamma(300.0, 800, start, 1.0f).has_value());
    }
}

TEST(DragMapping, ResultIsAlwaysWithinLimits) {
    const double xs[] = {-1e300,
                         -1e9,
                         -1.0,
                         0.0,
                         0.25,
                         399.5,
                         799.0,
                         1e9,
                         1e300,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
    for (int width : {2, 800})
        for (double press : xs)
            for (double move : xs) {
                auto g = dragged_gamma(move, width, normalised_cursor_x(press, width), 2.0f);
                if (g) {
                    EXPECT_TRUE(*g >= 0.1f && *g <= 3.0f) << press << " -> " << move;
                }
            }
}

TEST(DragMapping, ScaledDisplayConvertsToFramebufferPixels) {
    EXPECT_EQ(cursor_to_framebuffer_x(123.25, 800, 800), 123.25); // unscaled: untouched
    EXPECT_EQ(cursor_to_framebuffer_x(100.0, 1600, 800), 200.0);  // 2x output scale
    EXPECT_EQ(cursor_to_framebuffer_x(300.0, 800, 1600), 150.0);
    EXPECT_EQ(cursor_to_framebuffer_x(50.0, 0, 0), 50.0); // minimised
    // On a 2x display the right-most screen column maps to the right edge.
    double x = cursor_to_framebuffer_x(799.5, 1600, 800);
    EXPECT_EQ(normalised_cursor_x(x, 1600), 1.0f);
    // 801 x 1.5 gets a 1201-pixel buffer, which the compositor draws 1202
    // wide: its right-most device column is still the last pixel inside the
    // window, and beyond the window (a drag held outside) the line goes on.
    EXPECT_EQ(cursor_to_framebuffer_x(1201.0 / 1.5, 1201, 801), 1200.0);
    EXPECT_NEAR(cursor_to_framebuffer_x(805.0, 1201, 801), 805.0 * 1201 / 801, 1e-9);
    EXPECT_NEAR(cursor_to_framebuffer_x(-3.0, 1201, 801), -3.0 * 1201 / 801, 1e-9);
}

TEST(ColorTable, LettersIndicesAndNames) {
    struct {
        char letter;
        int index;
        const char* name;
    } const colors[] = {
        {'b', 1, "Blue"},    {'g', 2, "Green"},  {'c', 3, "Cyan"},  {'r', 4, "Red"},
        {'m', 5, "Magenta"}, {'y', 6, "Yellow"}, {'w', 7, "White"},
    };
    for (const auto& c : colors) {
        EXPECT_EQ(color_index_for_letter(c.letter), c.index) << c.name;
        EXPECT_STREQ(color_names[c.index - 1], c.name);
    }
    for (char letter : {'a', 's', 'l', 'u', 'B', ' ', '0', ',', '\0'})
        EXPECT_EQ(color_index_for_letter(letter), 0) << int(letter);
}

// What a key types decides, not where it sits: an AZERTY key at the US 'M'
// position types ',', a QWERTZ key at the US 'Y' position types 'z'.
TEST(KeyLayout, TypedLetterFollowsTheKeyName) {
    struct {
        int key;
        const char* name;
        char letter;
        const char* layout;
    } const cases[] = {
        {GLFW_KEY_M, "m", 'm', "US"},
        {GLFW_KEY_M, ",", 0, "AZERTY key left of ';'"},
        {GLFW_KEY_SEMICOLON, "m", 'm', "AZERTY M"},
        {GLFW_KEY_Z, "w", 'w', "AZERTY W"},
        {GLFW_KEY_W, "z", 'z', "AZERTY Z"},
        {GLFW_KEY_Y, "z", 'z', "QWERTZ Z"},
        {GLFW_KEY_Z, "y", 'y', "QWERTZ Y"},
        {GLFW_KEY_R, "R", 'r', "upper-case name"},
        {GLFW_KEY_R, nullptr, 'r', "no name: the token"},
        {GLFW_KEY_R, "", 'r', "empty name: the token"},
        {GLFW_KEY_R, "\xd0\xba", 'r', "Cyrillic: the token"},
        {GLFW_KEY_SEMICOLON, "\xc3\xb6", 0, "non-letter token, non-ASCII name"},
        {GLFW_KEY_SEMICOLON, nullptr, 0, "no name, not a letter token"},
        {GLFW_KEY_KP_1, "1", 0, "digit"},
        {GLFW_KEY_S, "ss", 0, "longer name"},
        {GLFW_KEY_ESCAPE, nullptr, 0, "Escape"},
        {GLFW_KEY_UNKNOWN, nullptr, 0, "unknown key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typed_letter(c.key, c.name), c.letter) << c.layout;
}

} // namespace
