/*
 * Copies a monitor's offered scales to each output that matches it in device size and connector;
 * the last match wins.
 */
#include "offered_scales.h"

void add_offered_scales(std::vector<OutputFacts>& outputs,
                        const std::vector<OfferedScales>& offered) {
    for (OutputFacts& o : outputs)
        for (const OfferedScales& m : offered)
            if ((m.connector == o.connector || offered.size() == 1) &&
                m.width == o.sizes.device_width && m.height == o.sizes.device_height)
                o.offered_scales = m.scales;
}
