// Windows: the display's ramp (GetDeviceGammaRamp), which a calibration
// loader or the graphics driver sets. Windows' own night light and its
// colour profiles are not readable here.
#include "colour_facts.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include <windows.h>

void watch_colours() {}

ColourFacts gather_colour_facts(GLFWwindow* window, const std::vector<OutputProfileTold>&) {
    ColourFacts facts;
    GLFWmonitor* monitor = monitor_holding(window);
    const char* adapter = monitor ? glfwGetWin32Adapter(monitor) : nullptr;
    if (!adapter) return facts;
    // Asked here, not through GLFW: GLFW copies the ramp also where the call
    // failed (Wine on a server without ramps), and then hands on whatever
    // its stack held.
    WORD values[3][256];
    HDC dc = CreateDCA("DISPLAY", adapter, nullptr, nullptr);
    const bool read = dc && GetDeviceGammaRamp(dc, values);
    if (dc) DeleteDC(dc);
    if (!read) return facts;
    facts.ramp.red.assign(values[0], values[0] + 256);
    facts.ramp.green.assign(values[1], values[1] + 256);
    facts.ramp.blue.assign(values[2], values[2] + 256);
    const char* name = glfwGetMonitorName(monitor);
    facts.output_name = name ? name : "";
    facts.ramp_known = true;
    return facts;
}
