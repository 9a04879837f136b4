/*
 * Prints pending OpenGL errors to stdout by turning each code into a row of a name table, and
 * writes GLFW's error text to stderr.
 */
#include "error_report.h"

#include <cstdio>
#include <cstring>

// Row order is tied to the numbers gl_error_row returns; a name may have at most 35 characters
// plus its terminator.
const char gl_error_names[GlErrorNameCount][36] = {
    "Unknown OpenGL error",
    "GL_INVALID_ENUM",
    "GL_INVALID_VALUE",
    "GL_INVALID_OPERATION",
    "GL_INVALID_FRAMEBUFFER_OPERATION",
    "GL_OUT_OF_MEMORY",
    "GL_STACK_UNDERFLOW",
    "GL_STACK_OVERFLOW",
    "GL_CONTEXT_LOST",
};

int gl_error_row(GLenum code) {
    switch (code) {
    case 0x0500: return 1;
    case 0x0501: return 2;
    case 0x0502: return 3;
    // Rows follow the table, not numeric order: 0x0506 gives row 4,
    // GL_INVALID_FRAMEBUFFER_OPERATION.
    case 0x0506: return 4;
    case 0x0505: return 5;
    case 0x0504: return 6;
    case 0x0503: return 7;
    case 0x0507: return 8;
    default: return 0;
    }
}

bool report_gl_errors() {
    int count = 0;
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        std::printf("OpenGL ERROR: %s.\n", gl_error_names[gl_error_row(code)]);
        ++count;
    }
    return count > 0;
}

void print_glfw_error(int /*code*/, const char* description) {
    // GLFW's descriptions have no line end of their own; without one they
    // would run into whatever is printed next.
    const std::size_t length = std::strlen(description);
    std::fwrite(description, 1, length, stderr);
    // Testing for zero length first keeps length - 1 from wrapping around on an empty description.
    if (length == 0 || description[length - 1] != '\n') std::fputc('\n', stderr);
}
