// The X server's root window, on a connection of the desktop's own (never
// GLFW's): the screens' colour profiles, read once and again only when a
// PropertyNotify says one changed; who manages the windows.
#include "clients.h"

#include "profile_text.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <sys/socket.h>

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

// The process of the client that owns the screen's WM_Sn selection (the
// window manager, by the ICCCM), as the X server tells it; 0 where there is
// none or the server cannot tell (X-Resource before 1.2). A display reached
// over the network (ssh -X forwards one) names processes of another
// machine, which no process here is: 0 there too.
int manager_pid(Display* display, Atom selection) {
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    if (::getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &size) !=
            0 ||
        address.ss_family != AF_UNIX)
        return 0;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event, &error) ||
        !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2))
        return 0;
    const Window owner = XGetSelectionOwner(display, selection);
    if (owner == None) return 0;
    // Any of a client's resources names the client; one gone meanwhile
    // names nobody, and is no error.
    XResClientIdSpec spec = {owner, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return 0;
    int pid = 0;
    for (long i = 0; i < count; ++i)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            pid = int(XResGetClientPid(&ids[i]));
    XResClientIdsDestroy(count, ids);
    return pid > 0 ? pid : 0;
}

} // namespace

XRoot::~XRoot() {
    if (display_) XCloseDisplay(display_);
}

void XRoot::watch(const std::string& display_name) {
    if (display_ || tried_) return;
    tried_ = true;
    display_ = XOpenDisplay(display_name.c_str());
    // Told even so: what waits on the window manager waits no longer.
    if (!display_) {
        tell_manager_(0);
        return;
    }
    const Window root = DefaultRootWindow(display_);
    // Selected before the list is read: a change in between is heard. A
    // window manager that takes over says so to the root window's
    // StructureNotify listeners (the ICCCM's MANAGER message).
    XSelectInput(display_, root, PropertyChangeMask | StructureNotifyMask);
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
    manager_message_ = XInternAtom(display_, "MANAGER", False);
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display_));
    manager_selection_ = XInternAtom(display_, selection.c_str(), False);
    read_manager();
}

void XRoot::read_manager() {
    tell_manager_(manager_pid(display_, manager_selection_));
}

int XRoot::fd() const {
    return display_ ? ConnectionNumber(display_) : -1;
}

int XRoot::timeout_ms() const {
    if (changed_.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        settled_at_ - std::chrono::steady_clock::now());
    return int(std::max<long long>(0, left.count() + 1));
}

void XRoot::process() {
    if (!display_) return;
    // A property larger than a request is written in pieces (deleted, then
    // appended to): it is read once the writing has paused, not at each
    // piece.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == manager_message_ &&
            event.xclient.format == 32 &&
            static_cast<unsigned long>(event.xclient.data.l[1]) == manager_selection_)
            read_manager();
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
