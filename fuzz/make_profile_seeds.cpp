// Seeds for the profile fuzzer: real profiles as Little CMS makes them, in
// versions 4 and 2, with plain, Latin-1, wide and control-laden names.
#include <lcms2.h>

#include <cstdio>
#include <string>
#include <vector>

// Serializes in two passes: a null buffer yields the byte count, then a buffer of that size takes
// the profile. False on any failure; the caller still owns the profile.
static bool save(cmsHPROFILE profile, const std::string& path) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return false;
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, size, f) == size;
    // Closing comes first in the test, so the file is closed even after a short write, and a
    // failed final flush counts as failure.
    return std::fclose(f) == 0 && written;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    // At most one name is set per row; with both null the seed has no description.
    struct {
        const char* file;
        double version;
        const char* ascii;
        const wchar_t* wide;
    } const seeds[] = {
        {"srgb-v4.icc", 4.3, "sRGB IEC61966-2.1", nullptr},
        {"latin1-v2.icc", 2.1,
         "\xc9"
         "cran \x9b"
         "2J",
         nullptr},
        {"wide-v4.icc", 4.3, nullptr, L"Panel \x9b\x1b]0;x\x07 \x2013 P3"},
        {"unnamed-v4.icc", 4.3, nullptr, nullptr},
    };
    for (const auto& s : seeds) {
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        // Set before the description is written, since Little CMS picks the tag's type by version.
        cmsSetProfileVersion(profile, s.version);
        if (s.ascii || s.wide) {
            cmsMLU* text = cmsMLUalloc(nullptr, 1);
            if (s.ascii)
                cmsMLUsetASCII(text, "en", "US", s.ascii);
            else
                cmsMLUsetWide(text, "en", "US", s.wide);
            cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
            cmsMLUfree(text);
        } else {
            // Null data deletes the tag; otherwise the description that cmsCreate_sRGBProfile
            // wrote would remain.
            cmsWriteTag(profile, cmsSigProfileDescriptionTag, nullptr);
        }
        const bool saved = save(profile, dir + "/" + s.file);
        cmsCloseProfile(profile);
        if (!saved) return 1;
    }
    return 0;
}
