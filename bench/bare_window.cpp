// The start-up floor: the same window and context as Orvanta, cleared and
// shown once per batch of events, with Escape closing it. Nothing else.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

static void on_key(GLFWwindow* window, int key, int, int action, int) {
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

int main() {
    glfwInit();
    GLFWwindow* window = glfwCreateWindow(800, 600, "Orvanta (& sRGB)", nullptr, nullptr);
    if (!window) return -1;
    glfwMakeContextCurrent(window);
    glewInit();
    glfwSetKeyCallback(window, on_key);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwWaitEvents();
    }
    glfwTerminate();
    return 0;
}
