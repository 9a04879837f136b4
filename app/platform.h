// What differs between X11 and Wayland, and between GLFW 3.3 and 3.4. Every
// guard on the window system or the GLFW version is in platform.cpp.
#pragma once

#include <GL/glew.h>

struct GLFWwindow;

// True when GLFW is to be asked for X11: an X display and no Wayland one. A
// GLFW that can do both would otherwise look for a compositor first.
bool wants_x11(const char* display, const char* wayland_display);

// Whether start-up can go on after glewInit returned `status`. GLEW looks for
// GLX after loading the core entry points, so on a Wayland (EGL) context it
// says "no GLX display" with everything the program calls in place.
bool glew_status_acceptable(GLenum status, bool entry_points_loaded);

// True when every OpenGL entry point beyond 1.1 that the program calls is loaded.
bool gl_entry_points_loaded();

// Before glfwInit: X11 where wants_x11 says so (GLFW 3.4 and later).
void choose_platform();

// Before glfwCreateWindow: the X11 class and the Wayland app id that tie the
// window to its desktop entry, so docks and task bars show its icon.
void name_window_for_desktop();

// True when GLFW draws through Wayland. There the compositor sizes the window
// after the driver has made its first buffer, so the first frame may miss the
// window's size.
bool on_wayland();

// After the drawing loop: true, after saying so on standard error, when the window system's
// connection broke (the Wayland compositor died, or ended the connection for a protocol error).
// GLFW then asks the window to close, as the close control does. An X server that goes away ends
// the program in Xlib, with a line of its own.
bool window_system_connection_lost();

// The display scale as n/ScaleDenominator where the compositor shows the
// window at it: GLFW 3.4 on Wayland. ScaleDenominator (scale 1) elsewhere: an
// X server never rescales a window, and GLFW 3.3 draws whole scales only.
int display_scale_120(GLFWwindow* window);

// True where a release made while the pointer was away from the window can be
// lost: on Wayland a compositor may hand the pointer, button held, to another
// surface (KWin gives it to libdecor's title bar), and the release goes there.
// An X server sends the release to the window that had the press.
bool pointer_may_have_been_released_elsewhere();
