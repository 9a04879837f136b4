// Windows: the display's ramp (GetDeviceGammaRamp, through GLFW), which a
// calibration loader or the graphics driver sets. Windows' own night light
// and its colour profiles are not readable here.
#include "colour_facts.h"

ColourFacts gather_colour_facts(GLFWwindow* window) {
    ColourFacts facts;
    facts.ramp_known = read_gamma_ramp(window, &facts.ramp, &facts.output_name);
    return facts;
}
