// Orvanta: a test pattern for judging a display's gamma and comparing manual
// gamma correction with sRGB encoding.
#include "app_state.h"
#include "colour_facts.h"
#include "console.h"
#include "desktop/desktop.h"
#include "draw_loop.h"
#include "error_report.h"
#include "platform.h"
#include "startup.h"
#include "window_callbacks.h"
#include "window_fit.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

// The end of every run after glfwInit. Where the compositor has gone,
// glfwTerminate would wait for its answer in a busy loop: the process ends
// without it, and the system takes back the window and everything GLFW held.
static int shut_down(int status) {
    const bool lost = window_system_connection_lost();
    if (lost && status == 0) status = 1;
    // It wakes the loop through GLFW: it ends before GLFW does.
    stop_desktop();
    stop_watching_window_system();
    if (lost) std::_Exit(exit_status_after_output(status));
    glfwTerminate();
    return exit_status_after_output(status);
}

int main() {
    keep_standard_descriptors_open();
    // Each status line should show up when it happens, also in a pipe or a log.
    make_each_line_reach_the_console(stdout);
    keep_own_console_open_at_exit();

    glfwSetErrorCallback(print_glfw_error);
    choose_platform();
    if (!window_system_answers()) return -1;
    // A failure shows up as the window creation failing; hints would only add
    // reports of their own.
    if (init_glfw()) {
        if (!window_system_settled()) std::_Exit(exit_status_after_output(-1));
        name_window_for_desktop();
    }
    GLFWwindow* window =
        glfwCreateWindow(InitialWidth, InitialHeight, WindowTitle, nullptr, nullptr);
    if (!window) {
        std::printf("Failed to create GLFW window!\n");
        return shut_down(-1);
    }
    glfwMakeContextCurrent(window);
    if (!gl_context_usable(glewInit())) return shut_down(1);

    // The desktop's services are asked beside the loop, which their answers wake.
    start_desktop(glfwPostEmptyEvent);
    print_banner();
    warn_about_low_depth();
    say_what_changes_the_colours(window);
    install_window_callbacks(window);
    watch_window_system(window);
    set_fixed_gl_state();
    upload_quad();
    report_gl_errors();

    build_shader_program();
    look_up_uniforms();
    glUseProgram(shader_program); // the only program ever made current
    send_initial_uniforms();
    report_gl_errors();
    fit_to_framebuffer(window);
    note_start(InitialWidth, InitialHeight);
    fit_when_due(window);

    run_drawing_loop(window);
    return shut_down(0);
}
