// What the program's two Wayland parts share: the compositor asked before
// GLFW starts and watched beside it (platform_wayland_start.cpp), and what
// it says of its outputs, the pointer and its colours (platform_wayland.cpp).
// Every wait on the compositor has a deadline.
#pragma once

#include "colour_path.h"

#include <wayland-client.h>

#include <vector>

struct GLFWmonitor;
struct GLFWwindow;

namespace wayland {

// Looked up, not linked: an X11-only GLFW 3.3 has none of them.
struct GlfwNative {
    wl_display* (*display)() = nullptr;
    wl_output* (*monitor)(GLFWmonitor*) = nullptr;
    wl_surface* (*window)(GLFWwindow*) = nullptr;
};

// GLFW's native entry points, where the GLFW in use has them.
const GlfwNative& glfw_native();

// How one request for an answer ended.
enum class Answer { Given, Closed, Garbled, None };

// A round trip on `queue` (GLFW's default one when null) that waits at most
// `seconds`: wl_display_roundtrip would wait for ever on a compositor that
// has stopped answering.
Answer round_trip_within(wl_display* display, wl_event_queue* queue, double seconds);

// Said wherever the compositor is found gone: at start, in the crash watch
// (with write, as a signal handler may), and at the end.
inline constexpr char LostConnection[] = "Orvanta lost its connection to the Wayland compositor.\n";

// Seconds a compositor has to answer. A live one answers in milliseconds,
// also on a busy machine; this is for one that never does.
inline constexpr double AnswerSeconds = 5;

// Where libdecor's GTK plugin runs GTK in the process: GTK's words are the
// program's to print, a lost connection's among them. Nothing elsewhere.
// `before_glfw`: GLib is loaded for it where it is installed.
void quiet_gtk_decorations(bool before_glfw);

// KWin's word on each output's colour profile (kde_output_devices.cpp): its
// global taken where `interface` is kde_output_device_v2 (true then), let
// go with it, and what it says, as of each output's last done.
bool bind_kde_output_device(wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version);
void forget_kde_output_device(uint32_t name);
void forget_kde_output_devices();
bool take_kde_output_changes(); // true once after a profile, a source or a name changed
std::vector<OutputProfileTold> kde_output_profiles();

} // namespace wayland
