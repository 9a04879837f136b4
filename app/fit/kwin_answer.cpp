// KWin's answer, apart from the bus that brings it: what the decision sees.
#include "kwin_placement.h"

#include <cstdlib>
#include <cstring>

std::vector<OutputRatio> output_ratios(const std::vector<OutputSizes>& outputs) {
    std::vector<OutputRatio> ratios;
    for (const OutputSizes& o : outputs)
        if (o.logical_width > 0 && o.logical_height > 0)
            ratios.push_back({o.logical_width, o.logical_height,
                              double(o.device_width) / o.logical_width,
                              double(o.device_height) / o.logical_height});
    return ratios;
}

WindowPlacement placement_from_kwin(const char* x, const char* y, const char* ratio_x,
                                    const char* ratio_y, const char* moved, const char* found) {
    WindowPlacement placement;
    placement.asked = true;
    if (std::strcmp(found, "1") != 0) return placement; // not shown yet
    placement.known = true;
    placement.x = std::strtod(x, nullptr) * std::strtod(ratio_x, nullptr);
    placement.y = std::strtod(y, nullptr) * std::strtod(ratio_y, nullptr);
    placement.moved = std::strcmp(moved, "1") == 0;
    return placement;
}
