#include "profile_text.h"

#include "colour_path.h"

#include <lcms2.h>

namespace {

// Little CMS widens the bytes of a version 2 profile's ASCII name with their
// sign: a byte above 0x7f comes as a wide character below zero, which is
// the Latin-1 letter of that byte.
std::u32string code_points(const wchar_t* wide) {
    std::u32string text;
    for (; *wide; ++wide)
        text += *wide < 0 ? char32_t(*wide & 0xff) : char32_t(*wide);
    return text;
}

} // namespace

ProfileText read_profile_text(const unsigned char* bytes, std::size_t size) {
    ProfileText text;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
    if (!profile) return text;
    text.is_profile = true;
    // Wide characters: the ASCII call hands on whatever bytes the profile
    // holds. The size is in bytes, the terminator's place kept.
    wchar_t name[256] = L"";
    if (cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", name, sizeof name) > 0 &&
        name[0])
        text.name = utf8_of(code_points(name));
    cmsCloseProfile(profile);
    return text;
}
