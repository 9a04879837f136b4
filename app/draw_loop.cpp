#include "draw_loop.h"

#include "app_state.h"
#include "error_report.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

void run_drawing_loop(GLFWwindow* window) {
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(quad_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        report_gl_errors();
        glfwSwapBuffers(window);
        glfwWaitEvents(); // the input handlers run in here
    }
}
