#include "clients.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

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
    int applier; // which of Appliers puts it on the screen
};
constexpr NightLightSource Sources[] = {
    {NightLightDesktop::Kde, "org.kde.KWin", "/org/kde/KWin/NightLight", "org.kde.KWin.NightLight",
     "running", "currentTemperature", 0},
    // Plasma 5 (Debian 12) calls it Night Color.
    {NightLightDesktop::KdeNightColor, "org.kde.KWin", "/ColorCorrect", "org.kde.kwin.ColorCorrect",
     "running", "currentTemperature", 0},
    {NightLightDesktop::Gnome, "org.gnome.SettingsDaemon.Color", "/org/gnome/SettingsDaemon/Color",
     "org.gnome.SettingsDaemon.Color", "NightLightActive", "Temperature", 1},
};
constexpr int SourceCount = sizeof Sources / sizeof Sources[0];

// The services whose processes put a night light on the screen: KWin its
// own, mutter GNOME's colour daemon's.
constexpr const char* Appliers[] = {"org.kde.KWin", "org.gnome.Mutter.DisplayConfig"};
constexpr int MutterApplier = 1;
static_assert(sizeof Appliers / sizeof Appliers[0] == NightLights::ApplierCount, "");

// A process's parent, from /proc; 0 where it is gone.
int parent_of(int pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    // "pid (name) state ppid ...": the name may hold anything, even ") ".
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    int parent = 0;
    if (!end || std::sscanf(end + 1, " %*c %d", &parent) != 1) return 0;
    return parent;
}

// What a GetAll reply of `source` says; NotFound where nothing answered.
NightLight night_light_of(sd_bus_message* reply, const NightLightSource& source) {
    NightLight night;
    if (!reply) return night;
    bool running = false;
    unsigned temperature = 0;
    each_property(reply, [&](const char* name, unsigned value) {
        if (std::strcmp(name, source.running) == 0) running = value != 0;
        if (std::strcmp(name, source.temperature) == 0) temperature = value;
    });
    return night_light_told(source.desktop, running, temperature);
}

} // namespace

void NightLights::ask() {
    if (waiting_ > 0) {
        again_ = true;
        return;
    }
    listen();
    waiting_ = SourceCount + ApplierCount;
    for (int i = 0; i < SourceCount; ++i) {
        const NightLightSource& s = Sources[i];
        sd_bus_message* call =
            link_.method(s.service, s.object, "org.freedesktop.DBus.Properties", "GetAll");
        if (call && sd_bus_message_append(call, "s", s.interface) < 0)
            call = sd_bus_message_unref(call);
        link_.call(call, [this, i](sd_bus_message* reply) {
            answered(i, night_light_of(reply, Sources[i]));
        });
    }
    // The bus tells who owns a name; the owner itself cannot be asked that.
    for (int i = 0; i < ApplierCount; ++i) {
        sd_bus_message* call = link_.method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        if (call && sd_bus_message_append(call, "s", Appliers[i]) < 0)
            call = sd_bus_message_unref(call);
        link_.call(call, [this, i](sd_bus_message* reply) {
            uint32_t pid = 0;
            if (!reply || sd_bus_message_read(reply, "u", &pid) < 0) pid = 0;
            applier_[i] = int(pid);
            answered(-1, NightLight{});
        });
    }
}

// A change of a night light's properties, or of who owns its name, is asked
// again in full: a signal is only a hint, and anyone may send one.
int NightLights::on_change(sd_bus_message* /*m*/, void* self, sd_bus_error* /*error*/) {
    static_cast<NightLights*>(self)->ask();
    return 0;
}

void NightLights::listen() {
    sd_bus* bus = link_.open();
    if (!bus || listening_on_ == link_.generation()) return;
    listening_on_ = link_.generation();
    for (const NightLightSource& s : Sources) {
        const std::string changed = std::string("type='signal',sender='") + s.service + "',path='" +
                                    s.object +
                                    "',interface='org.freedesktop.DBus.Properties',"
                                    "member='PropertiesChanged'";
        sd_bus_add_match_async(bus, nullptr, changed.c_str(), on_change, nullptr, this);
    }
    // Each name whose owner counts, once: the sources' and the appliers'.
    std::vector<std::string> names(std::begin(Appliers), std::end(Appliers));
    for (const NightLightSource& s : Sources)
        if (std::find(names.begin(), names.end(), s.service) == names.end())
            names.push_back(s.service);
    for (const std::string& name : names) {
        const std::string owner = std::string("type='signal',sender='org.freedesktop.DBus',"
                                              "member='NameOwnerChanged',arg0='") +
                                  name + "'";
        sd_bus_add_match_async(bus, nullptr, owner.c_str(), on_change, nullptr, this);
    }
}

void NightLights::answered(int source, const NightLight& night) {
    if (source >= 0) found_[source] = night;
    if (--waiting_ > 0) return;
    NightLight told;
    int from = -1; // the source told
    for (int i = 0; i < SourceCount; ++i) {
        const NightLight& n = found_[i];
        if (n.on || (n.desktop != NightLightDesktop::NotFound && from < 0)) told = n, from = i;
        if (n.on) break;
    }
    if (told.desktop != NightLightDesktop::NotFound) {
        told.applied_by = applier_[Sources[from].applier];
        told.applied_by_parent = told.applied_by > 0 ? parent_of(told.applied_by) : 0;
    }
    tell_(told, applier_[MutterApplier]);
    if (again_) {
        again_ = false;
        ask();
    }
}
