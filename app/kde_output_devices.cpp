// What KWin says of each output on kde_output_device_v2, which any client
// may bind: the colour profile it applies there. A profile file named in the
// display settings is applied only with the profile source ICC (version 7);
// before that source existed, a file named was a file applied. Read on the
// program's own queue, with the rest of platform_wayland.cpp's events.
#include "platform_wayland.h"

#ifdef ORVANTA_KDE_OUTPUT_DEVICE
#include "kde-output-device-v2-client-protocol.h"
#endif

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace wayland {

#ifdef ORVANTA_KDE_OUTPUT_DEVICE
namespace {

// Each output's state as of its last done; the next one as it comes.
struct Device {
    uint32_t name = 0; // in the registry
    kde_output_device_v2* device = nullptr;
    std::string connector, path, next_connector, next_path;
    uint32_t source = 0, next_source = 0;
    std::vector<kde_output_device_mode_v2*> modes; // each an object, until KWin removes it
};
struct Devices {
    std::list<Device> known; // the listeners hold pointers to its entries
    bool changed = false;
};
Devices devices;

// The profile file from 5; the source it is applied from, from 7.
constexpr uint32_t FirstWithPath = 5, Newest = 7;

// Every event the program has no use for, whatever it carries.
template <typename Handler> struct Ignored;
template <typename... Args> struct Ignored<void (*)(Args...)> {
    static void event(Args...) {}
};
template <typename Handler> void ignore(Handler& handler) {
    handler = Ignored<Handler>::event;
}

Device& of(void* data) {
    return *static_cast<Device*>(data);
}

void on_mode_removed(void* data, kde_output_device_mode_v2* mode) {
    std::vector<kde_output_device_mode_v2*>& modes = of(data).modes;
    modes.erase(std::remove(modes.begin(), modes.end(), mode), modes.end());
    kde_output_device_mode_v2_destroy(mode);
}
kde_output_device_mode_v2_listener make_mode_listener() {
    kde_output_device_mode_v2_listener l{};
    ignore(l.size), ignore(l.refresh), ignore(l.preferred);
    l.removed = on_mode_removed;
    return l;
}
const kde_output_device_mode_v2_listener mode_listener = make_mode_listener();

void on_mode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
    kde_output_device_mode_v2_add_listener(mode, &mode_listener, data);
    of(data).modes.push_back(mode);
}
void on_name(void* data, kde_output_device_v2*, const char* name) {
    of(data).next_connector = name ? name : "";
}
void on_icc_profile_path(void* data, kde_output_device_v2*, const char* path) {
    of(data).next_path = path ? path : "";
}
void on_color_profile_source(void* data, kde_output_device_v2*, uint32_t source) {
    of(data).next_source = source;
}
void on_done(void* data, kde_output_device_v2*) {
    Device& d = of(data);
    if (d.connector != d.next_connector || d.path != d.next_path || d.source != d.next_source)
        devices.changed = true;
    d.connector = d.next_connector, d.path = d.next_path, d.source = d.next_source;
}

kde_output_device_v2_listener make_listener() {
    kde_output_device_v2_listener l{};
    ignore(l.geometry), ignore(l.current_mode), ignore(l.scale), ignore(l.edid);
    ignore(l.enabled), ignore(l.uuid), ignore(l.serial_number), ignore(l.eisa_id);
    ignore(l.capabilities), ignore(l.overscan), ignore(l.vrr_policy), ignore(l.rgb_range);
    ignore(l.high_dynamic_range), ignore(l.sdr_brightness), ignore(l.wide_color_gamut);
    ignore(l.auto_rotate_policy), ignore(l.brightness_metadata), ignore(l.brightness_overrides);
    ignore(l.sdr_gamut_wideness);
    l.mode = on_mode, l.done = on_done, l.name = on_name;
    l.icc_profile_path = on_icc_profile_path, l.color_profile_source = on_color_profile_source;
    return l;
}
const kde_output_device_v2_listener device_listener = make_listener();

// The interfaces have no request to end them: only the proxies go.
void destroy(Device& d) {
    for (kde_output_device_mode_v2* mode : d.modes)
        kde_output_device_mode_v2_destroy(mode);
    kde_output_device_v2_destroy(d.device);
}

} // namespace

bool bind_kde_output_device(wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    if (std::strcmp(interface, kde_output_device_v2_interface.name) != 0) return false;
    if (version < FirstWithPath) return true; // it names no profile
    Device& d = devices.known.emplace_back();
    d.name = name;
    d.device = static_cast<kde_output_device_v2*>(wl_registry_bind(
        registry, name, &kde_output_device_v2_interface, version < Newest ? version : Newest));
    kde_output_device_v2_add_listener(d.device, &device_listener, &d);
    return true;
}

void forget_kde_output_device(uint32_t name) {
    devices.known.remove_if([&](Device& d) {
        if (d.name != name) return false;
        destroy(d);
        devices.changed = true;
        return true;
    });
}

void forget_kde_output_devices() {
    for (Device& d : devices.known)
        destroy(d);
    devices = Devices{};
}

bool take_kde_output_changes() {
    const bool changed = devices.changed;
    devices.changed = false;
    return changed;
}

std::vector<OutputProfileTold> kde_output_profiles() {
    std::vector<OutputProfileTold> told;
    for (const Device& d : devices.known) {
        const unsigned version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(d.device));
        told.push_back({d.connector, kde_profile_applied(version, d.path, d.source) ? d.path : ""});
    }
    return told;
}

#else

bool bind_kde_output_device(wl_registry*, uint32_t, const char*, uint32_t) {
    return false;
}
void forget_kde_output_device(uint32_t) {}
void forget_kde_output_devices() {}
bool take_kde_output_changes() {
    return false;
}
std::vector<OutputProfileTold> kde_output_profiles() {
    return {};
}

#endif

} // namespace wayland
