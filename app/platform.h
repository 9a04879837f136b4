// What differs between X11 and Wayland, between GLFW 3.3 and 3.4, and
// between Linux and Windows. The build takes platform_linux.cpp and
// platform_wayland.cpp (what the program asks a Wayland compositor beside
// GLFW) on Linux, platform_windows.cpp on Windows; platform.cpp is the same
// on both. The shader file reader's open flags aside, no other file asks
// which system it runs on.
#pragma once

#include "colour_path.h"
#include "fit/fit_facts.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>

struct GLFWwindow;

// --- the operating system ---

// Each line written to `stream` (standard output, before its first use)
// reaches the console, file or pipe when it is printed: line buffering where
// the C library has it, no buffering where _IOLBF means full buffering (the
// Microsoft C runtime).
void make_each_line_reach_the_console(std::FILE* stream);

// True when standard descriptor `fd` (0, 1 or 2) is open.
bool standard_descriptor_open(int fd);

// The device that takes every write and gives no input: /dev/null, or NUL.
const char* null_device();

// True when the working directory has an entry `name` of any kind, or one
// that cannot be looked at (a symbolic link is not followed).
bool directory_entry_exists(const char* name);

// The running program's own path, in UTF-8, with '/' between its parts,
// symbolic links resolved where the system has them; "" when it cannot be known.
std::string executable_path();

// True when `path` (UTF-8) names something that can be looked at.
bool file_exists(const std::string& path);

// Where the program has a console of its own (Windows, started from
// Explorer), it keeps it open at exit until a key is pressed, so that the
// readings stay. Started from a shell, or on Linux, nothing.
void keep_own_console_open_at_exit();

// --- the window system and GLFW ---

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

// Before glfwInit: true when GLFW will look for a Wayland compositor first (a
// GLFW 3.4 not sent to X11, or GLFW 3.3's Wayland build).
bool glfw_will_try_wayland();

// Before glfwInit: sends GLFW 3.4 to X11 whatever choose_platform decided;
// false where GLFW cannot be sent (GLFW 3.3, which has one window system).
bool send_glfw_to_x11();

// glfwInit, remembered (GLFW's queries report an error of their own when it
// has not been initialised, so the checks below ask only after it was), then
// glfw_start_done.
bool init_glfw();
bool glfw_started();

// What is wrong with the Wayland compositor that GLFW would connect to.
enum class CompositorFault {
    None,     // it answers with what GLFW needs, or there is none to connect to
    Closed,   // it closed the connection
    Garbled,  // it broke the protocol (a protocol error, or what is not Wayland)
    Silent,   // it did not answer within the deadline
    Lacking,  // it answered without a compositor, shared memory or xdg-shell
    NoSocket, // WAYLAND_DISPLAY names a socket where no compositor listens
};

// The line that says `fault` of the compositor at `socket`, and that the window
// opens on X display `x_display` instead, or, where that is "", that the program
// cannot start.
std::string compositor_fault_line(CompositorFault fault, const std::string& socket,
                                  const std::string& x_display, double seconds);

// Before glfwInit, where GLFW would connect to a Wayland compositor: asks it
// for its globals on a connection of the program's own, within a deadline.
// GLFW would wait for ever on one that does not answer and crashes on one that
// closes the connection at once. True when it answers with what GLFW needs,
// when there is none, or when GLFW could be sent to an X display instead (said
// on standard error); false, after saying why, when the program cannot start.
bool window_system_answers();

// After glfwInit, whatever it returned: lets go of what window_system_answers
// kept while GLFW started (its own connection, and its watch for GLFW 3.4's
// crash on a compositor that dies during glfwInit). On Windows, holds the
// XInput library that GLFW loaded, so that Wine's XInput thread never runs in
// freed code at the end.
void glfw_start_done();

// After glfwInit: on Wayland, a round trip on GLFW's connection within the
// deadline, so that what GLFW's window creation and shutdown wait for in a
// loop (libdecor's start) has come. False, after saying so, when the
// compositor no longer answers: then neither may be called.
bool window_system_settled();

// True when GLFW's connection to a Wayland compositor has broken: GLFW's
// event wait would then go round in a busy loop. No round trip, no cost.
bool window_system_broken();

// Before glfwCreateWindow: the X11 class and the Wayland app id that tie the
// window to its desktop entry, so docks and task bars show its icon.
void name_window_for_desktop();

// True when GLFW draws through Wayland. There the compositor sizes the window
// after the driver has made its first buffer, so the first frame may miss the
// window's size.
bool on_wayland();

// Before glfwTerminate: true, after saying so on standard error, when the window system's
// connection broke (the Wayland compositor died, stopped answering, or ended the connection for a
// protocol error); then glfwTerminate would wait on it in a busy loop, and must not be called. An
// X server that goes away ends the program in Xlib, with a line of its own.
bool window_system_connection_lost();

// The display scale as n/ScaleDenominator where the compositor shows the
// window at it: GLFW 3.4 on Wayland. ScaleDenominator (scale 1) elsewhere: an
// X server never rescales a window, and GLFW 3.3 draws whole scales only.
int display_scale_120(GLFWwindow* window);

// A content scale as n/ScaleDenominator; ScaleDenominator for one that no
// output has (none, below zero, beyond MostScale): GLFW 3.3 on Wayland gave
// such a scale where it read it from an output not its own.
constexpr float MostScale = 16.0f;
int scale_120_of(float content_scale);

// Whether an output whose current mode is `mode_width` x `mode_height` is
// turned a quarter: GLFW 3.3 keeps the mode but not the turn, so it is known
// where the mode's sides lie the other way from the logical size's. A square
// one needs no turn, and an unknown logical size (0) tells none.
bool turned_by_its_sides(int mode_width, int mode_height, int logical_width, int logical_height);

// Whether a framebuffer is one a real scale gives the window (at most
// MostScale device pixels a window pixel, none below zero). GLFW 3.3 on
// Wayland reads the window's scale through its list of the outputs the window
// is on; given an output not its own, it asked the driver for a buffer of
// 96224 x 65184 pixels, and Mesa, failing to make it, crashed at the next
// frame.
bool buffer_fits_window(int window_width, int window_height, int buffer_width, int buffer_height);

// After the window is made: on Wayland, starts listening beside GLFW, on a
// queue of the program's own, for which compositor it is, its outputs and the
// pointer at each press; waits (within a deadline) until the compositor has
// told what it has. Where the compositor does not answer, it sets the window's
// close flag, so that the drawing loop ends before it waits again.
void watch_window_system(GLFWwindow* window);
// Before glfwTerminate: lets go of what watch_window_system made.
void stop_watching_window_system();

// After each wait for events: handles what the compositor said on the
// program's own queue, which GLFW's wait has read with its own events; never
// waits and runs none of GLFW's handlers. True when what is known of the
// screens has changed.
bool take_window_system_events();

// What is known of the compositor and its outputs, as the events taken so
// far tell it: nothing off Wayland, where the window system does not scale
// windows.
ScreenFacts screen_facts();

// The image description that a Wayland compositor with colour management
// prefers for the window (that of the output showing it); false where there
// is none (X11, Windows, a compositor or a release without the protocol).
bool window_image_description(GLFWwindow* window, ImageDescription* description);

// The colour profile files the compositor says it applies to its outputs,
// each output by its connector name ("" for none); empty where it says
// nothing of them (only KWin does).
std::vector<OutputProfileTold> output_profiles_applied();

// The process that serves the window's Wayland connection (its socket's
// peer), which is the compositor or what started it on that socket; 0 off
// Wayland.
int compositor_process();

// True once after the compositor said that its description for the window
// changed, in the events taken so far (never where it has no colour
// management, or was not asked yet).
bool window_colours_changed();

// The pointer's x, in window coordinates, at the left press that GLFW has
// just reported, where the window system says it apart from GLFW (Wayland);
// false elsewhere, where GLFW's cursor position is the press's.
bool cursor_x_at_press(GLFWwindow* window, double* x);

// True where a release made while the pointer was away from the window can be
// lost: on Wayland a compositor may hand the pointer, button held, to another
// surface (KWin gives it to libdecor's title bar), and the release goes there.
// An X server sends the release to the window that had the press.
bool pointer_may_have_been_released_elsewhere();
