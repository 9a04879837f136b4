// What the desktop does to the colours after Orvanta draws. A gamma ramp in
// the display controller, a night light or an HDR output changes every value
// the pattern writes before the panel shows it, so a gamma read through them
// is not the display's. The window-system side gathers the facts
// (colour_facts_*.cpp); what they mean and what to say is decided here,
// without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A display controller's gamma ramp: equal-length tables of 16-bit values,
// one per channel, from black to full.
struct GammaRamp {
    std::vector<std::uint16_t> red, green, blue;
};

// What a ramp is, as far as a reading cares, from the first that holds.
enum class RampShape {
    Identity,    // every value as it is, within a 256th
    Unset,       // every value 0: a ramp the server keeps and never applies (Xvfb's)
    Flat,        // a channel shown at one level whatever its value
    Scrambled,   // a channel neither rises nor falls: the levels lose their order
    Inverted,    // a channel falls: black is shown brighter than full
    LiftedBlack, // black shown above black
    ClippedTop,  // full reached before the end: the values above it shown alike
    Power,       // top × v^exponent per channel: a power, a gain (top below full), or both
    Irregular,   // rising, from black, but no power curve
};

// What a ramp does to a value v in 0..1, per channel (red, green, blue).
struct RampEffect {
    RampShape shape = RampShape::Identity;
    bool channel[3] = {}; // Flat, Scrambled, Inverted, LiftedBlack, ClippedTop: which ones
    double exponent[3] = {1.0, 1.0, 1.0}; // Power
    double top[3] = {1.0, 1.0, 1.0};      // what full becomes: 0.7 at a brightness of 0.7
    double black[3] = {0.0, 0.0, 0.0};    // what black becomes
    double clipped_from = 1.0;            // ClippedTop: the smallest value shown as full
    double off_curve = 0.0;               // Irregular: the largest distance from the nearest
                                          // power curve; always finite
};

// An empty ramp, or one whose channels differ in length, is taken as identity:
// it says nothing about the screen.
RampEffect ramp_effect(const GammaRamp& ramp);

// What a ramp of `effect` does, as the words after "it" in a line: what it
// is and whether a reading includes it; "" for a ramp that changes nothing.
std::string ramp_words(const RampEffect& effect);

// Kde is Plasma 6's Night Light; KdeNightColor Plasma 5's name for it.
enum class NightLightDesktop { NotFound, Kde, KdeNightColor, Gnome };

struct NightLight {
    NightLightDesktop desktop = NightLightDesktop::NotFound;
    bool running = false;     // it says it is on
    bool on = false;          // warming the screen now
    unsigned temperature = 0; // in kelvin, now
    // The process that puts it on the screen (KWin; mutter for GNOME's
    // colour daemon) and its parent, as the bus tells them; 0: unknown.
    int applied_by = 0, applied_by_parent = 0;
};

// Whether a night light at `kelvin` now warms the screen: wherever it is not
// at its day temperature (6500 K), whether it says it runs or not (KWin's
// preview, and the fade back after it is turned off, warm it as well); at
// none, it changes nothing.
bool night_light_warms(unsigned kelvin);

// A night light as its daemon tells it. Neither KWin nor GNOME's colour
// daemon reports a temperature outside 1000 to 6500 K (both clamp to it):
// one outside is nobody's night light, and is taken as no answer. 0 K is a
// daemon that tells no temperature: it warms nothing.
NightLight night_light_told(NightLightDesktop desktop, bool running, unsigned kelvin);

// Who shows the window: the Wayland compositor's process (the peer of its
// socket), or the X display's window manager's (the owner of its WM_Sn
// selection, as the X server tells); 0 where not known.
struct WindowShownBy {
    int compositor = 0;
    int x_window_manager = 0;
};

// A desktop's night light warms the screens that desktop shows, and no
// other: the program on Xvfb, on a VNC server or through ssh -X is on
// another display than the desktop whose bus it has. `told` where the
// process that applies it shows the window (KWin run by its wrapper listens
// on the wrapper's socket: the parent counts there), else no night light.
NightLight night_light_here(const NightLight& told, const WindowShownBy& shown);

// Whether mutter (`mutter`: the process that owns its name on the bus; 0:
// none) shows the window, as Wayland compositor or as the X display's
// window manager (GNOME on Xorg, and its Xwayland): it applies the profiles
// GNOME's colour settings give the displays in colord.
bool mutter_shows(const WindowShownBy& shown, int mutter);

// True where `now` is another state than `before`: another desktop or
// none, on or not, warming or not. A temperature alone is none: a fade
// changes it every few hundred milliseconds.
bool night_light_state_changed(const NightLight& before, const NightLight& now);

// Xwayland's outputs are named XWAYLAND0, XWAYLAND1, ...: the ramp of such
// an output is one Xwayland never applies.
bool xwayland_output_name(const std::string& name);

// An output's colours as a Wayland compositor describes them (its image
// description); known only where it offers colour management.
struct OutputColours {
    bool known = false;
    bool hdr = false;           // a transfer function beyond SDR (PQ, HLG, an extended one)
    bool wide_gamut = false;    // primaries other than sRGB's
    std::string transfer_name;  // e.g. "PQ", for the line
    std::string primaries_name; // e.g. "BT.2020"
};

// An image description as a Wayland compositor gives it (color-management-v1):
// the named transfer function or primaries where it has a name for them
// (the protocol's own numbers; 0: none), the primaries' chromaticities and
// the luminances.
struct ImageDescription {
    unsigned transfer_named = 0;  // 2 gamma 2.2, 9 sRGB, 11 PQ, 13 HLG, ...; 0 for a power curve
    unsigned primaries_named = 0; // 1 sRGB, 6 BT.2020, 9 Display P3, ...
    bool have_primaries = false;  // red, green, blue, white x and y, times a million
    int primaries[8] = {};
    bool have_luminances = false; // in cd/m²
    unsigned max_luminance = 0, reference_luminance = 0;
};

// What such a description means for the pattern: HDR where the transfer
// function is PQ, HLG or an extended one, and only there; wide gamut where
// the primaries are not sRGB's. A reference white below the maximum under an
// SDR transfer function is no HDR: KWin dims its outputs so in software
// (reference = 5 + (maximum - 5) x brightness), which scales every light
// alike and leaves a reading as it is.
OutputColours output_colours(const ImageDescription& description);

// A colour profile the desktop applies to the output that holds the window
// (KWin's, set in its display settings; GNOME's, from colord), by its file's
// title, and the calibration curve it loads into the display with it. KWin
// corrects every colour by the profile; mutter loads only the curve, into
// the display's gamma table where the display has one, which no client can
// ask it (mutter 48 answers GetCrtcGamma for a display without a table by
// reading a null table).
enum class AppliedProfileFile { Read, Missing, NotAFile, TooLarge, NoProfile };
struct AppliedProfile {
    bool set = false;
    std::string desktop;        // "KWin"
    std::string output;         // its connector name, "" where not known
    bool maybe_another = false; // the window may be on another output: not told
    std::string path;           // the file, as the desktop names it
    AppliedProfileFile file = AppliedProfileFile::Read;
    std::string title; // the profile's description, UTF-8; "" where none
    GammaRamp curve;   // empty where it has none
};

// An output, by its connector name, and the profile file the desktop says
// it applies there ("" for none).
struct OutputProfileTold {
    std::string output, path;
};

// Whether `ramp` holds `curve` (a profile's calibration curve), each
// channel perhaps scaled down by a gain as a night light warms it: mutter
// loads the curve so, at the ramp's size, into the X server's ramp.
bool ramp_holds_curve(const GammaRamp& ramp, const GammaRamp& curve);

// Whether KWin applies the profile file it names for an output on
// kde_output_device_v2 bound at `version`: with the profile source ICC (1),
// from version 7; before the source was told, wherever a file is named.
bool kde_profile_applied(unsigned version, const std::string& path, unsigned source);

// The profile applied where the window is, which may be any of
// `window_outputs` (every output told, where that is empty or names none of
// them): the one profile all of them have, else the first one any has, said
// as maybe another output's. Not set where none of them has one. The file is
// not read here.
AppliedProfile applied_profile_here(const std::string& desktop,
                                    const std::vector<OutputProfileTold>& told,
                                    const std::vector<std::string>& window_outputs);

// Everything the program has learnt about the screen the window is on. A
// fact the window system cannot give stays at its default, which says nothing.
struct ColourFacts {
    bool ramp_known = false; // false under Xwayland, whose ramp means nothing, and on Wayland
    GammaRamp ramp;
    std::string output_name;           // the screen that holds the window, where known
    bool ramp_reset_by_xrandr = false; // X11: xrandr can put it back
    bool x_managed = false;            // X11: a window manager runs
    std::string profile_name;          // the ICC profile's description, UTF-8; "" when none
    bool profile_unnamed = false;      // a profile is set but has no description
    // The screen's profile property holds bytes that are no profile (junk),
    // or more than any profile (not read): how many.
    unsigned long profile_junk_bytes = 0, profile_unread_bytes = 0;
    std::string profile_property = "_ICC_PROFILE"; // the screen's, by the X convention
    NightLight night_light;
    OutputColours output;
    AppliedProfile applied;
};

// The most bytes a screen's profile is read up to: real ones, with their
// tables, stay far below.
constexpr unsigned long MostProfileBytes = 16ul << 20;

// A screen's profile property as read from the X server's root window.
struct ScreenProfile {
    std::string property; // _ICC_PROFILE, _ICC_PROFILE_1, ...
    std::string name;     // as in ColourFacts
    bool unnamed = false;
    unsigned long junk_bytes = 0, unread_bytes = 0;
};

// The facts with the profile of their screen's property, where `profile`
// is that property's; as they are otherwise.
void take_profile(ColourFacts& facts, const ScreenProfile& profile);

// Text in UTF-8 from code points (Little CMS's wide characters on Linux): a
// code point that is none (a surrogate, beyond U+10FFFF) becomes U+FFFD.
std::string utf8_of(const std::u32string& text);

// A profile's name as it may be printed: valid UTF-8 with no C0 or C1
// control character (each shown as '?', as is every byte of a sequence that
// is not UTF-8), no longer than 80 characters and "...".
std::string printable_profile_name(const std::string& name);

// One line per thing that changes the colours, in a fixed order (ramp,
// night light, profile, output, the profile the desktop applies); "" for
// each that does not. A clean path has every entry "".
constexpr int ColourConcernCount = 5;
struct ColourLines {
    std::string concern[ColourConcernCount];
};
ColourLines colour_lines(const ColourFacts& facts);

// The lines of the profile the desktop applies (applied_profile.cpp): its
// own line ("" where none is applied, or where the ramp's line says it), and
// the ramp's where the X server's ramp holds the calibration curve GNOME
// loaded ("" where it does not).
std::string applied_profile_line(const ColourFacts& facts);
std::string gnome_ramp_line(const ColourFacts& facts);

// "The gamma ramp of DUMMY0", or the display's where its name is not known.
std::string ramp_name(const ColourFacts& facts);

// The line for a concern that was there and is gone, said once; where the
// window has gone to another screen since (`before_screen`), what holds on
// that one. "" where nothing is to be said.
std::string colour_gone_line(int concern, const ColourFacts& facts,
                             const std::string& before_screen = "");

// The X convention's property for a screen's profile: _ICC_PROFILE for the
// first (Xinerama's order), _ICC_PROFILE_1 for the second, and so on.
std::string profile_property_of(int screen_number);

// What to print when the facts go from `before` to `now`: each concern whose
// line changed gets its new line, or its gone line where it has none now. At
// start `before` is all "", so a clean path prints nothing.
std::vector<std::string> colour_changes(const ColourLines& before, const ColourLines& now,
                                        const ColourFacts& facts,
                                        const std::string& before_screen = "");
