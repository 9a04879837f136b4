// Arbitrary bytes as a screen's profile property, read as the program reads
// it, to the line it prints: that line must be valid UTF-8 with no C0 or C1
// control character, whatever the bytes, and say a profile only where
// Little CMS read one.
#include "colour_path.h"
#include "profile_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what, const std::string& line) {
    if (!ok) {
        std::fprintf(stdout, "%s: %s\n", what, line.c_str());
        std::abort();
    }
}

// Strict UTF-8, decoded apart from the program's own decoder; false at the
// first sequence that is none, or at a control character.
bool printable_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t c = 0, least = 0;
        if (b < 0x80)
            n = 1, c = b;
        else if ((b & 0xe0) == 0xc0)
            n = 2, c = b & 0x1f, least = 0x80;
        else if ((b & 0xf0) == 0xe0)
            n = 3, c = b & 0x0f, least = 0x800;
        else if ((b & 0xf8) == 0xf0)
            n = 4, c = b & 0x07, least = 0x10000;
        else
            return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < least || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return false;
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ProfileText text = read_profile_text(data, size);
    check(text.is_profile || text.name.empty(), "a name without a profile", text.name);
    ColourFacts facts;
    facts.profile_name = text.name;
    facts.profile_unnamed = text.is_profile && text.name.empty();
    if (!text.is_profile && size > 0) facts.profile_junk_bytes = size;
    const std::string line = colour_lines(facts).concern[2];
    check(printable_utf8(line), "not printable UTF-8", line);
    check(printable_utf8(printable_profile_name(std::string(data, data + size))),
          "raw bytes not made printable", "");
    return 0;
}
