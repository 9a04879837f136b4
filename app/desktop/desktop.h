// The desktop's services on the session bus (KWin, GNOME's colour and display
// daemons) and colord on the system bus, asked on a thread of their own
// beside the drawing loop: nothing the loop runs waits on them. What they say is kept
// here and taken by the loop at its next turn; each answer wakes the loop.
#pragma once

#include "colour_path.h"
#include "fit/fit_facts.h"
#include "fit/offered_scales.h"

#include <vector>

// Where KWin shows the window, asked at `scale_120`; where `to_whole_pixels`,
// moved first by less than a device pixel onto whole ones. `outputs` give
// each output's ratio of device to logical pixels.
struct PlacementQuestion {
    int scale_120 = 120;
    bool to_whole_pixels = false;
    std::vector<OutputSizes> outputs;
    // Asked again: after a moment, in which KWin may show the window or
    // take the move.
    bool again = false;
};

// What came since the last take; each part only where it was told.
struct DesktopNews {
    bool night_light_told = false;
    NightLight night_light;
    int mutter = 0; // with it: the process that owns mutter's name; 0: none
    bool scales_told = false;
    std::vector<OfferedScales> scales; // empty where nobody lists any
    bool placement_told = false;
    WindowPlacement placement; // not asked where KWin did not answer in time
    // The screens' profiles that were read: all of them at first
    // (`profiles_all`), then each one that changed.
    bool profiles_told = false, profiles_all = false;
    std::vector<ScreenProfile> profiles;
    // The process that manages the X display's windows; 0: none known.
    bool x_manager_told = false;
    int x_manager = 0;
    // Each display colord knows, by its connector, with its default
    // profile's file; told at first and again at each change.
    bool colord_told = false;
    std::vector<OutputProfileTold> colord;
};

// `wake` is called on the desktop's thread after each answer (the program's
// is glfwPostEmptyEvent). Night lights are heard from then on: a change is
// told when it happens.
void start_desktop(void (*wake)());
// Each answer comes once, within a second or two, also where nobody answers.
void ask_night_light();
void ask_offered_scales();
// The displays' profiles in colord, told at once and then at each change.
void ask_colord_profiles();
void ask_window_placement(const PlacementQuestion& question);
// The screens' profiles on the X display `display_name`, all told once and
// then each as it changes; and its window manager's process, likewise.
void watch_x_display(const std::string& display_name);
DesktopNews take_desktop_news();
// Ends the thread and its connection without waiting on any peer.
void stop_desktop();
