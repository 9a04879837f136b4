/*
 * Defines the globals through which event handlers and the drawing loop share state; as
 * redraw_needed starts true, the first frame is drawn without waiting for an event.
 */
#include "app_state.h"

float gamma_value = 1.0f;
bool srgb_mode = false;
bool borders_on = true;
int color_index = 7;
float full_color[3] = {1.0f, 1.0f, 1.0f};
int window_width = 0;
WindowSizes window_sizes;

float drag_active = 0.0f;
float drag_start_x = 0.0f;
float drag_start_gamma = 0.0f;

bool reading_made = false;
bool redraw_needed = true; // the first frame

GLuint shader_program = 0;
GLuint quad_vao = 0;
GLuint quad_vbo = 0;

GLint full_color_location = 0;
GLint gamma_location = 0;
GLint screen_dims_location = 0;
GLint srgb_location = 0;
GLint borders_location = 0;
