// What the program learns from a Wayland compositor beside GLFW, on an
// event queue of its own: which compositor it is (by the globals it offers),
// each output's device and logical size (wl_output and xdg-output, by the
// output's name in the registry), where the pointer was at each press,
// which GLFW 3.4 can get wrong right after the pointer enters (its enter event
// does not move GLFW's cursor), and how it drives the window's output. That
// queue is read along with GLFW's, and its events are taken after each wait,
// never inside a fit; every wait on it has a deadline.
#include "platform_wayland.h"
#include "platform.h"

#include "fit/compositors.h"
#include "press_queue.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#ifdef ORVANTA_COLOUR_MANAGEMENT
#include "color-management-v1-client-protocol.h"
#endif

#include <GLFW/glfw3.h>
#include <wayland-client.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

using namespace wayland;

namespace {

// GLFW 3.3 takes each output a surface enters for one of its own (3.4 tags
// its objects and passes over others'): an output bound here would reach its
// handlers, which read this program's data as GLFW's, and make the window's
// scale a billion. So before 3.4 the outputs are GLFW's own, each with an
// xdg-output of the program's, and GLFW's monitor callback says when one
// goes; from 3.4 the program binds its own, known by their registry names.
#if defined(GLFW_PLATFORM)
constexpr bool OwnOutputs = true;
#else
constexpr bool OwnOutputs = false;
#endif

// One output: bound by the program itself, as GLFW's own wl_output goes when
// the output does, and its address may then be another's; or, before 3.4,
// GLFW's, forgotten as GLFW lets it go.
struct Output {
    uint32_t name = 0;              // in the registry, where bound here
    GLFWmonitor* monitor = nullptr; // where the wl_output is GLFW's
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    int device_width = 0, device_height = 0;
    bool rotated = false; // a quarter turn: the mode's sides are the other way round
    int logical_width = 0, logical_height = 0;
    std::string connector;
};

constexpr uint32_t LeftButton = 0x110; // BTN_LEFT of linux/input-event-codes.h

struct Watch {
    bool tried = false;
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_surface* surface = nullptr; // the window's
    wl_registry* registry = nullptr;
    zxdg_output_manager_v1* outputs = nullptr;
#ifdef ORVANTA_COLOUR_MANAGEMENT
    wp_color_manager_v1* colours = nullptr;
    // Kept, as it says when the compositor's description for the window
    // changes (another output, another setting).
    wp_color_management_surface_feedback_v1* feedback = nullptr;
#endif
    bool colours_changed = false;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    std::list<Output> known;          // the listeners hold pointers to its entries
    std::vector<std::string> globals; // every interface offered, for who it is
    bool screens_changed = false;
    PointerPresses pointer_presses;
};
Watch watch;

void screens_changed() {
    watch.screens_changed = true;
}

void on_logical_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void on_logical_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logical_width = width, output->logical_height = height;
    screens_changed();
}
void on_xdg_output_done(void*, zxdg_output_v1*) {}
void on_output_name(void* data, zxdg_output_v1*, const char* name) {
    static_cast<Output*>(data)->connector = name ? name : "";
}
void on_output_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdg_output_listener = {on_logical_position, on_logical_size,
                                                     on_xdg_output_done, on_output_name,
                                                     on_output_description};

void on_geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                 const char*, int32_t transform) {
    static_cast<Output*>(data)->rotated = transform % 2 == 1; // 90, 270 and their flips
    screens_changed();
}
void on_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* output = static_cast<Output*>(data);
    output->device_width = width, output->device_height = height;
    screens_changed();
}
void on_wl_output_done(void*, wl_output*) {}
void on_scale(void*, wl_output*, int32_t) {}
// Bound at version 3, wl_output has just these events: its name is
// xdg-output's.
wl_output_listener make_output_listener() {
    wl_output_listener listener{};
    listener.geometry = on_geometry;
    listener.mode = on_mode;
    listener.done = on_wl_output_done;
    listener.scale = on_scale;
    return listener;
}
const wl_output_listener wl_output_listener_ = make_output_listener();

void ask_about(Output& o) {
    if (o.xdg || !watch.outputs) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(watch.outputs, o.output);
    zxdg_output_v1_add_listener(o.xdg, &xdg_output_listener, &o);
}

void forget(Output& o) {
    if (o.xdg) zxdg_output_v1_destroy(o.xdg);
    if (o.monitor) return; // GLFW's to let go
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(o.output)) >= 3)
        wl_output_release(o.output);
    else
        wl_output_destroy(o.output);
}

void on_enter(void*, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t) {
    watch.pointer_presses.entered(surface == watch.surface, wl_fixed_to_double(x));
}
void on_leave(void*, wl_pointer*, uint32_t, wl_surface*) {
    watch.pointer_presses.left();
}
void on_motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t) {
    watch.pointer_presses.moved(wl_fixed_to_double(x));
}
void on_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    if (button == LeftButton && state == WL_POINTER_BUTTON_STATE_PRESSED)
        watch.pointer_presses.left_pressed();
}
void on_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
// Version 1 of wl_pointer has just these events, and needs no more.
wl_pointer_listener make_pointer_listener() {
    wl_pointer_listener listener{};
    listener.enter = on_enter;
    listener.leave = on_leave;
    listener.motion = on_motion;
    listener.button = on_button;
    listener.axis = on_axis;
    return listener;
}
const wl_pointer_listener pointer_listener = make_pointer_listener();

void on_capabilities(void*, wl_seat* seat, uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !watch.pointer) {
        watch.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(watch.pointer, &pointer_listener, nullptr);
    }
}
wl_seat_listener make_seat_listener() {
    wl_seat_listener listener{};
    listener.capabilities = on_capabilities;
    return listener;
}
const wl_seat_listener seat_listener = make_seat_listener();

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
    const std::string_view which = interface;
    watch.globals.emplace_back(which);
    if (which == zxdg_output_manager_v1_interface.name && !watch.outputs) {
        watch.outputs = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, version < 3 ? version : 3));
        for (Output& o : watch.known)
            ask_about(o);
    } else if (which == wl_output_interface.name && !OwnOutputs) {
        screens_changed(); // GLFW's monitor for it comes with its own events
    } else if (which == wl_output_interface.name) {
        Output& o = watch.known.emplace_back();
        o.name = name;
        o.output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, version < 3 ? version : 3));
        wl_output_add_listener(o.output, &wl_output_listener_, &o);
        ask_about(o);
        screens_changed();
    }
#ifdef ORVANTA_COLOUR_MANAGEMENT
    else if (which == wp_color_manager_v1_interface.name && !watch.colours)
        watch.colours = static_cast<wp_color_manager_v1*>(
            wl_registry_bind(registry, name, &wp_color_manager_v1_interface, 1));
#endif
    else if (bind_kde_output_device(registry, name, interface, version))
        return; // KWin's word on each output's colour profile
    else if (which == wl_seat_interface.name && !watch.seat) {
        watch.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(watch.seat, &seat_listener, nullptr);
    }
}
void on_global_remove(void*, wl_registry*, uint32_t name) {
    forget_kde_output_device(name);
    watch.known.remove_if([&](Output& o) {
        if (o.name != name) return false;
        forget(o);
        screens_changed();
        return true;
    });
}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

// Before 3.4: the outputs GLFW has that are not known here yet.
void take_glfw_outputs(wl_output* (*wayland_output)(GLFWmonitor*)) {
    if (OwnOutputs) return;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        if (std::any_of(watch.known.begin(), watch.known.end(),
                        [&](const Output& o) { return o.monitor == monitors[i]; }))
            continue;
        wl_output* output = wayland_output(monitors[i]);
        if (!output) continue;
        Output& o = watch.known.emplace_back();
        o.monitor = monitors[i];
        o.output = output;
        ask_about(o);
        screens_changed();
    }
}
// Called inside GLFW's wait, before GLFW lets the output go; a new one is
// taken after the wait.
void on_monitor(GLFWmonitor* monitor, int event) {
    if (event != GLFW_DISCONNECTED) return;
    watch.known.remove_if([&](Output& o) {
        if (o.monitor != monitor) return false;
        forget(o);
        screens_changed();
        return true;
    });
}

// A round trip on the program's own queue. Its read can queue GLFW's events
// too. Left queued, they would outlast a connection that breaks at the next
// read (the driver's, at a swap): libwayland then dispatches no more of them,
// and GLFW, finding its queue never empties, waits in a busy loop. So they
// are handed to GLFW's handlers at once, and a broken connection closes the
// window, so that the drawing loop ends before it waits again.
bool round_trip(GLFWwindow* window) {
    if (round_trip_within(watch.display, watch.queue, AnswerSeconds) == Answer::Given &&
        wl_display_dispatch_pending(watch.display) >= 0)
        return true;
    glfwSetWindowShouldClose(window, GLFW_TRUE);
    return false;
}

// The queue, the registry on it and what it binds; false off Wayland.
bool watching(GLFWwindow* window) {
    if (watch.tried) return watch.queue != nullptr;
    watch.tried = true;
    const GlfwNative& glfw = glfw_native();
    if (!on_wayland() || !glfw.display || !glfw.monitor || !glfw.window) return false;
    watch.display = glfw.display();
    watch.surface = glfw.window(window);
    if (!watch.display || !watch.surface) return false;
    watch.queue = wl_display_create_queue(watch.display);
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(watch.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), watch.queue);
    watch.registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(watch.registry, &registry_listener, nullptr);
    if (!OwnOutputs) glfwSetMonitorCallback(on_monitor);
    // The globals; then the seat's pointer and what each output says of itself.
    if (!round_trip(window)) return false;
    take_glfw_outputs(glfw.monitor);
    return round_trip(window);
}

#ifdef ORVANTA_COLOUR_MANAGEMENT
// The image description the compositor prefers for the window's surface: the
// one of the output it shows the surface on.
struct Described {
    bool ready = false, done = false;
    ImageDescription description;
};
// A description that failed is one that never becomes ready.
void on_description_failed(void*, wp_image_description_v1*, uint32_t, const char*) {}
void on_description_ready(void* data, wp_image_description_v1*, uint32_t) {
    static_cast<Described*>(data)->ready = true;
}
const wp_image_description_v1_listener description_listener = {on_description_failed,
                                                               on_description_ready};

ImageDescription& described(void* data) {
    return static_cast<Described*>(data)->description;
}
void on_info_done(void* data, wp_image_description_info_v1*) {
    static_cast<Described*>(data)->done = true;
}
void on_info_icc(void*, wp_image_description_info_v1*, int32_t fd, uint32_t) {
    ::close(fd);
}
void on_info_primaries(void* data, wp_image_description_info_v1*, int32_t rx, int32_t ry,
                       int32_t gx, int32_t gy, int32_t bx, int32_t by, int32_t wx, int32_t wy) {
    ImageDescription& d = described(data);
    const int32_t p[8] = {rx, ry, gx, gy, bx, by, wx, wy};
    std::copy(p, p + 8, d.primaries);
    d.have_primaries = true;
}
void on_info_primaries_named(void* data, wp_image_description_info_v1*, uint32_t primaries) {
    described(data).primaries_named = primaries;
}
// A power curve is SDR: nothing to learn from its exponent.
void on_info_tf_power(void*, wp_image_description_info_v1*, uint32_t) {}
void on_info_tf_named(void* data, wp_image_description_info_v1*, uint32_t tf) {
    described(data).transfer_named = tf;
}
void on_info_luminances(void* data, wp_image_description_info_v1*, uint32_t, uint32_t max,
                        uint32_t reference) {
    ImageDescription& d = described(data);
    d.have_luminances = true;
    d.max_luminance = max, d.reference_luminance = reference;
}
void on_info_target_primaries(void*, wp_image_description_info_v1*, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t, int32_t, int32_t) {}
void on_info_target_luminance(void*, wp_image_description_info_v1*, uint32_t, uint32_t) {}
void on_info_target_max(void*, wp_image_description_info_v1*, uint32_t) {}
const wp_image_description_info_v1_listener info_listener = {on_info_done,
                                                             on_info_icc,
                                                             on_info_primaries,
                                                             on_info_primaries_named,
                                                             on_info_tf_power,
                                                             on_info_tf_named,
                                                             on_info_luminances,
                                                             on_info_target_primaries,
                                                             on_info_target_luminance,
                                                             on_info_target_max,
                                                             on_info_target_max};
#endif

} // namespace

void watch_window_system(GLFWwindow* window) {
    quiet_gtk_decorations(false); // where libdecor loads its plugin with the first window
    watching(window);
}

bool take_window_system_events() {
    if (!watch.queue) return false;
    take_glfw_outputs(glfw_native().monitor);
    // Only what has been read with GLFW's events: nothing here waits.
    wl_display_dispatch_queue_pending(watch.display, watch.queue);
    const bool changed = watch.screens_changed;
    watch.screens_changed = false;
    return changed;
}

ScreenFacts screen_facts() {
    ScreenFacts facts;
    if (!watch.queue || !watch.outputs) return facts;
    facts.outputs_known = true;
    std::vector<std::string_view> globals(watch.globals.begin(), watch.globals.end());
    facts.compositor = identify_compositor(globals);
    for (const Output& o : watch.known) {
        OutputFacts f;
        f.name = o.name;
        f.connector = o.connector;
        int width = o.device_width, height = o.device_height;
        bool rotated = o.rotated;
        if (o.monitor) {
            const GLFWvidmode* mode = glfwGetVideoMode(o.monitor);
            width = mode ? mode->width : 0, height = mode ? mode->height : 0;
            rotated = turned_by_its_sides(width, height, o.logical_width, o.logical_height);
        }
        f.sizes = {rotated ? height : width, rotated ? width : height, o.logical_width,
                   o.logical_height};
        facts.outputs.push_back(f);
    }
    return facts;
}

#ifdef ORVANTA_COLOUR_MANAGEMENT
namespace {
void on_preferred_changed(void*, wp_color_management_surface_feedback_v1*, uint32_t) {
    watch.colours_changed = true;
}
const wp_color_management_surface_feedback_v1_listener feedback_listener = {on_preferred_changed};
} // namespace
#endif

bool window_colours_changed() {
    const bool changed = watch.colours_changed || take_kde_output_changes();
    watch.colours_changed = false;
    return changed;
}

std::vector<OutputProfileTold> output_profiles_applied() {
    return kde_output_profiles();
}

bool window_image_description(GLFWwindow* window, ImageDescription* description) {
#ifdef ORVANTA_COLOUR_MANAGEMENT
    if (!watching(window) || !watch.colours) return false;
    if (!watch.feedback) {
        watch.feedback = wp_color_manager_v1_get_surface_feedback(watch.colours, watch.surface);
        wp_color_management_surface_feedback_v1_add_listener(watch.feedback, &feedback_listener,
                                                             nullptr);
    }
    // Only this queue is read here.
    auto* preferred = wp_color_management_surface_feedback_v1_get_preferred(watch.feedback);
    Described got;
    wp_image_description_v1_add_listener(preferred, &description_listener, &got);
    bool known = false;
    // Its information may be asked for only once it is ready.
    if (round_trip_within(watch.display, watch.queue, AnswerSeconds) == Answer::Given &&
        got.ready) {
        auto* info = wp_image_description_v1_get_information(preferred);
        wp_image_description_info_v1_add_listener(info, &info_listener, &got);
        known = round_trip_within(watch.display, watch.queue, AnswerSeconds) == Answer::Given &&
                got.done;
        wp_image_description_info_v1_destroy(info);
    }
    wp_image_description_v1_destroy(preferred);
    if (known) *description = got.description;
    return known;
#else
    (void)window, (void)description;
    return false; // wayland-protocols of this release has no colour management
#endif
}

void stop_watching_window_system() {
    if (!watch.queue) return;
    if (!OwnOutputs) glfwSetMonitorCallback(nullptr);
    for (Output& o : watch.known)
        forget(o);
    watch.known.clear();
    if (watch.outputs) zxdg_output_manager_v1_destroy(watch.outputs);
#ifdef ORVANTA_COLOUR_MANAGEMENT
    if (watch.feedback) wp_color_management_surface_feedback_v1_destroy(watch.feedback);
    if (watch.colours) wp_color_manager_v1_destroy(watch.colours);
#endif
    forget_kde_output_devices();
    if (watch.pointer) wl_pointer_destroy(watch.pointer);
    if (watch.seat) wl_seat_destroy(watch.seat);
    if (watch.registry) wl_registry_destroy(watch.registry);
    wl_event_queue_destroy(watch.queue);
    watch = Watch{};
    watch.tried = true; // once stopped, for good
}

bool cursor_x_at_press(GLFWwindow* window, double* x) {
    if (!watching(window) || !watch.pointer) return false;
    wl_display_dispatch_queue_pending(watch.display, watch.queue);
    return watch.pointer_presses.take(x);
}
