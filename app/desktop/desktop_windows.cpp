// Windows has no session bus: no desktop service is asked, and nothing is told.
#include "desktop.h"

void start_desktop(void (*)()) {}
void ask_night_light() {}
void ask_offered_scales() {}
void ask_colord_profiles() {}
void ask_window_placement(const PlacementQuestion&) {}
void watch_x_display(const std::string&) {}
DesktopNews take_desktop_news() {
    return DesktopNews{};
}
void stop_desktop() {}
