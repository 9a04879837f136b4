// The texts and tests of start-up that need no window: the version number,
// what to say when GLEW fails, the warning for low-depth screens.
#include "startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole number before the dot counts, not just its first digit: "10.2" gives 10. Text that is
// null, empty or starts with something other than a digit gives 0.
TEST(GlVersion, MajorNumberOfTheVersionText) {
    struct {
        const char* text;
        int major;
    } const versions[] = {{"4.5 (Compatibility Profile) Mesa 22.3.6", 4},
                          {"3.0 Mesa 22.3.6", 3},
                          {"2.1 Mesa 22.3.6", 2},
                          {"1.5", 1},
                          {"10.2", 10},
                          {"", 0},
                          {"OpenGL ES 3.2", 0},
                          {nullptr, 0}};
    // The failure message swaps in "(null)" because a null char pointer must not be streamed.
    for (const auto& v : versions)
        EXPECT_EQ(gl_major_version(v.text), v.major) << (v.text ? v.text : "(null)");
}

TEST(StartupTexts, GlewFailureSaysWhatToDo) {
    EXPECT_STREQ(glew_failure_text(GLEW_ERROR_NO_GLX_DISPLAY),
                 "it can load OpenGL only through GLX (X11); start Orvanta under X11 or XWayland.");
    // Statuses that GLEW names itself keep its words.
    EXPECT_STREQ(glew_failure_text(GLEW_ERROR_NO_GL_VERSION), "Missing GL version");
    // The expected text comes from GLEW at run time, so its wording is not fixed here. GLEW
    // returns unsigned characters, hence the cast.
    EXPECT_STREQ(glew_failure_text(GLEW_ERROR_GL_VERSION_10_ONLY),
                 reinterpret_cast<const char*>(glewGetErrorString(GLEW_ERROR_GL_VERSION_10_ONLY)));
}

// One channel below eight is enough: 8/8/7 and 7/8/8 both warn, while 10/10/10 gives an empty
// string.
TEST(StartupTexts, LowDepthWarningOnlyBelowEightBits) {
    const char* tail = " bits per channel: the solid fields cannot match the lines exactly; use a "
                       "mode with 8 bits per channel.";
    struct {
        int r, g, b;
        const char* bits; // nullptr: no warning
    } const modes[] = {
        {5, 6, 5, "5/6/5"}, {4, 4, 4, "4/4/4"}, {8, 8, 7, "8/8/7"},    {7, 8, 8, "7/8/8"},
        {0, 0, 0, "0/0/0"}, {8, 8, 8, nullptr}, {10, 10, 10, nullptr},
    };
    // For {5, 6, 5} the expected text starts "This display shows 5/6/5 bits per channel". Wrapping
    // m.bits in std::string makes the + signs join text, as two char pointers cannot be added.
    for (const auto& m : modes)
        EXPECT_EQ(low_depth_warning(m.r, m.g, m.b),
                  m.bits ? "This display shows " + std::string(m.bits) + tail : "")
            << m.r << "/" << m.g << "/" << m.b;
}

} // namespace
