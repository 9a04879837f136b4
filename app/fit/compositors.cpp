#include "compositors.h"

namespace {

// Measured nested on Debian 13 (mutter 48, KWin 6.3, sway 1.10, weston 14).
const CompositorRules Rules[] = {
    {Compositor::Unknown, "the compositor", LogicalSize::Unknown, WindowSize::Unknown},
    // GNOME offers only scales at which the logical size is whole, and
    // tells windows the nearest n/120.
    {Compositor::Mutter, "GNOME", LogicalSize::WholeScale, WindowSize::AsAsked},
    // 2398 x 1199 at 1.25 is 1918 x 959 (Output::geometryF, rounded by
    // XdgOutputV1Interface::sendLogicalSize); how it fills a window depends on
    // its renderer.
    {Compositor::KWin, "KWin", LogicalSize::Rounded, WindowSize::RoundsTheEdges},
    // 2399 x 1499 at 1.25 is 1919 x 1199. Busy, it showed an 803-wide window
    // at 1.75 (1405.25) a pixel wider in 4 of 24 runs: it rounds the edges.
    {Compositor::Wlroots, "sway", LogicalSize::Floored, WindowSize::RoundsTheEdges},
    // weston scales by whole numbers only, and was not measured on a size
    // that such a scale does not divide.
    {Compositor::Weston, "weston", LogicalSize::Unknown, WindowSize::AsAsked},
};

// A global that tells the compositor, strongest first: wlroots' protocols
// are offered by KWin too, and KDE's server-side decoration by sway.
struct Sign {
    std::string_view prefix;
    Compositor compositor;
};
const Sign Signs[] = {
    {"org_kde_plasma_", Compositor::KWin}, {"kde_output_device", Compositor::KWin},
    {"gtk_shell1", Compositor::Mutter},    {"weston_", Compositor::Weston},
    {"zwlr_", Compositor::Wlroots},
};

} // namespace

const CompositorRules& rules_of(Compositor compositor) {
    for (const CompositorRules& r : Rules)
        if (r.compositor == compositor) return r;
    return Rules[0];
}

Compositor identify_compositor(const std::vector<std::string_view>& globals) {
    for (const Sign& sign : Signs)
        for (std::string_view global : globals)
            if (global.substr(0, sign.prefix.size()) == sign.prefix) return sign.compositor;
    return Compositor::Unknown;
}
