#include "window_fit.h"

#include "app_state.h"
#include "judge.h"
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cstdio>

static FitMemory memory;
// A compositor's configure can bring the restore and the restored size as two
// events, in either order: the fit waits until every event of the batch has
// been handled, or it would size the window from the maximised size.
static bool fit_due = false;

void note_start(int width, int height) {
    memory.asked_width = width, memory.asked_height = height;
    fit_due = memory.occasion = true;
}

void on_content_scale_change(GLFWwindow* /*window*/, float /*xscale*/, float /*yscale*/) {
    fit_due = memory.occasion = true;
    memory.resized_already = false;
}

void on_maximize(GLFWwindow* /*window*/, int maximized) {
    fit_due = true;
    if (!maximized) memory.occasion = memory.restored = true, memory.resized_already = false;
}

void note_size_change() {
    fit_due = true;
}

// The size is the client's to choose only while the window floats: a
// maximised window must take the size it is given, and a full-screen one
// would leave the rest of the screen black.
static WindowFacts window_facts(GLFWwindow* window) {
    WindowFacts w;
    glfwGetWindowSize(window, &w.width, &w.height);
    w.scale_120 = display_scale_120(window);
    w.floating = !glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowMonitor(window);
    return w;
}

void fit_when_due(GLFWwindow* window) {
    // What the compositor said of its outputs comes on the program's own
    // queue, read with GLFW's: taken every turn, so that it never piles up.
    const bool screen_changed = take_window_system_events();
    if (!fit_due && !screen_changed) return;
    fit_due = false;
    const FitStep step = fit_step(window_facts(window), screen_facts(), memory);
    if (step.width > 0) {
        glfwSetWindowSize(window, step.width, step.height);
        redraw_needed = true; // the next frame is the first at the new size
    }
    if (!step.line.empty()) std::printf("%s\n", step.line.c_str());
}
