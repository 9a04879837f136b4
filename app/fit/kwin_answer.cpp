// KWin's answer, apart from the bus that brings it: what the decision sees.
#include "kwin_placement.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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

namespace {

// The whole of `text` as a finite number; false for anything else.
bool number_of(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool flag_of(const char* text, bool* value) {
    if (!text || (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0)) return false;
    *value = text[0] == '1';
    return true;
}

} // namespace

bool placement_from_kwin(const KWinTexts& texts, int scale_120,
                         const std::vector<OutputSizes>& outputs, WindowPlacement* placement) {
    WindowPlacement told;
    told.asked = true;
    bool found = false;
    double x = 0, y = 0, ratio_x = 0, ratio_y = 0, width = 0, height = 0;
    if (!flag_of(texts.found, &found) || !flag_of(texts.moved, &told.moved) ||
        !number_of(texts.x, &x) || !number_of(texts.y, &y) || !number_of(texts.ratio_x, &ratio_x) ||
        !number_of(texts.ratio_y, &ratio_y) || !number_of(texts.width, &width) ||
        !number_of(texts.height, &height))
        return false;
    if (!found) {
        *placement = told; // not shown yet
        placement->moved = false;
        return true;
    }
    // The script's ratio is the scale or one of the outputs' it was given.
    const double scale = scale_120 / 120.0;
    bool ratio_given = std::fabs(ratio_x - scale) < 1e-9 && std::fabs(ratio_y - scale) < 1e-9;
    int largest = 0;
    for (const OutputRatio& r : output_ratios(outputs))
        ratio_given =
            ratio_given || (std::fabs(ratio_x - r.x) < 1e-9 && std::fabs(ratio_y - r.y) < 1e-9);
    for (const OutputSizes& o : outputs)
        largest = std::max({largest, o.device_width, o.device_height});
    if (!ratio_given || largest == 0) return false;
    told.known = true;
    told.x = x * ratio_x, told.y = y * ratio_y;
    // From the corner of the window's output, within it. A window whose
    // corner lies off its output is then not known to lie anywhere, which
    // the fit says as such.
    if (told.x < 0 || told.y < 0 || told.x > largest || told.y > largest) return false;
    if (width < 0 || height < 0 || width > largest || height > largest) return false;
    told.width = width, told.height = height;
    *placement = told;
    return true;
}

Renderer renderer_from_kwin(const char* type) {
    if (!type) return Renderer::Unknown;
    if (std::strcmp(type, "gl2") == 0 || std::strcmp(type, "gles") == 0) return Renderer::OpenGL;
    if (std::strcmp(type, "qpainter") == 0) return Renderer::Software;
    return Renderer::Unknown;
}
