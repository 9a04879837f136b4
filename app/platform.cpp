// What is the same on every platform; platform_linux.cpp and
// platform_windows.cpp hold what is not, and the build takes one of them.
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>

#ifndef ORVANTA_APP_ID
#error "ORVANTA_APP_ID names the desktop entry"
#endif

// An unset variable and an empty one count the same. With DISPLAY ":0" and WAYLAND_DISPLAY
// "wayland-0" the answer is false: X11 is wanted only where no Wayland display is named.
bool wants_x11(const char* display, const char* wayland_display) {
    return display && *display && !(wayland_display && *wayland_display);
}

// A GLEW built for GLX reports a missing GLX display on Wayland after it has already loaded the GL
// functions, so that one error is forgiven when the functions are there.
bool glew_status_acceptable(GLenum status, bool entry_points_loaded) {
    if (status == GLEW_OK) return true;
    return status == GLEW_ERROR_NO_GLX_DISPLAY && entry_points_loaded;
}

// GLEW keeps these functions as pointers that stay null where the driver lacks them, so the answer
// means something only after glewInit. A newly used function needs its own entry here, or its
// absence goes unnoticed.
bool gl_entry_points_loaded() {
    const void* const used[] = {
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glIsShader),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glIsProgram),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform3f),
        reinterpret_cast<const void*>(glUniform3fv),
    };
    for (const void* entry : used)
        if (!entry) return false;
    return true;
}

// Written only by init_glfw; glfwTerminate does not set it back.
static bool glfw_initialised = false;

bool init_glfw() {
    glfw_initialised = glfwInit() == GLFW_TRUE;
    // Called after a failed start too.
    glfw_start_done();
    return glfw_initialised;
}

bool glfw_started() {
    return glfw_initialised;
}

// Builds one sentence from the fault and what follows from it: a named X display means the window
// opens there, an empty one that it cannot open. None gives an empty string. NoSocket leaves
// `what` empty because its sentence has no compositor to speak of.
std::string compositor_fault_line(CompositorFault fault, const std::string& socket,
                                  const std::string& x_display, double seconds) {
    std::string what;
    switch (fault) {
    case CompositorFault::None: return "";
    case CompositorFault::Closed: what = "closed the connection"; break;
    case CompositorFault::Garbled: what = "broke the Wayland protocol"; break;
    case CompositorFault::Silent: {
        char text[64];
        // %g drops trailing zeros: 5.0 reads "5 s" and 2.5 reads "2.5 s".
        std::snprintf(text, sizeof text, "did not answer within %g s", seconds);
        what = text;
        break;
    }
    case CompositorFault::Lacking:
        what = "offers no windows (xdg-shell, wl_compositor or wl_shm is missing)";
        break;
    case CompositorFault::NoSocket: break;
    }
    const std::string said =
        fault == CompositorFault::NoSocket
            ? "No Wayland compositor listens at " + socket + " (WAYLAND_DISPLAY)"
            : "The Wayland compositor at " + socket + " " + what;
    if (!x_display.empty())
        return said + "; Orvanta opens its window on X display " + x_display + ".";
    return said + ": Orvanta cannot open its window.";
}

// Must run between glfwInit, which resets the hints, and glfwCreateWindow, which reads them.
void name_window_for_desktop() {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, ORVANTA_APP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "orvanta");
#if defined(GLFW_WAYLAND_APP_ID) // GLFW 3.4
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, ORVANTA_APP_ID);
#endif
}

// Out-of-range scales, zero, negatives and infinity count as scale 1. With a denominator of 120,
// 1.25 becomes 150; rounding keeps a product just under a whole number from losing one.
int scale_120_of(float content_scale) {
    // NaN fails both tests.
    if (!(content_scale > 0.0f && content_scale <= MostScale)) return ScaleDenominator;
    return static_cast<int>(std::lround(content_scale * ScaleDenominator));
}

// Tells a quarter turn by comparing which side is longer: mode 1920x1080 with logical size
// 864x1536 is turned. Square or unknown sizes show nothing and give false.
bool turned_by_its_sides(int mode_width, int mode_height, int logical_width, int logical_height) {
    if (logical_width <= 0 || logical_height <= 0 || mode_width == mode_height ||
        logical_width == logical_height)
        return false;
    return (mode_width > mode_height) != (logical_width > logical_height);
}

// Only an upper bound: a buffer smaller than the window passes, a negative one does not. The
// product is taken in double, where it cannot overflow as an int could.
bool buffer_fits_window(int window_width, int window_height, int buffer_width, int buffer_height) {
    auto fits = [](int window, int buffer) {
        return buffer >= 0 &&
               static_cast<double>(buffer) <= static_cast<double>(window) * MostScale;
    };
    return fits(window_width, buffer_width) && fits(window_height, buffer_height);
}

// Outside Wayland the scale is reported as 1 whatever the display's setting; on Wayland the
// horizontal scale stands for both.
int display_scale_120(GLFWwindow* window) {
    if (!on_wayland()) return ScaleDenominator;
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return scale_120_of(x);
}

bool pointer_may_have_been_released_elsewhere() {
    return on_wayland();
}
