// colord's displays and their default profiles, on the system bus. Only
// colord's own connection answers a call to it, and a signal is only a hint
// to ask again: nothing a signal carries is taken.
#include "clients.h"

#include <cstring>

namespace {

constexpr const char* Colord = "org.freedesktop.ColorManager";
constexpr const char* ColordPath = "/org/freedesktop/ColorManager";
constexpr const char* Properties = "org.freedesktop.DBus.Properties";

// The connector name in a device's metadata (a{ss}), "" where none.
std::string xrandr_name(sd_bus_message* m) {
    std::string name;
    if (sd_bus_message_enter_container(m, 'a', "{ss}") < 0) return name;
    const char *key = nullptr, *value = nullptr;
    // Reads on after a match, because sd-bus refuses to leave a container that has not been read
    // to its end. The name is copied, as the strings belong to the message.
    while (sd_bus_message_read(m, "{ss}", &key, &value) > 0)
        if (std::strcmp(key, "XRANDR_name") == 0) name = value;
    sd_bus_message_exit_container(m);
    return name;
}

// The first object path of an "ao", "" where it is empty.
std::string first_path(sd_bus_message* m) {
    std::string first;
    if (sd_bus_message_enter_container(m, 'a', "o") < 0) return first;
    const char* path = nullptr;
    // Later paths are read only to reach the end of the array, which leaving it requires.
    while (sd_bus_message_read(m, "o", &path) > 0)
        if (first.empty()) first = path;
    sd_bus_message_exit_container(m);
    return first;
}

} // namespace

void ColordProfiles::ask() {
    // However many requests come during a round, they add up to one more round after it, begun by
    // answered().
    if (asking_) {
        again_ = true;
        return;
    }
    listen();
    // Set before the call is sent: where it can't be sent, got_devices runs inside link_.call and
    // may finish the whole round there.
    asking_ = true;
    const unsigned round = ++round_;
    found_.clear(), profile_paths_.clear();
    sd_bus_message* call =
        link_.method(Colord, ColordPath, "org.freedesktop.ColorManager", "GetDevicesByKind");
    // The unref returns null, and link_.call answers a null message with a null reply, so a failed
    // append still moves the round on.
    if (call && sd_bus_message_append(call, "s", "display") < 0) call = sd_bus_message_unref(call);
    link_.call(call, [this, round](sd_bus_message* reply) { got_devices(round, reply); });
}

void ColordProfiles::got_devices(unsigned round, sd_bus_message* reply) {
    if (round != round_) return;
    std::vector<std::string> devices;
    if (reply && sd_bus_message_enter_container(reply, 'a', "o") >= 0) {
        const char* path = nullptr;
        while (sd_bus_message_read(reply, "o", &path) > 0)
            devices.emplace_back(path);
    }
    // One for each device and one for this function itself. Calls that fail at once are answered
    // inside the loop, and without the extra one the round could end before the last device was
    // asked. With two devices it starts at 3, and the three answers bring it to 0; with none, or
    // no reply, the 1 is used up below and an empty list is told.
    waiting_ = int(devices.size()) + 1;
    for (const std::string& device : devices) {
        sd_bus_message* call = link_.method(Colord, device.c_str(), Properties, "GetAll");
        if (call && sd_bus_message_append(call, "s", "org.freedesktop.ColorManager.Device") < 0)
            call = sd_bus_message_unref(call);
        link_.call(call, [this, round](sd_bus_message* r) { got_device(round, r); });
    }
    answered(round);
}

void ColordProfiles::got_device(unsigned round, sd_bus_message* reply) {
    if (round != round_) return;
    std::string name, profile;
    if (reply && sd_bus_message_enter_container(reply, 'a', "{sv}") >= 0) {
        // Each turn must use up the whole entry, key and value, before leaving it, or the next
        // entry could not be entered.
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(reply, "s", &key);
            if (key && std::strcmp(key, "Metadata") == 0 &&
                sd_bus_message_enter_container(reply, 'v', "a{ss}") > 0) {
                name = xrandr_name(reply);
                sd_bus_message_exit_container(reply);
            } else if (key && std::strcmp(key, "Profiles") == 0 &&
                       sd_bus_message_enter_container(reply, 'v', "ao") > 0) {
                profile = first_path(reply);
                sd_bus_message_exit_container(reply);
            } else {
                // Properties not wanted here are stepped over whole, whatever type the variant
                // holds.
                sd_bus_message_skip(reply, "v");
            }
            sd_bus_message_exit_container(reply);
        }
    }
    // A device without a connector name is left out of what is told, but is still counted as
    // answered below.
    if (!name.empty()) {
        found_.push_back({name, ""});
        profile_paths_.push_back(profile);
        if (!profile.empty()) {
            // Counted before this device's own answer is given below, so the round stays open
            // until the profile's file is known. A device with a profile thus takes two answers,
            // one without takes one.
            ++waiting_;
            // An index, not a pointer: found_ can grow and move its entries before the reply
            // comes.
            const std::size_t device = found_.size() - 1;
            sd_bus_message* call = link_.method(Colord, profile.c_str(), Properties, "Get");
            if (call && sd_bus_message_append(call, "ss", "org.freedesktop.ColorManager.Profile",
                                              "Filename") < 0)
                call = sd_bus_message_unref(call);
            link_.call(call,
                       [this, round, device](sd_bus_message* r) { got_profile(round, device, r); });
        }
    }
    answered(round);
}

void ColordProfiles::got_profile(unsigned round, std::size_t device, sd_bus_message* reply) {
    if (round != round_) return;
    const char* file = nullptr;
    // Get wraps the property in a variant. Where any step fails, the path stays empty and the
    // display is still told.
    if (reply && sd_bus_message_enter_container(reply, 'v', "s") > 0 &&
        sd_bus_message_read(reply, "s", &file) > 0 && file && device < found_.size())
        found_[device].path = file;
    answered(round);
}

void ColordProfiles::answered(unsigned round) {
    // Each reply, good or null, must come through here exactly once: one missing would leave
    // asking_ set and hold back every later ask().
    if (round != round_ || --waiting_ > 0) return;
    asking_ = false;
    tell_(found_);
    if (again_) {
        again_ = false;
        ask();
    }
}

int ColordProfiles::on_change(sd_bus_message* /*m*/, void* self, sd_bus_error* /*error*/) {
    // One change can raise several signals. The first starts a round and those that come during it
    // are folded into a single further one.
    static_cast<ColordProfiles*>(self)->ask();
    return 0;
}

void ColordProfiles::listen() {
    sd_bus* bus = link_.open();
    // Compared after open(), which may just have raised the generation. Matches end with their
    // connection, so a new one needs them again; on the same one they would be doubled, and each
    // signal heard twice.
    if (!bus || listening_on_ == link_.generation()) return;
    // The matches are added below without keeping their slots, so they last as long as the
    // connection and hold a bare pointer to this object: the link has to be closed or ended before
    // the object goes.
    listening_on_ = link_.generation();
    // The bus passes on only what colord's connection sent.
    for (const char* rule :
         {"type='signal',sender='org.freedesktop.ColorManager',"
          "interface='org.freedesktop.ColorManager'",
          "type='signal',sender='org.freedesktop.ColorManager',"
          "interface='org.freedesktop.ColorManager.Device'",
          "type='signal',sender='org.freedesktop.ColorManager',"
          "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
          "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',"
          "arg0='org.freedesktop.ColorManager'"})
        sd_bus_add_match_async(bus, nullptr, rule, on_change, nullptr, this);
}
