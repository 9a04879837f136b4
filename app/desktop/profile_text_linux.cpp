#include "profile_text.h"

#include "colour_path.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
    // Three curves, one a channel, where the tag is whole.
    const auto* const* vcgt =
        static_cast<const cmsToneCurve* const*>(cmsReadTag(profile, cmsSigVcgtTag));
    if (vcgt && vcgt[0] && vcgt[1] && vcgt[2]) {
        std::vector<std::uint16_t>* channels[3] = {&text.curve.red, &text.curve.green,
                                                   &text.curve.blue};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                channels[c]->push_back(cmsEvalToneCurve16(vcgt[c], cmsUInt16Number(i * 257)));
    }
    cmsCloseProfile(profile);
    return text;
}

ProfileFile read_profile_file(const std::string& path) {
    ProfileFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return file;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.read = ProfileFileRead::NotAFile;
    } else if (static_cast<unsigned long long>(st.st_size) > MostProfileBytes) {
        file.read = ProfileFileRead::TooLarge;
    } else {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        file.read = ProfileFileRead::Read;
        file.text = read_profile_text(bytes.data(), got);
    }
    ::close(fd);
    return file;
}
