// X11 and Wayland: the ramp and the ICC profile from the X server, where it
// is a real one; how a Wayland compositor drives the output; Night Light
// from KWin or GNOME's settings daemon on the session bus.
#include "colour_facts.h"

#include "platform.h"
#include "profile_text.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <systemd/sd-bus.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Xwayland keeps a ramp it never applies, of values that were never set: it
// says nothing about the screen. Xwayland 23 and later name themselves with
// an extension; before, only their outputs' names tell.
bool is_xwayland(Display* display, const std::string& output_name) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    return xwayland_output_name(output_name);
}

// The profile a colour manager (colord, gsd-color, a calibration loader)
// put on the root window for a screen. Anyone on the display can
// put anything there: its size is asked first, and only a profile's worth
// of bytes is read.
void read_icc_profile(Display* display, int screen_number, ColourFacts* facts) {
    facts->profile_property = profile_property_of(screen_number);
    const Atom atom = XInternAtom(display, facts->profile_property.c_str(), True);
    if (atom == None) return;
    const Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, atom, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &left, &data) != Success)
        return;
    if (data) XFree(data), data = nullptr;
    if (type == None || format != 8 || left == 0) return;
    if (left > MostProfileBytes) {
        facts->profile_unread_bytes = left;
        return;
    }
    // In 32-bit units, rounded up.
    const long length = static_cast<long>((left + 3) / 4);
    if (XGetWindowProperty(display, root, atom, 0, length, False, AnyPropertyType, &type, &format,
                           &items, &left, &data) != Success)
        return;
    if (data && format == 8 && items > 0) {
        const ProfileText text = read_profile_text(data, items);
        facts->profile_name = text.name;
        facts->profile_unnamed = text.is_profile && text.name.empty();
        if (!text.is_profile) facts->profile_junk_bytes = items;
    }
    if (data) XFree(data);
}

// Looked up, not linked: GLFW 3.3's Wayland build, which the package may run
// with, has no X11 entry points.
Display* glfw_x11_display() {
    using Get = Display* (*)();
    static const Get get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
    return get ? get() : nullptr;
}

// The number of the screen at `monitor` in the X convention for profiles:
// Xinerama's order, which is RandR's list of monitors; 0 where none there
// holds it.
int profile_screen_number(Display* display, const ScreenRect& monitor) {
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::vector<ScreenRect> screens;
    for (int i = 0; listed && i < count; ++i)
        screens.push_back({listed[i].x, listed[i].y, listed[i].width, listed[i].height});
    if (listed) XRRFreeMonitors(listed);
    return std::max(0, screen_holding_most(monitor, screens));
}

void read_x11(GLFWwindow* window, ColourFacts* facts) {
    Display* display = glfw_x11_display();
    if (!display) return;
    GLFWmonitor* monitor = monitor_holding(window);
    const char* name = monitor ? glfwGetMonitorName(monitor) : nullptr;
    facts->output_name = name ? name : "";
    if (!is_xwayland(display, facts->output_name)) {
        facts->ramp_known = read_gamma_ramp(monitor, &facts->ramp);
        facts->ramp_reset_by_xrandr = true;
    }
    read_icc_profile(display, profile_screen_number(display, monitor_rect(monitor)), facts);
}

// A second is long for a desktop service, and short enough at a release.
constexpr uint64_t BusAnswerMicroseconds = 1000000;

// Every property of `interface` on `object` of `service`, without starting
// the service where it is not running: a desktop this is not stays off.
sd_bus_message* get_all(sd_bus* bus, const char* service, const char* object,
                        const char* interface) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, service, object,
                                       "org.freedesktop.DBus.Properties", "GetAll") < 0)
        return nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_message_append(call, "s", interface) >= 0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0)
        sd_bus_call(bus, call, BusAnswerMicroseconds, &error, &reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    return reply;
}

// Walks an a{sv} reply, giving each boolean and unsigned property to `take`.
template <typename Take> void each_property(sd_bus_message* reply, Take take) {
    if (sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0) return;
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* name = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read(reply, "s", &name) < 0 ||
            sd_bus_message_peek_type(reply, &type, &contents) < 0)
            return;
        if (contents && std::strcmp(contents, "b") == 0) {
            int value = 0;
            if (sd_bus_message_read(reply, "v", "b", &value) < 0) return;
            take(name, unsigned(value != 0));
        } else if (contents && std::strcmp(contents, "u") == 0) {
            uint32_t value = 0;
            if (sd_bus_message_read(reply, "v", "u", &value) < 0) return;
            take(name, unsigned(value));
        } else if (sd_bus_message_skip(reply, "v") < 0) {
            return;
        }
        if (sd_bus_message_exit_container(reply) < 0) return;
    }
}

// Where each desktop keeps its night light, and the properties that say
// whether it runs and how warm it is now.
struct NightLightSource {
    NightLightDesktop desktop;
    const char *service, *object, *interface, *running, *temperature;
};
constexpr NightLightSource NightLightSources[] = {
    {NightLightDesktop::Kde, "org.kde.KWin", "/org/kde/KWin/NightLight", "org.kde.KWin.NightLight",
     "running", "currentTemperature"},
    // Plasma 5 (Debian 12) calls it Night Color.
    {NightLightDesktop::KdeNightColor, "org.kde.KWin", "/ColorCorrect", "org.kde.kwin.ColorCorrect",
     "running", "currentTemperature"},
    {NightLightDesktop::Gnome, "org.gnome.SettingsDaemon.Color", "/org/gnome/SettingsDaemon/Color",
     "org.gnome.SettingsDaemon.Color", "NightLightActive", "Temperature"},
};

// What `source` says; NotFound where nothing answers there.
NightLight night_light_of(sd_bus* bus, const NightLightSource& source) {
    NightLight night;
    sd_bus_message* reply = get_all(bus, source.service, source.object, source.interface);
    if (!reply) return night;
    bool running = false;
    each_property(reply, [&](const char* name, unsigned value) {
        if (std::strcmp(name, source.running) == 0) running = value != 0;
        if (std::strcmp(name, source.temperature) == 0) night.temperature = value;
    });
    sd_bus_message_unref(reply);
    night.desktop = source.desktop;
    night.running = running;
    night.on = night_light_warms(night.temperature);
    return night;
}

} // namespace

NightLight session_night_light() {
    sd_bus* bus = nullptr;
    // No session bus (a bare X server, ssh): no desktop to ask.
    if (sd_bus_open_user(&bus) < 0) return NightLight{};
    NightLight found;
    for (const NightLightSource& source : NightLightSources) {
        const NightLight night = night_light_of(bus, source);
        if (night.on) {
            found = night;
            break;
        }
        if (found.desktop == NightLightDesktop::NotFound) found = night;
    }
    sd_bus_flush_close_unref(bus);
    return found;
}

ColourFacts gather_colour_facts(GLFWwindow* window) {
    ColourFacts facts;
    // A Wayland compositor keeps the ramps to itself, and may say how it
    // drives the output instead.
    ImageDescription description;
    if (!on_wayland())
        read_x11(window, &facts);
    else if (window_image_description(window, &description))
        facts.output = output_colours(description);
    facts.night_light = session_night_light();
    return facts;
}
