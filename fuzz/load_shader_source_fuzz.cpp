// Arbitrary bytes as the shader source file. After each load the registry must
// still be sound: type indices 0 to 3, every source empty or ending in a line
// feed, unique names, and the records from earlier loads untouched.
#include "shader_manager/GlShaderMgr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string& file_path() {
    static std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/orvanta-fuzz-" + std::to_string(getpid()) + ".glsl";
    }();
    return path;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stdout, "registry invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's reports would drown libFuzzer's own output on the same stream.
    static std::ofstream null("/dev/null");
    std::cerr.rdbuf(null.rdbuf());
    std::atexit([] { unlink(file_path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& list = GlShaderMgr::ShdrInfoList;
    if (list.size() > 200) // keep appending across inputs, within bounds
        list.clear();
    const std::vector<ShdrInfo> before = list;

    FILE* f = std::fopen(file_path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const bool loaded = GlShaderMgr::LoadShaderSource(file_path());

    check(list.size() >= before.size(), "records removed");
    check(!loaded || list.size() > before.size(), "success without a new record");
    for (std::size_t i = 0; i < before.size(); ++i)
        check(list[i].TypeIndex == before[i].TypeIndex &&
                  list[i].BlockName == before[i].BlockName &&
                  list[i].SourceText == before[i].SourceText &&
                  list[i].ShaderObject == before[i].ShaderObject,
              "an earlier record changed");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ShdrInfo& r = list[i];
        check(r.TypeIndex >= 0 && r.TypeIndex <= 3, "type index out of range");
        check(r.SourceText.empty() || r.SourceText.back() == '\n',
              "source not ending in a line feed");
        check(r.ShaderObject == 0, "loader set a shader object");
        check(GlShaderMgr::FindShdrInfoByName(r.BlockName) == i, "block name not unique");
    }
    // Every byte of a new record's source came from the file.
    std::size_t sourceBytes = 0;
    for (std::size_t i = before.size(); i < list.size(); ++i)
        sourceBytes += list[i].SourceText.size();
    check(sourceBytes <= size + size / 2 + 1, "more source than file");
    return 0;
}
