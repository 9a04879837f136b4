// The scales a desktop offers for each monitor, where it lists them: GNOME
// gives, per mode, only scales at which the logical size is whole.
#pragma once

#include <string>
#include <vector>

struct OfferedScales {
    std::string connector;     // as xdg-output names the output
    int width = 0, height = 0; // the current mode
    std::vector<double> scales;
};

// What mutter's display configuration says on the session bus, for each
// monitor's current mode; empty where there is no such service to ask.
std::vector<OfferedScales> gnome_offered_scales();
