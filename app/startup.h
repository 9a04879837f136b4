// The steps of start-up between creating the window and the drawing loop.
#pragma once

#include <GL/glew.h>

#include <string>

struct GLFWwindow;

constexpr int InitialWidth = 800;
constexpr int InitialHeight = 600;
constexpr const char* WindowTitle = "Orvanta (& sRGB)";

// Major version at the start of a GL_VERSION text, or 0 when it has none.
int gl_major_version(const char* version);

// What to tell the user when glewInit returns status; GLEW's own text except
// where that says nothing useful.
const char* glew_failure_text(GLenum status);

// The line that warns of a display with fewer than 8 bits in a channel, or ""
// when every channel has 8 or more.
std::string low_depth_warning(int red_bits, int green_bits, int blue_bits);

// False, after saying why, when the loader failed (GLEW's "no GLX display" with
// every entry point loaded is no failure) or the context is older than 3.0: the
// vertex-array and buffer calls that follow would not exist.
bool gl_context_usable(GLenum glew_status);

void print_banner();
// The viewport, window_width and "screenDims" for the framebuffer as it is: a
// compositor may have sized the window before any size event could be seen.
void fit_to_framebuffer(GLFWwindow* window);
// Prints low_depth_warning for the primary monitor's video mode, if any.
void warn_about_low_depth();
void set_fixed_gl_state();
void upload_quad();
// Reads the shader file and builds shader_program from it; 0 when that fails.
void build_shader_program();
void look_up_uniforms();
void send_initial_uniforms();
