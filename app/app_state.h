// The application state: the values behind the shader's uniforms, the drag,
// and the OpenGL objects made at start-up. Touched on the main thread only.
#pragma once

#include <GL/glew.h>

extern float gamma_value; // 0.1 to 3.0
extern bool srgb_mode;    // when on, the shader encodes sRGB and ignores gamma
extern bool borders_on;   // the border switch at uniform location 0
extern int color_index;   // 1 to 7, bits 4 red, 2 green, 1 blue
extern float full_color[3];
extern int window_width; // last known framebuffer width in pixels

// The window's size in screen coordinates and its framebuffer's height (its
// width is window_width), as GLFW's size callbacks last gave them. Under X11
// asking GLFW for either costs a round trip to the server, so nothing that
// runs per frame or per motion asks.
struct WindowSizes {
    int width = 0, height = 0;
    int buffer_height = 0;
};
extern WindowSizes window_sizes;

extern float drag_active;  // not 0.0 while the left button is held
extern float drag_start_x; // cursor x at the press, mapped to -1 .. 1
extern float drag_start_gamma;

// Set by every handler whose event changes the picture or asks for it again;
// the drawing loop draws only then.
extern bool redraw_needed;

// Set where a reading's line was printed; the drawing loop then says what
// changed in the colours and fits the window again.
extern bool reading_made;

extern GLuint shader_program;
extern GLuint quad_vao;
extern GLuint quad_vbo;

extern GLint full_color_location;
extern GLint gamma_location;
extern GLint screen_dims_location;
extern GLint srgb_location;
extern GLint borders_location; // never looked up: the shader places the switch at 0
