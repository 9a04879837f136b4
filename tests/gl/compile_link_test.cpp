// Compiling and linking registered blocks on a real OpenGL context.
#include "shader_manager/GlShaderMgr.h"
#include "support/capture.h"
#include "support/gl_context.h"
#include "support/test_names.h"

#include <string>
#include <vector>

namespace {

// The three sources that follow compile and link together at GLSL 3.30 core. The geometry shader
// takes and emits triangles and passes only gl_Position on, so the fragment shader must not read
// any input from an earlier stage.
const char* const Vertex = "#version 330 core\n"
                           "layout(location = 0) in vec2 p;\n"
                           "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const char* const Fragment = "#version 330 core\n"
                             "out vec4 c;\n"
                             "void main() { c = vec4(1.0); }\n";
const char* const Geometry = "#version 330 core\n"
                             "layout(triangles) in;\n"
                             "layout(triangle_strip, max_vertices = 3) out;\n"
                             "void main() {\n"
                             "  for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; "
                             "EmitVertex(); }\n"
                             "  EndPrimitive();\n"
                             "}\n";
// The undeclared name makes the compile step itself fail, so a case using this source never gets
// as far as the type check or the link.
const char* const BrokenFragment = "#version 330 core\n"
                                   "out vec4 c;\n"
                                   "void main() { c = undefined_thing; }\n";
// Compiles, but calls a function that no shader defines.
const char* const UnresolvedFragment = "#version 330 core\n"
                                       "out vec4 c;\n"
                                       "vec4 defined_nowhere();\n"
                                       "void main() { c = defined_nowhere(); }\n";

// These numbers go straight into TypeIndex of a registry record. V, F and G mark blocks that get
// compiled; Code marks one that CompileAndLinkAll refuses with a report.
enum : int { V = 0, F = 1, G = 2, Code = 3 };

// One record to register. The pointers own nothing and must outlive the case; here they point at
// string literals.
struct Block {
    int type;
    const char* name;
    const char* source;
};

// What a call must print; "<log>" stands for a driver's info log, which is
// checked to be non-empty and compared around.
struct CompileCase {
    const char* title;
    std::vector<Block> blocks;
    // False means that the call returns 0 and lists no program.
    bool linked;
    // The whole text expected on standard error; empty when the call must stay silent.
    std::string reports;
    // True whenever every block compiled, even if the type check or the link then failed. An
    // earlier stop leaves the sources as registered.
    bool sourcesEmptied; // the release pass ran
    // One entry for each block, in the same order. The test indexes it by block number, so a
    // shorter list would be read past its end.
    std::vector<bool> shaderObjectKept;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of CompileCase.
void PrintTo(const CompileCase& c, std::ostream* os) {
    *os << c.title;
}

// Must stay above CompileCases: both are built at start-up in order of definition, and the table
// concatenates this string.
const std::string Log = "<log>";

// Blocks are compiled in order up to the first one that fails. With v, Broken and later, v and
// Broken both keep their shader objects while later is never reached, hence {true, true, false}. A
// code block stops the run the same way but gets no object itself: v, shared and f give {true,
// false, false}.
const CompileCase CompileCases[] = {
    {"vertex and fragment", {{V, "v", Vertex}, {F, "f", Fragment}}, true, "", true, {false, false}},
    {"vertex, geometry and fragment",
     {{V, "v", Vertex}, {G, "g", Geometry}, {F, "f", Fragment}},
     true,
     "",
     true,
     {false, false, false}},
    {"two blocks of one type",
     {{F, "f1", Fragment}, {V, "v", Vertex}, {F, "f2", Fragment}},
     false,
     "GlShaderMgr::check_ok_to_link: Cannot link with two shaders of the same type!\n",
     true,
     {false, false, false}},
    {"two blocks of one type, one right after the other",
     {{F, "f1", Fragment}, {F, "f2", Fragment}},
     false,
     "GlShaderMgr::check_ok_to_link: Cannot link with two shaders of the same type!\n",
     true,
     {false, false}},
    {"two blocks of one type after a third",
     {{V, "v", Vertex}, {G, "g1", Geometry}, {G, "g2", Geometry}, {F, "f", Fragment}},
     false,
     "GlShaderMgr::check_ok_to_link: Cannot link with two shaders of the same type!\n",
     true,
     {false, false, false, false}},
    {"compile failure names its block",
     {{V, "v", Vertex}, {F, "Broken", BrokenFragment}, {F, "later", Fragment}},
     false,
     "GlShaderMgr compilation::Shader compilation failed!\n" + Log +
         "\n    Above error from compiling Broken.\n",
     false,
     {true, true, false}},
    {"compiling comes before the type check",
     {{V, "v1", Vertex}, {V, "v2", Vertex}, {F, "Bad", BrokenFragment}},
     false,
     "GlShaderMgr compilation::Shader compilation failed!\n" + Log +
         "\n    Above error from compiling Bad.\n",
     false,
     {true, true, true}},
    {"link failure",
     {{V, "v", Vertex}, {F, "f", UnresolvedFragment}},
     false,
     "GlShaderMgr linking: Shader program link failed!\n" + Log + "\n",
     true,
     {false, false}},
    {"code block first",
     {{Code, "shared", "float x;\n"}, {V, "v", Vertex}},
     false,
     "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block.\n",
     false,
     {false, false}},
    {"code block in the middle",
     {{V, "v", Vertex}, {Code, "shared", "float x;\n"}, {F, "f", Fragment}},
     false,
     "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block.\n",
     false,
     {true, false, false}},
    {"empty registry",
     {},
     false,
     "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n",
     false,
     {}},
};

// Compares a report with its expectation, where each "<log>" matches one
// non-empty driver log.
void expect_reports(const std::string& actual, const std::string& expected) {
    std::size_t hole = expected.find(Log);
    if (hole == std::string::npos) {
        EXPECT_EQ(actual, expected);
        return;
    }
    std::string before = expected.substr(0, hole);
    std::string after = expected.substr(hole + Log.size());
    // Without this check the subtractions below could wrap around on a short report. With 3
    // characters before the hole, 2 after it and 10 in all, the log is the 5 characters from index
    // 3.
    ASSERT_GE(actual.size(), before.size() + after.size()) << actual;
    EXPECT_EQ(actual.substr(0, before.size()), before) << actual;
    EXPECT_EQ(actual.substr(actual.size() - after.size()), after) << actual;
    std::string log = actual.substr(before.size(), actual.size() - before.size() - after.size());
    EXPECT_FALSE(log.empty());
    // OpenGL counts the terminating NUL in an info log's length, so a report built from that
    // length could carry the NUL along.
    EXPECT_EQ(log.find('\0'), std::string::npos);
}

// The registry and the program list are static and shared by all tests in the process, so both are
// cleared before and after each test.
class CompileAndLinkAllTest : public GlContextTest,
                              public testing::WithParamInterface<CompileCase> {
  protected:
    void SetUpWithContext() override {
        GlShaderMgr::ShdrInfoList.clear();
        GlShaderMgr::LinkedProgramList.clear();
    }
    void TearDown() override {
        GlShaderMgr::ShdrInfoList.clear();
        GlShaderMgr::LinkedProgramList.clear();
    }
    // A shader object of 0 marks a record as not yet compiled; CompileAndLinkAll passes over
    // records where it is set.
    static void registerBlocks(const std::vector<Block>& blocks) {
        for (const Block& b : blocks)
            GlShaderMgr::ShdrInfoList.push_back({b.type, b.name, b.source, 0});
    }
};

TEST_P(CompileAndLinkAllTest, ReportsRegistryAndPrograms) {
    const CompileCase& c = GetParam();
    registerBlocks(c.blocks);

    CapturedStream err(2);
    GLuint program = GlShaderMgr::CompileAndLinkAll();
    expect_reports(err.text(), c.reports);

    if (c.linked) {
        EXPECT_TRUE(glIsProgram(program));
        EXPECT_EQ(GlShaderMgr::LinkedProgramList, std::vector<std::uint32_t>{program});
        GLint attached = 0;
        glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
        // The records have given up their shader names by now, but a deleted shader stays attached
        // to its program, so the count still equals the number of blocks.
        EXPECT_EQ(attached, static_cast<GLint>(c.blocks.size()));
    } else {
        EXPECT_EQ(program, 0u);
        EXPECT_TRUE(GlShaderMgr::LinkedProgramList.empty());
    }

    const auto& list = GlShaderMgr::ShdrInfoList;
    // Fatal on a mismatch, because the loop indexes the case's blocks by position in the registry.
    ASSERT_EQ(list.size(), c.blocks.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].BlockName);
        EXPECT_EQ(list[i].TypeIndex, c.blocks[i].type);
        EXPECT_EQ(list[i].SourceText, c.sourcesEmptied ? "" : c.blocks[i].source);
        if (c.shaderObjectKept[i])
            EXPECT_TRUE(glIsShader(list[i].ShaderObject));
        else
            EXPECT_EQ(list[i].ShaderObject, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Registries, CompileAndLinkAllTest, testing::ValuesIn(CompileCases),
                         TitleAsTestName());

using CompileAndLinkAllCalls = CompileAndLinkAllTest;

// After a link the sources are gone: a second call compiles empty texts,
// which the driver refuses, and the first program stays the only one listed.
TEST_F(CompileAndLinkAllCalls, SecondCallAfterALinkCompilesEmptySources) {
    registerBlocks({{V, "v", Vertex}, {F, "f", Fragment}});
    GLuint first = GlShaderMgr::CompileAndLinkAll();
    ASSERT_NE(first, 0u);

    CapturedStream err(2);
    GLuint second = GlShaderMgr::CompileAndLinkAll();
    std::string reports = err.text();
    EXPECT_EQ(second, 0u);
    // Only v is named, since the run stops at the first block that fails.
    expect_reports(reports, "GlShaderMgr compilation::Shader compilation failed!\n" + Log +
                                "\n    Above error from compiling v.\n");
    EXPECT_EQ(GlShaderMgr::LinkedProgramList, std::vector<std::uint32_t>{first});
}

// A call that stopped at a compile failure keeps the shaders it made in their
// records; the next call passes over those and compiles the rest.
TEST_F(CompileAndLinkAllCalls, SecondCallPassesOverCompiledRecords) {
    registerBlocks({{V, "v", Vertex}, {F, "f", BrokenFragment}});
    {
        CapturedStream err(2);
        EXPECT_EQ(GlShaderMgr::CompileAndLinkAll(), 0u);
    }
    // Saved now because the second call sets the record's field back to 0.
    GLuint vertexShader = GlShaderMgr::ShdrInfoList[0].ShaderObject;
    ASSERT_TRUE(glIsShader(vertexShader));

    // Mend the fragment block and drop its failed shader so it is compiled again.
    glDeleteShader(GlShaderMgr::ShdrInfoList[1].ShaderObject);
    // Deleting the shader is not enough: a stale nonzero name would make the next call pass over
    // this record too.
    GlShaderMgr::ShdrInfoList[1].ShaderObject = 0;
    GlShaderMgr::ShdrInfoList[1].SourceText = Fragment;

    CapturedStream err(2);
    GLuint program = GlShaderMgr::CompileAndLinkAll();
    std::string reports = err.text();
    // Only the fragment shader is linked: the vertex record was passed over.
    // A lone fragment shader links on this driver.
    EXPECT_EQ(reports, "");
    ASSERT_NE(program, 0u);
    GLint attached = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);
    // An unattached shader disappears as soon as it is deleted; an attached one would still count
    // as a shader.
    EXPECT_FALSE(glIsShader(vertexShader)) << "the release pass deletes it";
    EXPECT_EQ(GlShaderMgr::ShdrInfoList[0].ShaderObject, 0u);
}

// Calls check_ok_to_link directly with shader names, bypassing the registry. These tests run
// without a parameter, so they must not call GetParam.
class CheckOkToLink : public CompileAndLinkAllTest {};

TEST_F(CheckOkToLink, RefusesWhatIsNotACompiledShader) {
    GLuint broken = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = BrokenFragment;
    glShaderSource(broken, 1, &text, nullptr);
    glCompileShader(broken);
    // Zero is never a shader name, 987654 was not handed out by this test, and broken is a real
    // shader whose compile status is false. All three must give the same report.
    const std::uint32_t notShaders[][1] = {{0u}, {987654u}, {broken}};
    for (const auto& names : notShaders) {
        // A fresh capture for each name, so that each report is compared alone.
        CapturedStream err(2);
        EXPECT_EQ(GlShaderMgr::check_ok_to_link(1, names), 0u);
        EXPECT_EQ(err.text(),
                  "GlShaderMgr::check_ok_to_link: Shader is not valid or did not compile. \n");
    }
    EXPECT_TRUE(GlShaderMgr::LinkedProgramList.empty());
    glDeleteShader(broken);
}

TEST_F(CheckOkToLink, EmptyArrayLinksAnEmptyProgram) {
    CapturedStream err(2);
    GLuint program = GlShaderMgr::check_ok_to_link(0, nullptr);
    // Driver quirk (Mesa): a program with nothing attached links; another driver
    // may refuse it, which would print the link report instead.
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(glIsProgram(program));
    // Starts at -1 so that the 0 expected below can only have come from OpenGL.
    GLint attached = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    EXPECT_EQ(GlShaderMgr::LinkedProgramList, std::vector<std::uint32_t>{program});
}

} // namespace
