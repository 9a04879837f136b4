// The program's own shader file: it loads cleanly, holds the blocks of one
// program, and the reference compiler accepts every block.
#include "shader_manager/GlShaderMgr.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#ifndef SHADER_FILE
#error "SHADER_FILE names the program's shader source"
#endif

namespace {

// ShdrInfoList is static, so blocks left by another test would shift the indexes checked here. A
// failed ASSERT leaves a test before its last line, hence the clear at the start as well as at the
// end.
TEST(ShippedShader, HoldsOneVertexAndOneFragmentBlock) {
    GlShaderMgr::ShdrInfoList.clear();
    // Capture starts before the load, so a message on standard error fails the test even when the
    // load returns true.
    CapturedStream err(2);
    EXPECT_TRUE(GlShaderMgr::LoadShaderSource(SHADER_FILE));
    EXPECT_EQ(err.text(), "");
    const auto& list = GlShaderMgr::ShdrInfoList;
    // ASSERT rather than EXPECT: with fewer than two blocks, the indexing below would run past the
    // end.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].TypeIndex, 0);
    EXPECT_EQ(list[1].TypeIndex, 1);
    // The border switch may live in either stage.
    EXPECT_NE((list[0].SourceText + list[1].SourceText).find("layout(location = 0) uniform int"),
              std::string::npos);
    GlShaderMgr::ShdrInfoList.clear();
}

TEST(ShippedShader, ReferenceCompilerAcceptsEveryBlock) {
    GlShaderMgr::ShdrInfoList.clear();
    ASSERT_TRUE(GlShaderMgr::LoadShaderSource(SHADER_FILE));
    // Indexed by TypeIndex. glslangValidator takes the stage from the file extension, so index 1
    // yields a name ending in ".frag".
    const char* const stages[] = {"vert", "frag", "geom"};
    for (const ShdrInfo& block : GlShaderMgr::ShdrInfoList) {
        ASSERT_LT(block.TypeIndex, 3);
        // mkdtemp writes the unique name over the X's, so this must be a writable array.
        char dir[] = "/tmp/orvanta-glslang-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::string file = std::string(dir) + "/" + block.BlockName + "." + stages[block.TypeIndex];
        // The temporary stream closes at the end of this statement, which puts the whole source on
        // disk before the compiler opens it.
        std::ofstream(file, std::ios::binary) << block.SourceText;
        std::string command = "glslangValidator '" + file + "' 2>&1";
        std::string output;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            output.append(buf, n);
        // pclose gives a wait status, not an exit code; WEXITSTATUS means something only once
        // WIFEXITED holds.
        int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << block.BlockName << ":\n"
                                                                   << output;
        // rmdir removes only an empty directory, so the file goes first.
        std::remove(file.c_str());
        rmdir(dir);
    }
    GlShaderMgr::ShdrInfoList.clear();
}

} // namespace
