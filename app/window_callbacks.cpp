#include "window_callbacks.h"

#include "controls.h"
#include "window_fit.h"

#include <GLFW/glfw3.h>

// GLFW has one callback per event: a new size in screen coordinates changes
// the cursor's scale to pixels, and may leave the window no longer whole at a
// fractional display scale.
static void on_window_resize(GLFWwindow* window, int /*width*/, int /*height*/) {
    update_cursor_scale(window);
    note_size_change();
}

void install_window_callbacks(GLFWwindow* window) {
    update_cursor_scale(window);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_resize);
    glfwSetWindowSizeCallback(window, on_window_resize);
    glfwSetKeyCallback(window, on_key);
    glfwSetCursorPosCallback(window, on_cursor_move);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowRefreshCallback(window, on_window_refresh);
    glfwSetWindowContentScaleCallback(window, on_content_scale_change);
    glfwSetWindowMaximizeCallback(window, on_maximize);
}
