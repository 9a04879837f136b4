#include "controls.h"

#include "app_state.h"
#include "error_report.h"
#include "platform.h"
#include "window_fit.h"

#include <GLFW/glfw3.h>

#include <cctype>
#include <cmath>
#include <cstdio>

const char color_names[ColorCount][16] = {"Blue",    "Green",  "Cyan", "Red",
                                          "Magenta", "Yellow", "White"};

char typed_letter(int key, const char* key_name) {
    const auto first = key_name ? static_cast<unsigned char>(key_name[0]) : 0;
    if (first != 0 && first < 0x80) {
        if (key_name[1] != '\0') return 0;
        const char c = static_cast<char>(std::tolower(first));
        return c >= 'a' && c <= 'z' ? c : 0;
    }
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<char>('a' + (key - GLFW_KEY_A));
    return 0;
}

int color_index_for_letter(char letter) {
    switch (letter) {
    case 'b': return 1;
    case 'g': return 2;
    case 'c': return 3;
    case 'r': return 4;
    case 'm': return 5;
    case 'y': return 6;
    case 'w': return 7;
    default: return 0;
    }
}

float normalised_cursor_x(double x, int width) {
    float xs = static_cast<float>(x);
    float d = static_cast<float>(width - 1);
    return ((xs + xs) / d) - 1.0f;
}

std::optional<float> dragged_gamma(double x, int width, float start_x, float start_gamma) {
    if (width < 2) return std::nullopt;
    float delta = normalised_cursor_x(x, width) - start_x;
    float scale = std::fmax(1.0f - start_x, start_x + 1.0f);
    float g = ((delta / scale) + 1.0f) * start_gamma;
    if (std::isnan(g)) // a press made while the window was narrower than 2 pixels
        return std::nullopt;
    if (g < 0.1f)
        g = 0.1f;
    else if (g > 3.0f)
        g = 3.0f;
    return g;
}

double cursor_to_framebuffer_x(double x, int framebuffer_width, int window_width_screen) {
    if (window_width_screen <= 0 || framebuffer_width == window_width_screen) return x;
    const double scaled = x * framebuffer_width / window_width_screen;
    // A compositor that stretches the buffer by a pixel puts device columns
    // past the last pixel's centre: inside the window they are still that pixel.
    if (x >= 0.0 && x < window_width_screen && scaled > framebuffer_width - 1)
        return framebuffer_width - 1;
    return scaled;
}

void read_window_sizes(GLFWwindow* window) {
    glfwGetWindowSize(window, &window_sizes.width, &window_sizes.height);
    glfwGetFramebufferSize(window, &window_width, &window_sizes.buffer_height);
}

static double framebuffer_cursor_x(double x) {
    return cursor_to_framebuffer_x(x, window_width, window_sizes.width);
}

void apply_framebuffer_size(int width, int height) {
    glViewport(0, 0, width, height);
    window_width = width;
    window_sizes.buffer_height = height;
    if (glIsProgram(shader_program))
        glUniform2f(screen_dims_location, static_cast<float>(width), static_cast<float>(height));
    report_gl_errors();
    redraw_needed = true;
}

void on_framebuffer_resize(GLFWwindow* /*window*/, int width, int height) {
    // GLFW 3.3 on Wayland reported sizes below zero where it read the scale
    // from an output not its own: below zero is no framebuffer.
    if (width < 0 || height < 0) return;
    apply_framebuffer_size(width, height);
}

void on_window_resize(GLFWwindow* /*window*/, int width, int height) {
    if (width < 0 || height < 0) return;
    window_sizes.width = width, window_sizes.height = height;
    note_size_change();
}

void on_key(GLFWwindow* window, int key, int scancode, int action, int /*mods*/) {
    if (action == GLFW_RELEASE) return;
    if (key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        return;
    }
    // The letters printed on the keys count, not their US positions.
    const char letter = typed_letter(key, glfwGetKeyName(key, scancode));
    switch (letter) {
    case 's':
        srgb_mode = !srgb_mode;
        std::printf("sRGB mode turned %s.\n", srgb_mode ? "on" : "off");
        glUniform1i(srgb_location, srgb_mode ? 1 : 0);
        redraw_needed = true;
        return;
    case 'l':
        srgb_mode = false;
        gamma_value = 1.0f;
        glUniform1i(srgb_location, 0);
        glUniform1f(gamma_location, gamma_value);
        std::printf("Linear mode (gamma = 1 and sRGB is not used).\n");
        redraw_needed = true;
        return;
    case 'u':
        borders_on = !borders_on;
        glUniform1i(borders_location, borders_on ? 1 : 0);
        redraw_needed = true;
        return;
    default: break;
    }
    int index = color_index_for_letter(letter);
    if (index == 0) return;
    color_index = index;
    full_color[0] = (index & 4) ? 1.0f : 0.0f;
    full_color[1] = (index & 2) ? 1.0f : 0.0f;
    full_color[2] = (index & 1) ? 1.0f : 0.0f;
    glUniform3f(full_color_location, full_color[0], full_color[1], full_color[2]);
    report_gl_errors();
    redraw_needed = true;
}

void on_cursor_move(GLFWwindow* /*window*/, double xpos, double /*ypos*/) {
    if (drag_active == 0.0f) return;
    std::optional<float> g =
        dragged_gamma(framebuffer_cursor_x(xpos), window_width, drag_start_x, drag_start_gamma);
    if (!g) return;
    gamma_value = *g;
    glUniform1f(gamma_location, gamma_value);
    redraw_needed = true;
}

void on_mouse_button(GLFWwindow* window, int button, int action, int /*mods*/) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    if (action == GLFW_PRESS) {
        double x = 0.0, y = 0.0;
        if (!cursor_x_at_press(window, &x)) glfwGetCursorPos(window, &x, &y);
        drag_active = 1.0f;
        drag_start_x = normalised_cursor_x(framebuffer_cursor_x(x), window_width);
        drag_start_gamma = gamma_value;
    } else if (action == GLFW_RELEASE) {
        // GLFW lets the button go when the window loses the focus, and the
        // real release follows: one drag, one line.
        end_drag();
    }
}

void end_drag() {
    if (drag_active == 0.0f) return;
    drag_active = 0.0f;
    std::printf("Gamma = %7.5f (%s).\n", static_cast<double>(gamma_value),
                srgb_mode ? "Ignored by sRGB" : color_names[color_index - 1]);
    // A ramp can have come since the last reading, and the window may have
    // been moved: the loop asks after this turn's events.
    reading_made = true;
}

void on_cursor_enter(GLFWwindow* /*window*/, int entered) {
    // Where the pointer left during a drag, its release may have been made
    // on another surface and never come: a drag must not outlive its button.
    if (entered && pointer_may_have_been_released_elsewhere()) end_drag();
}

void on_window_refresh(GLFWwindow* /*window*/) {
    redraw_needed = true;
}
