// The platform choices that need no window: which backend to ask GLFW for,
// which GLEW statuses let start-up go on, and standard output's buffering.
#include "platform.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <string>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// A status line is in the file as soon as it is printed, before any flush;
// the rest of a line may wait.
TEST(Platform, EachLineReachesTheFileWhenPrinted) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::FILE* stream = ::fdopen(::dup(::fileno(file)), "wb");
    ASSERT_NE(stream, nullptr);
    make_each_line_reach_the_console(stream);
    std::fprintf(stream, "a status line\n");
    std::fprintf(stream, "and half of one");
    char buffer[64] = {};
    ::lseek(::fileno(file), 0, SEEK_SET);
    const auto got = ::read(::fileno(file), buffer, sizeof buffer);
    std::fclose(stream);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0).substr(0, 14),
              "a status line\n");
}

TEST(Platform, X11OnlyWithAnXDisplayAndNoWaylandOne) {
    struct {
        const char* display;
        const char* wayland;
        bool x11;
        const char* session;
    } const cases[] = {
        {":0", nullptr, true, "X11, ssh -X, Xvfb"},
        {":0", "", true, "an empty WAYLAND_DISPLAY names no compositor"},
        {":0", "wayland-0", false, "a Wayland session with XWayland beside it"},
        {nullptr, "wayland-0", false, "Wayland without XWayland"},
        {"", "wayland-0", false, "Wayland, DISPLAY empty"},
        {nullptr, nullptr, false, "no display at all: GLFW says what it finds"},
        {"", nullptr, false, "an empty DISPLAY"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wants_x11(c.display, c.wayland), c.x11) << c.session;
}

TEST(Platform, GlewStatusesThatLetStartUpGoOn) {
    struct {
        GLenum status;
        bool loaded;
        bool goes_on;
        const char* what;
    } const cases[] = {
        {GLEW_OK, true, true, "GLX"},
        {GLEW_ERROR_NO_GLX_DISPLAY, true, true, "EGL on Wayland, entry points loaded"},
        {GLEW_ERROR_NO_GLX_DISPLAY, false, false, "no GLX display and entry points missing"},
        {GLEW_ERROR_NO_GL_VERSION, true, false, "no context"},
        {GLEW_ERROR_GL_VERSION_10_ONLY, true, false, "OpenGL 1.0"},
        {GLEW_ERROR_GLX_VERSION_11_ONLY, true, false, "GLX 1.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glew_status_acceptable(c.status, c.loaded), c.goes_on) << c.what;
}

// The null device takes writes and gives no input, on each system; that is
// what a closed standard stream is replaced with.
TEST(Platform, NullDeviceTakesWritesAndGivesNothing) {
#ifdef _WIN32
    // The device itself, in whatever folder the program runs, not a file
    // of that name in the current drive's folders. (Wine opens a Linux path
    // such as /dev/null too, where Windows finds nothing.)
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(null_device(), MAX_PATH, full, nullptr), 0u);
    EXPECT_STREQ(full, "\\\\.\\NUL");
#endif
    const int out = ::open(null_device(), O_WRONLY);
    ASSERT_GE(out, 0) << null_device();
    EXPECT_EQ(::write(out, "lost", 4), 4);
    ::close(out);
    const int in = ::open(null_device(), O_RDONLY);
    ASSERT_GE(in, 0) << null_device();
    char c;
    EXPECT_EQ(::read(in, &c, 1), 0);
    ::close(in);
}

// A standard descriptor is open while it names a file, and closed once it
// is closed: standard output itself, closed and given back.
TEST(Platform, StandardDescriptorOpenOrClosed) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    ASSERT_GE(saved, 0);
    const bool open_before = standard_descriptor_open(1);
    ::close(1);
    const bool open_closed = standard_descriptor_open(1);
    const int file = ::open(null_device(), O_WRONLY);
    const bool open_again = file == 1 && standard_descriptor_open(1);
    ::dup2(saved, 1);
    ::close(saved);
    if (file >= 0 && file != 1) ::close(file);
    EXPECT_TRUE(open_before);
    EXPECT_FALSE(open_closed);
    EXPECT_TRUE(open_again) << "the lowest free descriptor, 1, names the null device";
}

// What is said of a compositor that cannot be used, and what happens then.
TEST(Platform, CompositorFaultLines) {
    struct {
        CompositorFault fault;
        const char* x_display;
        const char* line;
    } const cases[] = {
        {CompositorFault::None, "", ""},
        {CompositorFault::None, ":0", ""},
        {CompositorFault::Closed, "",
         "The Wayland compositor at wayland-1 closed the connection: Orvanta cannot open its "
         "window."},
        {CompositorFault::Garbled, "",
         "The Wayland compositor at wayland-1 broke the Wayland protocol: Orvanta cannot open "
         "its window."},
        {CompositorFault::Silent, "",
         "The Wayland compositor at wayland-1 did not answer within 2.5 s: Orvanta cannot open "
         "its window."},
        {CompositorFault::Lacking, "",
         "The Wayland compositor at wayland-1 offers no windows (xdg-shell, wl_compositor or "
         "wl_shm is missing): Orvanta cannot open its window."},
        {CompositorFault::Silent, ":1",
         "The Wayland compositor at wayland-1 did not answer within 2.5 s; Orvanta opens its "
         "window on X display :1."},
        {CompositorFault::NoSocket, "",
         "No Wayland compositor listens at wayland-1 (WAYLAND_DISPLAY): Orvanta cannot open its "
         "window."},
        {CompositorFault::NoSocket, ":1",
         "No Wayland compositor listens at wayland-1 (WAYLAND_DISPLAY); Orvanta opens its window "
         "on X display :1."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compositor_fault_line(c.fault, "wayland-1", c.x_display, 2.5), c.line) << c.line;
}

// GLFW's content scale as n/120; what no output has counts as scale 1.
TEST(Platform, ContentScalesAsWaylandGivesThem) {
    struct {
        float scale;
        int scale_120;
    } const cases[] = {
        {1.0f, 120},        {1.25f, 150}, {1.5f, 180},   {1.75f, 210},
        {4.0f / 3.0f, 160}, {2.0f, 240},  {16.0f, 1920}, {0.0f, 120},
        {-2.44463e6f, 120}, {1e20f, 120}, {16.5f, 120},  {std::nanf(""), 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(scale_120_of(c.scale), c.scale_120);
    }
}

TEST(Platform, OutputsTurnedAQuarterAreKnownByTheirSides) {
    struct {
        int mode_width, mode_height, logical_width, logical_height;
        bool turned;
    } const cases[] = {
        {2560, 1440, 1707, 960, false},  {2560, 1440, 960, 1707, true},
        {1920, 1080, 1080, 1920, true},  {1080, 1920, 1080, 1920, false},
        {1920, 1920, 1097, 1097, false}, {2560, 1440, 0, 0, false}, // not told yet
        {2560, 1440, 1000, 1000, false}, // square logically: nothing to tell by
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode_width) + " x " + std::to_string(c.mode_height) + " as " +
                     std::to_string(c.logical_width) + " x " + std::to_string(c.logical_height));
        EXPECT_EQ(
            turned_by_its_sides(c.mode_width, c.mode_height, c.logical_width, c.logical_height),
            c.turned);
    }
}

TEST(Platform, BuffersOnlyAtARealScaleAreDrawn) {
    struct {
        int width, height, buffer_width, buffer_height;
        bool fits;
    } const cases[] = {
        {800, 600, 800, 600, true},
        {800, 600, 1600, 1200, true},
        {800, 600, 1400, 1050, true},
        {800, 600, 12800, 9600, true}, // at MostScale
        {0, 0, 0, 0, true},
        {800, 600, 12801, 9600, false},
        {800, 600, 1600, 9601, false},
        {800, 600, -1, 600, false},
        {800, 600, 800, -600, false},
        {992, 672, 1355631872, 779783936, false},
        {0, 0, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.buffer_width) + " x " + std::to_string(c.buffer_height));
        EXPECT_EQ(buffer_fits_window(c.width, c.height, c.buffer_width, c.buffer_height), c.fits);
    }
}

} // namespace
