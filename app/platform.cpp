#include "platform.h"

#include "display_fit.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

#ifndef ORVANTA_APP_ID
#error "ORVANTA_APP_ID names the desktop entry"
#endif

bool wants_x11(const char* display, const char* wayland_display) {
    return display && *display && !(wayland_display && *wayland_display);
}

bool glew_status_acceptable(GLenum status, bool entry_points_loaded) {
    if (status == GLEW_OK) return true;
    return status == GLEW_ERROR_NO_GLX_DISPLAY && entry_points_loaded;
}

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

void choose_platform() {
#if defined(GLFW_PLATFORM) // GLFW 3.4: one library for X11 and Wayland
    if (wants_x11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
}

void name_window_for_desktop() {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, ORVANTA_APP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "orvanta");
#if defined(GLFW_WAYLAND_APP_ID) // GLFW 3.4
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, ORVANTA_APP_ID);
#endif
}

bool on_wayland() {
#if defined(GLFW_PLATFORM) // GLFW 3.4
    return glfwGetPlatform() == GLFW_PLATFORM_WAYLAND;
#else
    // GLFW 3.3 is built for one window system; only its Wayland build has this.
    return dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay") != nullptr;
#endif
}

bool window_system_connection_lost() {
    if (!on_wayland()) return false;
    // Both are looked up, not linked: an X11-only GLFW has neither, and GLFW
    // 3.4 loads libwayland-client itself, out of the global namespace.
    using GetDisplay = void* (*)();
    const auto get_display =
        reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay"));
    void* display = get_display ? get_display() : nullptr;
    void* wayland = display ? dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!wayland) return false;
    using DisplayCall = int (*)(void*);
    const auto get_error = reinterpret_cast<DisplayCall>(dlsym(wayland, "wl_display_get_error"));
    const auto roundtrip = reinterpret_cast<DisplayCall>(dlsym(wayland, "wl_display_roundtrip"));
    // A compositor that died may not have been noticed yet: a failed write is
    // not an error to libwayland until a read finds the connection closed.
    const bool lost =
        (get_error && get_error(display) != 0) || (roundtrip && roundtrip(display) < 0);
    dlclose(wayland);
    if (lost) std::fputs("Orvanta lost its connection to the Wayland compositor.\n", stderr);
    return lost;
}

int display_scale_120(GLFWwindow* window) {
    if (!on_wayland()) return ScaleDenominator;
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    const long n = std::lround(x * ScaleDenominator);
    return n > 0 ? static_cast<int>(n) : ScaleDenominator;
}

bool pointer_may_have_been_released_elsewhere() {
    return on_wayland();
}
