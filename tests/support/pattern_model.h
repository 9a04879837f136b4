// What the test pattern must look like, pixel by pixel, computed on the CPU in
// double precision: the reference the shader's output is compared with.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct PatternState {
    int width = 800, height = 600;
    int colorIndex = 7; // bits 4 red, 2 green, 1 blue
    float gamma = 1.0f;
    bool srgb = false;
    bool borders = true;
};

// Light level in the framebuffer (0..1) of one channel that is lit at full
// color; x, y in framebuffer pixels with y counted from the bottom.
inline double pattern_level(const PatternState& s, int x, int y) {
    const int mid = s.width / 2;
    const int q = 4 * (s.height / 16);
    const int m = 2 * ((s.height - 2 * q) / 2);
    double L;
    int k, period;
    bool lit;
    if (y < q) {
        L = 0.25, k = y, period = 4, lit = k % 4 == 0;
    } else if (y < q + m) {
        L = 0.5, k = y - q, period = 2, lit = k % 2 == 0;
    } else if (y < 2 * q + m) {
        L = 0.75, k = y - q - m, period = 4, lit = k % 4 != 3;
    } else {
        return 0.0;
    }
    if (s.borders && (x == mid - 1 || x == mid || k < period)) return 0.0;
    if (x < mid) return lit ? 1.0 : 0.0;
    if (s.srgb) return L <= 0.0031308 ? 12.92 * L : 1.055 * std::pow(L, 1.0 / 2.4) - 0.055;
    return std::pow(L, 1.0 / static_cast<double>(s.gamma));
}

// Compares an RGB image (rows top down, 3 bytes a pixel) with the model. A value
// within 0.02 of a half step may land on either neighbour. Pixels of the color
// `masked` (where something else is drawn over the window) are passed over.
// Returns the number of wrong pixels and describes the first few in `first`.
inline long count_pattern_mismatches(const PatternState& s, const std::vector<std::uint8_t>& rgb,
                                     std::string* first = nullptr,
                                     const std::uint8_t* masked = nullptr) {
    long wrong = 0;
    for (int row = 0; row < s.height; ++row)
        for (int x = 0; x < s.width; ++x) {
            const int y = s.height - 1 - row;
            const double level = 255.0 * pattern_level(s, x, y);
            const std::uint8_t* px = &rgb[(static_cast<std::size_t>(row) * s.width + x) * 3];
            if (masked && px[0] == masked[0] && px[1] == masked[1] && px[2] == masked[2]) continue;
            bool ok = true;
            for (int c = 0; c < 3; ++c) {
                const bool on = (s.colorIndex >> (2 - c)) & 1;
                const double want = on ? level : 0.0;
                if (std::fabs(px[c] - want) > 0.52) ok = false;
            }
            if (!ok && first && wrong < 5)
                *first += "(" + std::to_string(x) + "," + std::to_string(row) + " from top) got " +
                          std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                          std::to_string(px[2]) + " want " + std::to_string(level) + "; ";
            wrong += !ok;
        }
    return wrong;
}
