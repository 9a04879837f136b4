// The platform choices that need no window: which backend to ask GLFW for,
// which GLEW statuses let start-up go on, and standard output's buffering.
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(compositor_fault_line(c.fault, "wayland-1", c.x_display, 2.5), c.line) << c.line;
}

} // namespace
