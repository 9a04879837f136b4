// X11 and Wayland: the ramp and the ICC profile from the X server, where it
// is a real one; how a Wayland compositor drives the output, and the profile
// it applies there.
#include "colour_facts.h"

#include "desktop/desktop.h"
#include "desktop/profile_text.h"
#include "fit/judge.h"
#include "platform.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

// The profile the desktop applies where the window is, which may be on any
// of `window_outputs`, its file read here: a local file, opened so that
// nothing waits on it.
AppliedProfile applied_here(const std::string& desktop, const std::vector<OutputProfileTold>& told,
                            const std::vector<std::string>& window_outputs) {
    if (told.empty()) return {};
    AppliedProfile applied = applied_profile_here(desktop, told, window_outputs);
    if (!applied.set) return applied;
    const ProfileFile file = read_profile_file(applied.path);
    switch (file.read) {
    case ProfileFileRead::Missing: applied.file = AppliedProfileFile::Missing; break;
    case ProfileFileRead::NotAFile: applied.file = AppliedProfileFile::NotAFile; break;
    case ProfileFileRead::TooLarge: applied.file = AppliedProfileFile::TooLarge; break;
    case ProfileFileRead::Read:
        if (!file.text.is_profile) applied.file = AppliedProfileFile::NoProfile;
        applied.title = file.text.name;
        applied.curve = file.text.curve;
        break;
    }
    return applied;
}

void read_x11(GLFWwindow* window, const std::vector<OutputProfileTold>& colord,
              ColourFacts* facts) {
    Display* display = glfw_x11_display();
    if (!display) return;
    GLFWmonitor* monitor = monitor_holding(window);
    const char* name = monitor ? glfwGetMonitorName(monitor) : nullptr;
    facts->output_name = name ? name : "";
    if (!is_xwayland(display, facts->output_name)) {
        facts->ramp_known = read_gamma_ramp(monitor, &facts->ramp);
        facts->ramp_reset_by_xrandr = true;
    }
    // The profile itself is the desktop's thread's to read (watch_colours).
    facts->profile_property =
        profile_property_of(profile_screen_number(display, monitor_rect(monitor)));
    // colord names each display by its RandR output name; where none
    // matches (Xwayland's own names), every display it told counts.
    if (!facts->output_name.empty())
        facts->applied = applied_here("GNOME", colord, {facts->output_name});
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    facts->x_managed =
        XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

} // namespace

void watch_colours() {
    Display* display = on_wayland() ? nullptr : glfw_x11_display();
    // The X server's name for itself: the same server as GLFW's.
    if (display) watch_x_display(DisplayString(display));
}

ColourFacts gather_colour_facts(GLFWwindow* window, const std::vector<OutputProfileTold>& colord) {
    ColourFacts facts;
    // A Wayland compositor keeps the ramps to itself, and may say how it
    // drives the output instead.
    ImageDescription description;
    if (!on_wayland())
        read_x11(window, colord, &facts);
    else {
        if (window_image_description(window, &description))
            facts.output = output_colours(description);
        // KWin tells its own; mutter applies colord's.
        const std::vector<std::string> outputs =
            outputs_at_scale(screen_facts(), display_scale_120(window));
        facts.applied = applied_here("KWin", output_profiles_applied(), outputs);
        if (!facts.applied.set) facts.applied = applied_here("GNOME", colord, outputs);
    }
    return facts;
}
