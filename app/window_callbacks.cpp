/*
 * Ties one window's GLFW events to the program's handlers.
 */
#include "window_callbacks.h"

#include "controls.h"
#include "window_fit.h"

#include <GLFW/glfw3.h>

void install_window_callbacks(GLFWwindow* window) {
    // GLFW reports no current size when a callback is set, so it is read here.
    read_window_sizes(window);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_resize);
    glfwSetWindowSizeCallback(window, on_window_resize);
    glfwSetKeyCallback(window, on_key);
    glfwSetCursorPosCallback(window, on_cursor_move);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowRefreshCallback(window, on_window_refresh);
    // This handler and on_maximize only mark a fit as due; fit_when_due does the resizing later.
    glfwSetWindowContentScaleCallback(window, on_content_scale_change);
    glfwSetWindowMaximizeCallback(window, on_maximize);
}
