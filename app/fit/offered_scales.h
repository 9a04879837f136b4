// The scales a desktop offers for each monitor, where it lists them: GNOME
// gives, per mode, only scales at which the logical size is whole
// (app/desktop/gnome_scales_linux.cpp asks).
#pragma once

#include "fit_facts.h"

#include <string>
#include <vector>

struct OfferedScales {
    std::string connector;     // as xdg-output names the output
    int width = 0, height = 0; // the current mode
    std::vector<double> scales;
};

// Gives each of `outputs` the scales offered for it: the monitor of its
// connector (any, where only one is listed) in its current mode.
void add_offered_scales(std::vector<OutputFacts>& outputs,
                        const std::vector<OfferedScales>& offered);
