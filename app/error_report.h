// Console reports of OpenGL and window-library errors.
#pragma once

#include <GL/glew.h>

constexpr int GlErrorNameCount = 9;
extern const char gl_error_names[GlErrorNameCount][36];

// Row of gl_error_names for an error code; row 0 for any code it does not name.
int gl_error_row(GLenum code);

// Drains the OpenGL error queue, one line per error; true when there was any.
bool report_gl_errors();

// The window library's error callback: the description, on a line of its own.
void print_glfw_error(int code, const char* description);
