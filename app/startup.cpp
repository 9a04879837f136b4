/*
 * Checks that the current OpenGL context is usable, tells the user about it, and prepares the
 * state, quad and shader program for drawing. The functions pass handles and locations to one
 * another through shared variables, so order matters: the context check comes before other GL
 * work, and the program is built before its uniforms are looked up and then sent. Only the context
 * check returns a verdict.
 */
#include "startup.h"

#include "app_state.h"
#include "controls.h"
#include "platform.h"
#include "shader_file.h"
#include "shader_manager/GlShaderMgr.h"

#include <GLFW/glfw3.h>

#include <cstdio>

int gl_major_version(const char* version) {
    if (!version) return 0;
    int major = 0;
    // Reads leading digits only, so "3.3.0" gives 3 and text that starts with a letter gives 0.
    // The limit on major stops a long run of digits from overflowing: at most 9999 comes out.
    for (const char* p = version; *p >= '0' && *p <= '9' && major < 1000; ++p)
        major = major * 10 + (*p - '0');
    return major;
}

const char* glew_failure_text(GLenum status) {
    // Debian's GLEW finds OpenGL only through GLX; under a native Wayland GLFW
    // there is no GLX display, and GLEW calls that an unknown error.
    if (status == GLEW_ERROR_NO_GLX_DISPLAY)
        return "it can load OpenGL only through GLX (X11); start Orvanta under X11 or XWayland.";
    return reinterpret_cast<const char*>(glewGetErrorString(status));
}

std::string low_depth_warning(int red_bits, int green_bits, int blue_bits) {
    // One channel below 8 is enough to warn, as with 5/6/5; deeper modes such as 10/10/10 pass.
    if (red_bits >= 8 && green_bits >= 8 && blue_bits >= 8) return "";
    return "This display shows " + std::to_string(red_bits) + "/" + std::to_string(green_bits) +
           "/" + std::to_string(blue_bits) +
           " bits per channel: the solid fields cannot match the lines exactly; use a mode with 8 "
           "bits per channel.";
}

// Needs a current context, since glGetString answers null without one. A null version counts as
// too old, but the GLEW failure is still reported first, because it may explain why there is no
// version.
bool gl_context_usable(GLenum glew_status) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool too_old = gl_major_version(version) < 3;
    // An old context is the fault whatever GLEW says of it: on a Wayland
    // context GLEW also finds no GLX, and its advice would not help.
    if (!(too_old && version) && !glew_status_acceptable(glew_status, gl_entry_points_loaded())) {
        std::printf("Failed to initialise GLEW: %s\n", glew_failure_text(glew_status));
        return false;
    }
    if (too_old) {
        std::printf("OpenGL 3.0 or later is needed; this context offers OpenGL %s.\n",
                    version ? version : "(unknown)");
        return false;
    }
    return true;
}

void print_banner() {
    std::printf("Renderer: %s\n", glGetString(GL_RENDERER));
    std::printf("OpenGL version supported %s\n", glGetString(GL_VERSION));
    std::printf("Supported GLSL version is %s.\n", glGetString(GL_SHADING_LANGUAGE_VERSION));
    std::printf("Using GLEW version %s.\n", glewGetString(GLEW_VERSION));
    std::printf("------------------------------\n");
    std::printf("Press mouse button, drag left & right to adjust gamma correction value.\n");
    std::printf("new gamma value is printed in text window when mouse button is released.\n");
    std::printf("Press 'S' (sRGB) to toggle using sRGB (gamma is ignored).\n");
    std::printf("Press 'L' (linear) to set gamma=1 (turns off sRGB).\n");
    std::printf("Press 'R', 'G', 'B', 'C', 'Y', 'M', 'W' to choose color.\n");
    std::printf("Press 'U', to toggle use of borders.\n");
    std::printf("Press Escape to exit.\n");
}

void warn_about_low_depth() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return; // nothing known, nothing to say
    const std::string warning = low_depth_warning(mode->redBits, mode->greenBits, mode->blueBits);
    if (!warning.empty()) std::printf("%s\n", warning.c_str());
}

// Asks for the size in pixels, which can differ from the window size in screen coordinates on a
// scaled display.
void fit_to_framebuffer(GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    apply_framebuffer_size(width, height);
}

void set_fixed_gl_state() {
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL a later fragment at the same depth still replaces the earlier one; the
    // default GL_LESS would reject it.
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void upload_quad() {
    // x, y pairs in clip space covering the whole viewport, in triangle strip order: bottom left,
    // bottom right, top left, top right.
    static const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    glGenVertexArrays(1, &quad_vao);
    glGenBuffers(1, &quad_vbo);
    glBindVertexArray(quad_vao);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // The vertex array records this layout together with the buffer bound now, so both binds must
    // come first. Stride 0 means tightly packed pairs, and attribute 0 must be the shader's
    // position input.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
}

void build_shader_program() {
    GlShaderMgr::LoadShaderSource(shader_file_to_read()); // its reports are the whole story
    shader_program = GlShaderMgr::CompileAndLinkAll();
}

// Locations belong to one linked program and must be looked up again after a relink. A name the
// program does not use gives -1, which glUniform calls silently ignore.
void look_up_uniforms() {
    full_color_location = glGetUniformLocation(shader_program, "fullColor");
    gamma_location = glGetUniformLocation(shader_program, "gamma");
    screen_dims_location = glGetUniformLocation(shader_program, "screenDims");
    srgb_location = glGetUniformLocation(shader_program, "sRGB");
}

// glUniform calls write to the program in use, so shader_program must be current here.
void send_initial_uniforms() {
    glUniform1f(gamma_location, gamma_value);
    glUniform3fv(full_color_location, 1, full_color);
    glUniform1i(srgb_location, srgb_mode ? 1 : 0);
    glUniform1i(borders_location, borders_on ? 1 : 0);
}
