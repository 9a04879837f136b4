#include "draw_loop.h"

#include "app_state.h"
#include "colour_facts.h"
#include "console.h"
#include "desktop/desktop.h"
#include "error_report.h"
#include "platform.h"
#include "window_fit.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

// Nothing is drawn into a buffer no screen has (see buffer_fits_window), and
// that is said once; the program draws again once GLFW gives a real size.
// The sizes are the handlers' (window_sizes): a frame asks the window system
// nothing but to swap.
static void draw_frame(GLFWwindow* window) {
    static bool unreal_size_said = false;
    const auto [width, height, buffer_height] = window_sizes;
    const int buffer_width = window_width;
    if (!buffer_fits_window(width, height, buffer_width, buffer_height)) {
        if (!unreal_size_said)
            std::fprintf(stderr,
                         "GLFW gives the %d x %d window a buffer of %d x %d pixels, which no "
                         "screen has: Orvanta draws nothing until the size is real.\n",
                         width, height, buffer_width, buffer_height);
        unreal_size_said = true;
        return;
    }
    unreal_size_said = false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindVertexArray(quad_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    report_gl_errors();
    glfwSwapBuffers(window);
}

void run_drawing_loop(GLFWwindow* window) {
    // GLFW reads the new context once while it makes the window, and the driver
    // takes the first buffer's size then. A Wayland compositor sizes the window
    // only afterwards, and that size reaches the driver at the first swap: the
    // frame after it is the first one certain to fill the window.
    if (on_wayland()) draw_frame(window);
    while (!glfwWindowShouldClose(window)) {
        // A Wayland compositor answers every swap with events of its own (the
        // buffer is free, the frame is done) that end the wait; drawing again
        // for those alone would never let the program sleep.
        if (redraw_needed) {
            redraw_needed = false;
            draw_frame(window);
        }
        // On a broken connection GLFW's wait would go round in a busy loop.
        if (window_system_broken()) break;
        glfwWaitEvents(); // the input handlers run in here; the desktop's answers wake it
        const DesktopNews news = take_desktop_news();
        if (news.x_manager_told) say_window_manager(news.x_manager);
        if (news.night_light_told) say_night_light(news.night_light, news.mutter);
        if (news.profiles_told) say_screen_profiles(news.profiles, news.profiles_all);
        if (news.colord_told) say_colord_profiles(news.colord);
        if (reading_made) {
            reading_made = false;
            say_what_changed_in_the_colours();
            note_reading();
        }
        note_desktop_answers(news);
        fit_when_due(window); // takes the compositor's events too
        // Another output, or its settings changed: what drives it now.
        if (window_colours_changed()) say_what_changed_in_the_colours();
        notice_lost_output();
    }
}
