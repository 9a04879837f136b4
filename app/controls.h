// The input side: keys choose colors and modes, a left-button drag sets gamma,
// and a resized framebuffer updates the viewport and "screenDims".
#pragma once

#include <optional>

struct GLFWwindow;

constexpr int ColorCount = 7;
extern const char color_names[ColorCount][16]; // at color_index - 1

// The letter, in lower case, that a key types in the active layout, from the
// key token and the name GLFW gives it (glfwGetKeyName); 0 for a key that types
// no letter. A key without a name, or whose name is not ASCII (a non-Latin
// layout), counts by its token, the US position.
char typed_letter(int key, const char* key_name);

// color_index for a typed letter, or 0 when the letter chooses no color.
int color_index_for_letter(char letter);

// Cursor x in framebuffer pixels mapped to -1 (x = 0) .. +1 (x = width - 1).
float normalised_cursor_x(double x, int width);

// Gamma for a drag from (start_x, start_gamma) now at cursor x, within 0.1 .. 3.0;
// no value while width is below 2, where the mapping has no meaning.
std::optional<float> dragged_gamma(double x, int width, float start_x, float start_gamma);

// Cursor x from screen coordinates to framebuffer pixels; unchanged on an
// unscaled display. Inside the window it stays within its pixels.
double cursor_to_framebuffer_x(double x, int framebuffer_width, int window_width_screen);

// window_sizes asked of GLFW: at start, and after the program sized the window
// itself, which GLFW on Wayland applies without a size callback.
void read_window_sizes(GLFWwindow* window);

// The viewport, window_width and "screenDims" for a framebuffer size, then an error report.
void apply_framebuffer_size(int width, int height);

void on_framebuffer_resize(GLFWwindow* window, int width, int height);
// A new size in screen coordinates maps the cursor anew, and may leave the
// window no longer whole at a fractional display scale.
void on_window_resize(GLFWwindow* window, int width, int height);
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
void on_cursor_move(GLFWwindow* window, double xpos, double ypos);
void on_mouse_button(GLFWwindow* window, int button, int action, int mods);
// Ends an active drag with its release line; nothing when none is active.
void end_drag();
// The pointer comes back into the window: a drag still active there ends,
// where the window system can have taken its release elsewhere.
void on_cursor_enter(GLFWwindow* window, int entered);
// The window system lost the window's content (exposed, damaged): draw it again.
void on_window_refresh(GLFWwindow* window);
