// Where the installed program looks for its shader file.
#include "shader_file.h"

#include <gtest/gtest.h>

namespace {

// Each path starts at the folder holding the executable, then takes the relative steps one by one,
// and the shader's file name comes last. From /opt/o/bin/x86_64, the steps ../../share/orvanta
// lead to /opt/o/share/orvanta.
TEST(InstalledShaderPath, FromTheProgramToItsDataDirectory) {
    struct {
        const char* executable;
        const char* data_from_bin;
        // Empty when the executable is given without a slash, since the relative steps then have
        // no folder to start from. Doubled slashes and "./" steps are gone from the result.
        const char* path;
    } const cases[] = {
        {"/usr/bin/orvanta", "../share/orvanta", "/usr/share/orvanta/Orvanta.glsl"},
        {"/home/u/.local/bin/orvanta", "../share/orvanta",
         "/home/u/.local/share/orvanta/Orvanta.glsl"},
        {"/tmp/root/usr/bin/orvanta", "../share/orvanta",
         "/tmp/root/usr/share/orvanta/Orvanta.glsl"},
        {"/opt/o/bin/x86_64/orvanta", "../../share/orvanta", "/opt/o/share/orvanta/Orvanta.glsl"},
        {"/opt/o/orvanta", "./data//orvanta/", "/opt/o/data/orvanta/Orvanta.glsl"},
        {"/orvanta", "../share/orvanta", "/share/orvanta/Orvanta.glsl"}, // no step above the root
        {"/bin/orvanta", "../../../share", "/share/Orvanta.glsl"},
        {"orvanta", "../share/orvanta", ""}, // no directory to start from
        {"", "../share/orvanta", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_shader_path(c.executable, c.data_from_bin), c.path) << c.executable;
}

} // namespace
