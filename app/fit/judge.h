// The window against the display's scale, decided from facts alone. A
// Wayland compositor at a fractional scale shows a window of W x H as W x H
// times the scale in device pixels; where that product is not whole, the
// buffer cannot match it and one pattern row is no longer one screen row. How
// each compositor rounds, and whether it resamples, is its own (compositors.h).
// Where the size is the program's to choose, it takes one whose product is
// whole; where it is not (the user's resize, a maximised or tiled window), it
// keeps it and says what it knows.
#pragma once

#include "fit_facts.h"

#include <string>
#include <vector>

// True when the compositor should be asked again where the window lies:
// it answered without the window (not shown yet), or it kept the window
// between pixels after the program moved it (KWin takes no move while it
// waits for the window's answer to a new size), or it told the place of the
// window at another size than `width` x `height` (asked before the new size
// was shown: a maximised window's place is not the floating one's).
bool ask_placement_again(const WindowPlacement& placement, int width, int height);

// True when `length` times n/120 is a whole number of device pixels.
bool whole_at_scale(int length, int scale_120);

// The length nearest to `length` that is whole at n/120: the smaller of two
// as near, and never below the smallest whole length. `length` itself when it
// is whole already, or when the scale is not positive.
int nearest_whole_length(int length, int scale_120);

// What the program can know of how its window is shown, most serious first.
enum class Fit {
    Resampled,   // the compositor's scale is not the one the window draws at
    Unclear,     // the output is not its pixels at the scale, and how this
                 // compositor shows windows there is not known
    Short,       // drawn at the output's own ratio, not the scale, its rows
                 // other than the buffer's (KWin in software, on an output
                 // whose logical size it rounded)
    WhichOutput, // outputs at the window's scale differ, and which one shows
                 // the window is not known
    HowDrawn,    // KWin's two renderers would show the window differently,
                 // and KWin has not said which one it uses
    Stretched,   // the compositor shows the buffer's rows in more or fewer
                 // (logical x scale with a fraction of one half or more, or
                 // what KWin's renderer fills)
    Placed,      // not whole, and the compositor rounds the window's edges
                 // where it lies: exact or not by its place
    Rounded,     // a fraction below one half: exact where the compositor
                 // rounds the size as Wayland asks
    Columns,     // drawn at the output's ratio, its rows one to one and its
                 // columns not: the pattern's rows are even along their
                 // length, so no row changes and the reading holds
    Whole,       // whole device pixels (where it lies is the compositor's)
};

// The device pixels the compositor fills with the window, where its rule
// and the facts tell them (0 x 0: not known).
struct Drawn {
    long long width = 0, height = 0;
};

struct Judgement {
    Fit fit = Fit::Whole;
    Compositor compositor = Compositor::Unknown;
    Drawn drawn;                        // what the verdict rests on, where known
    Drawn opengl, software;             // HowDrawn: what each of KWin's renderers fills
    OutputFacts output;                 // the window's, where one output at its scale decides
    std::vector<OutputFacts> differing; // WhichOutput: the candidates
};

Judgement judge_fit(const WindowFacts& window, const ScreenFacts& screen);

// The connector names of the outputs a window at `scale_120` may be on: those
// whose scale it is. A Wayland client is not told which output shows it.
std::vector<std::string> outputs_at_scale(const ScreenFacts& screen, int scale_120);

// The line that says `judgement` of the window (Whole: that it is whole
// again, which the caller says only after another fit).
std::string display_fit_line(const Judgement& judgement, const WindowFacts& window);

// What the handlers noted of the window since the last fit, and what the
// fit did before.
struct FitMemory {
    // The last size the program asked for; a size the compositor chose (a
    // tile, a maximised window) or the user's resize is anything else.
    int asked_width = 0, asked_height = 0;
    bool occasion = false;         // start, a scale change, a restore
    bool restored = false;         // the window left its maximised state
    bool resized_already = false;  // for this occasion
    Fit reported = Fit::Whole;     // nothing to say at start when it is
    std::string reported_output;   // what the last line said of the outputs
    bool reported_floating = true; // the window's state when it was said
    bool said_any = false;         // a line was said of the window since start
};

// True when the program may resize its window for an occasion: only for a
// floating window whose size is one the program asked for and was given, or
// that a restore left to it; only where it is not `whole` at the scale and a
// whole size helps (a compositor that resamples, or draws every window short,
// is not helped); and only once per occasion, so that a compositor that
// answers with another size is never fought.
bool may_resize(bool occasion, bool floating, bool size_asked_for, bool restored,
                bool resized_already, bool whole, Fit fit);

// One fit: the size to ask for (0 x 0: none) and the line to print ("": none).
struct FitStep {
    int width = 0, height = 0;
    std::string line;
};
FitStep fit_step(const WindowFacts& window, const ScreenFacts& screen, FitMemory& memory);

// The program's last resize: from which size to which, and how long ago.
struct LastResize {
    int from_width = 0, from_height = 0, to_width = 0, to_height = 0;
    double seconds_ago = 1e9;
    bool asked_again = false; // after a configure that overtook it
};

// True where the window has just been put back to the size it had before the
// program's last resize, within a few seconds and the first time: the size of
// a configure the compositor sent before it saw the resize, which GLFW takes.
// sway answers each new size of a floating window with a configure of that
// size, so once the old size is drawn the two configures chase each other
// for as long as the program runs, each size drawn in turn. Asked again
// before a frame shows the old size, the new one reaches sway as no change,
// and it answers nothing. Once only: a compositor that means the old size
// gets it.
bool resize_overtaken(const LastResize& last, int width, int height);

// True where asking for `width` x `height` now, at `current_width` x
// `current_height`, within a second of the last resize, would ask it again
// after the compositor put the window back, or undo it (sway, with the window
// across two outputs of different scales, answers a new size with the other
// output's scale): either way the two would toggle the size for ever.
bool resize_refused_just_now(const LastResize& last, int current_width, int current_height,
                             int width, int height);
