// A screen's profile, as anyone on the display may put it there: bytes that
// Little CMS reads as an ICC profile or not, and the profile's own name.
#pragma once

#include <cstddef>
#include <string>

struct ProfileText {
    bool is_profile = false;
    std::string name; // the description in UTF-8, as it is; "" where it has none
};

// Linux, with Little CMS: what `size` bytes of a profile property hold.
ProfileText read_profile_text(const unsigned char* bytes, std::size_t size);
