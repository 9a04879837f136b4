/*
 * Builds the installed shader path purely as text, then picks between it and the bare file name by
 * asking the file system. Each failure falls back to the bare name, so the caller gets a non-empty
 * path to try and report on.
 */
#include "shader_file.h"

#include "platform.h"

#ifndef ORVANTA_DATA_FROM_BIN
#error "ORVANTA_DATA_FROM_BIN is the way from the installed program to its data"
#endif

std::string installed_shader_path(const std::string& executable_path,
                                  const std::string& data_from_bin) {
    const std::size_t slash = executable_path.rfind('/');
    if (slash == std::string::npos) return "";
    // The kernel's path has no symbolic links and no dot steps, so ".." can be
    // taken away in the text: reports then name a plain path.
    std::string dir = executable_path.substr(0, slash);
    // Walks the steps between slashes: "/usr/bin/orvanta" with "../share/orvanta" goes "/usr/bin",
    // "/usr", "/usr/share", "/usr/share/orvanta".
    std::size_t at = 0;
    while (at <= data_from_bin.size()) {
        std::size_t end = data_from_bin.find('/', at);
        if (end == std::string::npos) end = data_from_bin.size();
        const std::string step = data_from_bin.substr(at, end - at);
        if (step == "..")
            dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
        else if (!step.empty() && step != ".")
            dir += "/" + step;
        // After the last step this is one past the size, which ends the loop.
        at = end + 1;
    }
    return dir + "/" + ShaderFileName;
}

std::string shader_file_to_read() {
    if (directory_entry_exists(ShaderFileName)) return ShaderFileName;
    const std::string exe = executable_path();
    if (exe.empty()) return ShaderFileName;
    const std::string installed = installed_shader_path(exe, ORVANTA_DATA_FROM_BIN);
    if (installed.empty() || !file_exists(installed)) return ShaderFileName;
    return installed;
}
