// Arbitrary bytes as the shader source file. After each load the registry must
// still be sound: type indices 0 to 3, every source empty or ending in a line
// feed, unique names, the records from earlier loads untouched, and the new
// records exactly those that a plain line-by-line reading of the bytes gives.
#include "shader_manager/GlShaderMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The file format read the plain way, one line at a time, as a model that the
// fast reader must agree with: the records this load appends, and its result.
bool model_load(const std::string& text, std::vector<ShdrInfo> known,
                std::vector<ShdrInfo>& added) {
    const auto is_space = [](char c) { return std::strchr(" \t\n\v\f\r", c) && c != '\0'; };
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(at)); // the last line keeps a lone carriage return
            break;
        }
        std::string line = text.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = lf + 1;
    }
    bool open = false;
    for (const std::string& line : lines) {
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && is_space(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !is_space(line[i]))
                ++i;
            if (i > start) tokens.push_back(line.substr(start, i - start));
        }
        tokens.resize(std::max<std::size_t>(tokens.size(), 3));
        if (tokens[0].compare(0, 10, "#beginglsl") == 0 && tokens[0].size() >= 10) {
            if (open) return false;
            std::string type = tokens[1];
            for (char& c : type)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            int index = -1;
            for (int i = 0; i < 4; ++i)
                if (type == GlShaderMgr::ShaderTypeNames[i]) index = i;
            if (index < 0) return false;
            for (const ShdrInfo& r : known)
                if (r.BlockName == tokens[2]) return false;
            known.push_back({index, tokens[2], "", 0});
            added.push_back(known.back());
            open = true;
        } else if (tokens[0].compare(0, 8, "#endglsl") == 0 && tokens[0].size() >= 8) {
            if (!open) return false;
            open = false;
        } else if (open) {
            added.back().SourceText += line + "\n";
            known.back().SourceText = added.back().SourceText;
        }
    }
    return !open && !added.empty();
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
    std::vector<ShdrInfo> modelAdded;
    const bool modelLoaded =
        model_load(std::string(reinterpret_cast<const char*>(data), size), before, modelAdded);
    check(loaded == modelLoaded, "result differs from the line-by-line model");
    check(list.size() - before.size() == modelAdded.size(), "record count differs from the model");
    for (std::size_t i = 0; i < modelAdded.size(); ++i) {
        const ShdrInfo& r = list[before.size() + i];
        check(r.TypeIndex == modelAdded[i].TypeIndex && r.BlockName == modelAdded[i].BlockName &&
                  r.SourceText == modelAdded[i].SourceText,
              "record differs from the line-by-line model");
    }
    return 0;
}
