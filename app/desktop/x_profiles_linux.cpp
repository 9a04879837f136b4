// The screens' colour profiles on the X server's root window, on a
// connection of the desktop's own (never GLFW's): read once, and again only
// when a PropertyNotify says one changed.
#include "clients.h"

#include "profile_text.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

namespace {

// _ICC_PROFILE, or _ICC_PROFILE_ and a screen's number.
bool is_profile_property(const char* name) {
    static const char Prefix[] = "_ICC_PROFILE";
    if (!name || std::strncmp(name, Prefix, sizeof Prefix - 1) != 0) return false;
    const char* rest = name + sizeof Prefix - 1;
    if (*rest == '\0') return true;
    if (*rest++ != '_' || *rest == '\0') return false;
    for (; *rest; ++rest)
        if (*rest < '0' || *rest > '9') return false;
    return true;
}

// Anyone on the display can put anything there: its size is asked first,
// and only a profile's worth of bytes is read.
ScreenProfile read_profile(Display* display, Atom atom, const std::string& property) {
    ScreenProfile profile;
    profile.property = property;
    const Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, atom, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &left, &data) != Success)
        return profile;
    if (data) XFree(data), data = nullptr;
    if (type == None || format != 8 || left == 0) return profile;
    if (left > MostProfileBytes) {
        profile.unread_bytes = left;
        return profile;
    }
    // In 32-bit units, rounded up.
    const long length = static_cast<long>((left + 3) / 4);
    if (XGetWindowProperty(display, root, atom, 0, length, False, AnyPropertyType, &type, &format,
                           &items, &left, &data) != Success)
        return profile;
    if (data && format == 8 && items > 0) {
        const ProfileText text = read_profile_text(data, items);
        profile.name = text.name;
        profile.unnamed = text.is_profile && text.name.empty();
        if (!text.is_profile) profile.junk_bytes = items;
    }
    if (data) XFree(data);
    return profile;
}

std::string atom_name(Display* display, Atom atom) {
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "";
    if (name) XFree(name);
    return text;
}

} // namespace

XProfiles::~XProfiles() {
    if (display_) XCloseDisplay(display_);
}

void XProfiles::watch(const std::string& display_name) {
    if (display_ || tried_) return;
    tried_ = true;
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) return;
    const Window root = DefaultRootWindow(display_);
    // Selected before the list is read: a change in between is heard.
    XSelectInput(display_, root, PropertyChangeMask);
    int count = 0;
    Atom* atoms = XListProperties(display_, root, &count);
    std::vector<ScreenProfile> read;
    for (int i = 0; atoms && i < count; ++i) {
        const std::string name = atom_name(display_, atoms[i]);
        if (is_profile_property(name.c_str()))
            read.push_back(read_profile(display_, atoms[i], name));
    }
    if (atoms) XFree(atoms);
    tell_(read, true);
}

int XProfiles::fd() const {
    return display_ ? ConnectionNumber(display_) : -1;
}

int XProfiles::timeout_ms() const {
    if (changed_.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        settled_at_ - std::chrono::steady_clock::now());
    return int(std::max<long long>(0, left.count() + 1));
}

void XProfiles::process() {
    if (!display_) return;
    // A property larger than a request is written in pieces (deleted, then
    // appended to): it is read once the writing has paused, not at each
    // piece.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != PropertyNotify) continue;
        changed_.insert(event.xproperty.atom);
        settled_at_ = std::chrono::steady_clock::now() + Settle;
    }
    if (changed_.empty() || std::chrono::steady_clock::now() < settled_at_) return;
    std::vector<ScreenProfile> read;
    for (const Atom atom : changed_) {
        const std::string name = atom_name(display_, atom);
        if (is_profile_property(name.c_str())) read.push_back(read_profile(display_, atom, name));
    }
    changed_.clear();
    if (!read.empty()) tell_(read, false);
    // Reading took in what came meanwhile, which poll would not see.
    if (XPending(display_) > 0) process();
}
