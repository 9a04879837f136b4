// The drawing floor: Orvanta's window and fixed state, one full-window quad and
// a constant-color fragment shader, one frame per batch of events. What a frame
// of the pattern costs beyond this is the pattern's own.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

// Key repeats close the window too, as only a release is ruled out. The handler just sets a flag,
// which the loop in main tests once glfwWaitEvents has returned.
static void on_key(GLFWwindow* window, int key, int, int action, int) {
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// The size comes in pixels, the unit glViewport takes. It runs inside glfwWaitEvents, so the next
// frame already fills the new size.
static void on_framebuffer_resize(GLFWwindow*, int width, int height) {
    glViewport(0, 0, width, height);
}

static GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

int main() {
    glfwInit();
    GLFWwindow* window = glfwCreateWindow(800, 600, "Orvanta (& sRGB)", nullptr, nullptr);
    if (!window) return -1;
    glfwMakeContextCurrent(window);
    // GLEW looks up its entry points through the current context, so this must follow
    // glfwMakeContextCurrent and precede the shader and buffer calls.
    if (glewInit() != GLEW_OK) return 1;
    glfwSetKeyCallback(window, on_key);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_resize);

    glEnable(GL_DEPTH_TEST);
    // The quad's z of 0 becomes depth 0.5 and the clear leaves 1.0, so every pixel passes.
    glDepthFunc(GL_LEQUAL);
    // Lower left, lower right, upper left, upper right: as a strip, the first three corners make
    // one triangle and the last three the other, together covering clip space from -1 to 1.
    const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // The null pointer is an offset of 0 into the buffer bound at this moment, so the bind has to
    // come first. Stride 0 means the x, y pairs lie back to back.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);

    GLuint program = glCreateProgram();
    glAttachShader(program,
                   compile(GL_VERTEX_SHADER, "#version 330 core\n"
                                             "layout(location = 0) in vec2 position;\n"
                                             "void main() {\n"
                                             "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                             "}\n"));
    glAttachShader(program,
                   compile(GL_FRAGMENT_SHADER, "#version 330 core\n"
                                               "out vec4 fragColor;\n"
                                               "void main() {\n"
                                               "    fragColor = vec4(0.5, 0.5, 0.5, 1.0);\n"
                                               "}\n"));
    glLinkProgram(program);
    glUseProgram(program);

    // The first frame is drawn before any wait; after that each pass sleeps until events arrive,
    // so an idle window draws nothing.
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glGetError();
        glfwSwapBuffers(window);
        glfwWaitEvents();
    }
    glfwTerminate();
    return 0;
}
