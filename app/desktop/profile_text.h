// A colour profile, as anyone on the display or the desktop may name it:
// bytes that Little CMS reads as an ICC profile or not, the profile's own
// name and its calibration curve.
#pragma once

#include "colour_path.h"

#include <cstddef>
#include <string>

struct ProfileText {
    bool is_profile = false;
    std::string name; // the description in UTF-8, as it is; "" where it has none
    // The calibration curve (the 'vcgt' tag) that a desktop loads into the
    // display with the profile, as a ramp of 256 steps; empty where none.
    GammaRamp curve;
};

// Linux, with Little CMS: what `size` bytes of a profile hold.
ProfileText read_profile_text(const unsigned char* bytes, std::size_t size);

// A profile file a desktop names: read only where it is a regular file of no
// more than MostProfileBytes, opened so that nothing waits on it (a FIFO or a
// device named there would hold the drawing loop).
enum class ProfileFileRead { Read, Missing, NotAFile, TooLarge };
struct ProfileFile {
    ProfileFileRead read = ProfileFileRead::Missing;
    ProfileText text; // where Read
};
ProfileFile read_profile_file(const std::string& path);
