/*
 * Asks mutter over D-Bus for its display state and tells, for each monitor, the scales offered in
 * the mode it now runs. The reply passes from ask's callback to monitors_of, which calls
 * read_monitor for each monitor, and that calls is_current for each mode. All of them move one
 * read cursor in the same message, so each must consume its part whole before the container around
 * it can be left. One call is out at a time, and asks made meanwhile are folded into one more.
 */
#include "clients.h"

#include <cstring>

namespace {
// True when the a{sv} at hand says "is-current": true.
bool is_current(sd_bus_message* m) {
    bool current = false;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) return false;
        if (key && std::strcmp(key, "is-current") == 0) {
            int value = 0;
            if (sd_bus_message_read(m, "v", "b", &value) < 0) return false;
            current = value != 0;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            // Unwanted values are skipped, not ignored: an entry with unread contents cannot be
            // exited.
            return false;
        }
        if (sd_bus_message_exit_container(m) < 0) return false;
    }
    sd_bus_message_exit_container(m);
    return current;
}

// One monitor: ((connector, vendor, product, serial), modes, properties).
bool read_monitor(sd_bus_message* m, OfferedScales* monitor) {
    const char* connector = nullptr;
    // Null pointers drop the vendor, product and serial. The connector points into the message, so
    // it is copied below.
    if (sd_bus_message_read(m, "(ssss)", &connector, nullptr, nullptr, nullptr) < 0) return false;
    monitor->connector = connector ? connector : "";
    if (sd_bus_message_enter_container(m, 'a', "(siiddada{sv})") < 0) return false;
    while (sd_bus_message_enter_container(m, 'r', "siiddada{sv}") > 0) {
        const char* id = nullptr;
        int width = 0, height = 0;
        double refresh = 0, preferred = 0;
        if (sd_bus_message_read(m, "siidd", &id, &width, &height, &refresh, &preferred) < 0)
            return false;
        // Held aside because the properties that mark the current mode follow the scales. If the
        // second of three modes is current, its size and scales alone reach the monitor.
        std::vector<double> scales;
        if (sd_bus_message_enter_container(m, 'a', "d") < 0) return false;
        double scale = 0;
        while (sd_bus_message_read(m, "d", &scale) > 0)
            scales.push_back(scale);
        if (sd_bus_message_exit_container(m) < 0) return false;
        if (is_current(m)) {
            monitor->width = width, monitor->height = height;
            monitor->scales = scales;
        }
        if (sd_bus_message_exit_container(m) < 0) return false;
    }
    return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_skip(m, "a{sv}") >= 0;
}

// The reply's monitors, each with the scales of its current mode; empty
// where the reply is none or not what mutter sends.
std::vector<OfferedScales> monitors_of(sd_bus_message* reply) {
    std::vector<OfferedScales> monitors;
    uint32_t serial = 0;
    if (reply && sd_bus_message_read(reply, "u", &serial) >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "((ssss)a(siiddada{sv})a{sv})") > 0) {
        while (sd_bus_message_enter_container(reply, 'r', "(ssss)a(siiddada{sv})a{sv}") > 0) {
            OfferedScales monitor;
            // One malformed monitor discards the whole list, those already read included.
            if (!read_monitor(reply, &monitor)) return {};
            // A monitor without a current mode has no scales and is left out.
            if (!monitor.scales.empty()) monitors.push_back(monitor);
            if (sd_bus_message_exit_container(reply) < 0) break;
        }
    }
    return monitors;
}

} // namespace

void GnomeScales::ask() {
    if (asking_) {
        again_ = true;
        return;
    }
    asking_ = true;
    link_.call(link_.method("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                            "org.gnome.Mutter.DisplayConfig", "GetCurrentState"),
               [this](sd_bus_message* reply) {
                   // Cleared before asking again, or ask() would merely set again_ and return with
                   // no call out. A missing reply is told too, as an empty list.
                   asking_ = false;
                   tell_(monitors_of(reply));
                   if (again_) again_ = false, ask();
               });
}
