// Which shader file the program reads: the working directory's, so a user can
// try a pattern of their own, else the copy installed with the program.
#pragma once

#include <string>

constexpr const char* ShaderFileName = "Orvanta.glsl";

// The installed shader file for a program at executable_path (absolute, as
// the kernel names it), with data_from_bin the relative way from the
// program's directory to its data directory, e.g. "../share/orvanta".
// "" when executable_path names no directory.
std::string installed_shader_path(const std::string& executable_path,
                                  const std::string& data_from_bin);

// "Orvanta.glsl" when the working directory holds an entry of that name (even
// one that cannot be read: its reports are then the user's to see) or when the
// installed copy is missing too; else the installed copy's path.
std::string shader_file_to_read();
