// Reading shader source files: every fault with its report and line number,
// and the registry that each file leaves behind.
#include "shader_manager/GlShaderMgr.h"
#include "support/capture.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifndef FIXTURE_DIR
#error "FIXTURE_DIR names the folder of loader fixtures"
#endif

namespace {

using namespace std::string_literals;

// What one registry entry must hold after the loads, compared field by field in
// ReportsAndRegistry.
struct Record {
    // Compared with TypeIndex: the table expects 0 for the block Vert, 1 for Frag, 2 for Geo and 3
    // for the code block Shared.
    int type;
    std::string name;
    std::string source;
};

// One call of LoadShaderSource. A false result does not mean an empty registry: blocks begun
// before the fault stay in it.
struct Load {
    std::string file; // below FIXTURE_DIR unless it starts with '/'
    bool result;
};

// The reports of all loads are joined in order, and the registry is the one left after the last
// load, failed or not.
struct LoadCase {
    const char* title;
    std::vector<Load> loads; // in order, into one registry
    std::string reports;     // all of standard error
    std::vector<Record> registry;
};

// GoogleTest finds this through the namespace of LoadCase, so it must stay beside the type;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.title;
}

// An empty name stays empty instead of turning into the fixture folder with a slash after it.
std::string path_of(const std::string& file) {
    return file.empty() || file[0] == '/' ? file : std::string(FIXTURE_DIR) + "/" + file;
}

// The position report for a fixture.
std::string at(int line, const std::string& file) {
    // The text is compared exactly, with the five leading spaces and the final full stop. A fault
    // found at the end of a file is placed one past the last line: five lines give 6, an empty
    // file gives 1.
    return "     Error on line " + std::to_string(line) + " of " + path_of(file) + ".\n";
}

// Must be defined before LoadCases, whose strings are built from it when the program starts, in
// order of definition. Reports of AllocateShdrInfo have another prefix and are spelled out in
// full.
const std::string Tag = "GlShaderMgr::LoadShaderSource: ";

const LoadCase LoadCases[] = {
    {"two blocks with text around them",
     {{"two_blocks.glsl", true}},
     "",
     {{0, "Vert", "#version 330 core\n\n    indented line\t\nvoid main() {}\n"},
      {1, "Frag", "#define X 1\n"}}},
    {"empty file",
     {{"empty.glsl", false}},
     Tag + "File contained no #beginglsl line!\n" + at(1, "empty.glsl"),
     {}},
    {"five lines without a header",
     {{"five_lines_no_header.glsl", false}},
     Tag + "File contained no #beginglsl line!\n" + at(6, "five_lines_no_header.glsl"),
     {}},
    {"missing file",
     {{"no_such_file.glsl", false}},
     Tag + "Failed to open shader source file " + path_of("no_such_file.glsl") + ".\n",
     {}},
    {"directory in place of the file",
     {{FIXTURE_DIR, false}},
     Tag + "Failed to open shader source file " FIXTURE_DIR ".\n",
     {}},
#ifndef _WIN32 // Linux's devices and /proc
    // Files that never end are refused as unreadable, and at once.
    {"device that is read for ever",
     {{"/dev/urandom", false}},
     Tag + "Failed to open shader source file /dev/urandom.\n",
     {}},
    {"device that is empty",
     {{"/dev/null", false}},
     Tag + "Failed to open shader source file /dev/null.\n",
     {}},
    {"read error", // the kernel refuses to read address 0 of this process
     {{"/proc/self/mem", false}},
     Tag + "Failed to read shader source file /proc/self/mem (Input/output error).\n" +
         at(1, "/proc/self/mem"),
     {}},
#endif
    {"end line outside a block stops reading",
     {{"stray_end.glsl", false}},
     Tag + "Unexpected #endglsl encountered.\n" + at(3, "stray_end.glsl"),
     {}},
    {"header inside a block",
     {{"nested_begin.glsl", false}},
     Tag + "Unexpected #beginglsl while reading source code.\n" + at(4, "nested_begin.glsl"),
     {{0, "Outer", "line two\nline three\n"}}},
    {"end of file inside a block",
     {{"missing_end.glsl", false}},
     Tag + "Unexpected EOF encountered, missing #endglsl.\n" + at(5, "missing_end.glsl"),
     {{0, "Open", "line two\n\nline four\n"}}},
    {"duplicate block name",
     {{"duplicate_name.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Duplicated shader code block name `Same'.\n" +
         at(4, "duplicate_name.glsl"),
     {{0, "Same", "first\n"}}},
    {"names that differ only in case",
     {{"names_differ_in_case.glsl", true}},
     "",
     {{0, "main", ""}, {1, "Main", ""}}},
    {"type names in any case",
     {{"type_case.glsl", true}},
     "",
     {{0, "Upper", ""}, {1, "Mixed", ""}, {2, "Geo", ""}}},
    {"unknown type is quoted in lower case",
     {{"bad_type.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `pixelshader'.\n" +
         at(4, "bad_type.glsl"),
     {{0, "Good", ""}}},
    {"type is tested before the name",
     {{"bad_type_and_name.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `nonsense'.\n" +
         at(3, "bad_type_and_name.glsl"),
     {{0, "Twice", ""}}},
    {"header without a type",
     {{"no_type.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `'.\n" + at(1, "no_type.glsl"),
     {}},
    {"empty block names",
     {{"empty_names.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Duplicated shader code block name `'.\n" +
         at(3, "empty_names.glsl"),
     {{0, "", ""}}},
    {"code block",
     {{"codeblock.glsl", true}},
     "",
     {{3, "Shared", "float helper() { return 1.0; }\n"}}},
    {"tokens after the name and after the end keyword",
     {{"extra_tokens.glsl", true}},
     "",
     {{0, "Name", "body\n"}}},
    {"keywords glued to more characters",
     {{"glued_keywords.glsl", true}},
     "",
     {{0, "Glued", "body\n"}}},
    {"near-keywords inside a block are source",
     {{"not_keywords.glsl", true}},
     "",
     {{0, "Host",
       "#BEGINGLSL fragmentshader Upper\n#begin fragmentshader Short\n#endgls\nx #endglsl\n  "
       "#version 330\n"}}},
    {"indented keywords", {{"indented_keywords.glsl", true}}, "", {{0, "Tabbed", "body\n"}}},
    {"LF line ends", {{"lf.glsl", true}}, "", {{0, "V", "line one\n  line two\n"}}},
    {"CR-LF line ends read as LF", {{"crlf.glsl", true}}, "", {{0, "V", "line one\n  line two\n"}}},
    {"a carriage return not before a line feed stays",
     {{"lone_cr.glsl", true}},
     "",
     {{0, "V", "a\rb\nend\r\n"}}},
    {"end line without a final line feed", {{"no_final_lf.glsl", true}}, "", {{0, "V", "body\n"}}},
    {"last line without a line feed inside a block",
     {{"no_final_lf_open.glsl", false}},
     Tag + "Unexpected EOF encountered, missing #endglsl.\n" + at(4, "no_final_lf_open.glsl"),
     {{0, "V", "body\nlast line\n"}}},
    {"byte-order mark hides the first header",
     {{"bom.glsl", false}},
     Tag + "Unexpected #endglsl encountered.\n" + at(3, "bom.glsl"),
     {}},
    {"empty block", {{"empty_block.glsl", true}}, "", {{1, "Nothing", ""}}},
    {"zero bytes are kept", {{"nul_bytes.glsl", true}}, "", {{0, "Nu\0l"s, "a\0b\n"s}}},
    {"second file appends",
     {{"appended_first.glsl", true}, {"appended_second.glsl", true}},
     "",
     {{0, "First", "v\n"}, {1, "Second", "f\n"}}},
    {"second file's names must be new",
     {{"appended_first.glsl", true}, {"appended_clash.glsl", false}},
     "GlShaderMgr::AllocateShdrInfo: Duplicated shader code block name `First'.\n" +
         at(1, "appended_clash.glsl"),
     {{0, "First", "v\n"}}},
    {"second call's result counts only its own records",
     {{"appended_first.glsl", true}, {"five_lines_no_header.glsl", false}},
     Tag + "File contained no #beginglsl line!\n" + at(6, "five_lines_no_header.glsl"),
     {{0, "First", "v\n"}}},
};

// A file that blocks or never ends would hang the test: the alarm ends it
// (Windows has neither FIFOs nor endless devices to try, nor alarms).
void hang_alarm(unsigned seconds) {
#ifndef _WIN32
    ::alarm(seconds);
#else
    (void)seconds;
#endif
}

// The registry is static and outlives each test, so it is emptied on both sides of one. TEST_F may
// use this fixture too, as long as its body does not call GetParam.
class LoadShaderSourceTest : public testing::TestWithParam<LoadCase> {
  protected:
    void SetUp() override {
        GlShaderMgr::ShdrInfoList.clear();
        // Each test gets its own 30 seconds; if they run out, the signal ends the whole test
        // program.
        hang_alarm(30);
    }
    void TearDown() override {
        // Zero cancels the pending alarm, which would otherwise go off in a later test.
        hang_alarm(0);
        GlShaderMgr::ShdrInfoList.clear();
    }
};

// Runs the loads of one case with standard error captured, then compares the results, the reports
// and the registry.
TEST_P(LoadShaderSourceTest, ReportsAndRegistry) {
    const LoadCase& c = GetParam();
    CapturedStream err(2);
    // The registry is not emptied between loads, so a second file meets the names of the first.
    for (const Load& load : c.loads)
        EXPECT_EQ(GlShaderMgr::LoadShaderSource(path_of(load.file)), load.result) << load.file;
    // The whole text is compared, so a case with empty reports also demands silence.
    EXPECT_EQ(err.text(), c.reports);

    const auto& list = GlShaderMgr::ShdrInfoList;
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(list.size(), c.registry.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(list[i].TypeIndex, c.registry[i].type);
        EXPECT_EQ(list[i].BlockName, c.registry[i].name);
        EXPECT_EQ(list[i].SourceText, c.registry[i].source);
        // OpenGL never gives 0 to a shader object, so this shows that loading has only stored
        // text.
        EXPECT_EQ(list[i].ShaderObject, 0u);
    }
}

// The titles serve as test names, and GoogleTest wants those unique within the suite.
INSTANTIATE_TEST_SUITE_P(Files, LoadShaderSourceTest, testing::ValuesIn(LoadCases),
                         TitleAsTestName());

#ifndef _WIN32
// A FIFO with no writer, and a link to a device that is read for ever, in
// place of the file: refused as unreadable, without blocking in the open.
TEST_F(LoadShaderSourceTest, FifoAndLinkToADeviceAreRefused) {
    // A writable array, because mkdtemp replaces the six X characters in place; the paths below
    // can be built only after that.
    char dir[] = "/tmp/orvanta-loader-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo", link = std::string(dir) + "/link";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/urandom", link.c_str()), 0);
    for (const std::string& path : {fifo, link}) {
        CapturedStream err(2);
        EXPECT_FALSE(GlShaderMgr::LoadShaderSource(path));
        // The report names the path as given, the link and not its target, and no position line
        // follows, since no line was read.
        EXPECT_EQ(err.text(), Tag + "Failed to open shader source file " + path + ".\n");
        EXPECT_TRUE(GlShaderMgr::ShdrInfoList.empty());
    }
    ::unlink(fifo.c_str());
    ::unlink(link.c_str());
    ::rmdir(dir);
}
#endif

// The type is passed by reference and comes back in lower case, even when it is then refused;
// callers therefore need a variable of their own.
TEST(AllocateShdrInfo, LowersTheTypeTokenInPlace) {
    GlShaderMgr::ShdrInfoList.clear();
    std::string type = "GeometryShader";
    EXPECT_TRUE(GlShaderMgr::AllocateShdrInfo(type, "G"));
    EXPECT_EQ(type, "geometryshader");
    std::string bad = "Vertex-Shader";
    CapturedStream err(2);
    EXPECT_FALSE(GlShaderMgr::AllocateShdrInfo(bad, "H"));
    EXPECT_EQ(bad, "vertex-shader");
    // The report quotes the lowered form. No position line follows, because that one comes from
    // LoadShaderSource, which knows the file.
    EXPECT_EQ(err.text(),
              "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `vertex-shader'.\n");
    GlShaderMgr::ShdrInfoList.clear();
}

// The result is an index into the registry, and a miss gives the list's size, so callers must
// compare with that before indexing.
TEST(FindShdrInfoByName, FirstMatchByteForByteOrEnd) {
    auto& list = GlShaderMgr::ShdrInfoList;
    list.clear();
    for (const char* name : {"a", "B", "b", "ab"}) {
        // Made anew for each name, since AllocateShdrInfo may change it.
        std::string type = "vertexshader";
        ASSERT_TRUE(GlShaderMgr::AllocateShdrInfo(type, name));
    }
    // The entries stand at 0 to 3 in the order added: "b" is at 2, and "B" before it does not
    // match.
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("b"), 2u);
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("B"), 1u);
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("ab"), 3u);
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("A"), list.size());
    // The empty name is no wildcard: with no block of that name the result is 4, the size.
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName(""), list.size());

    // A registry cleared and filled anew by hand is still searched correctly.
    list.clear();
    // These entries bypass AllocateShdrInfo, so a lookup relying on anything recorded there would
    // miss them or give old positions. "a" was at 0 before and must now be found at 1.
    list.push_back({0, "x", "", 0});
    list.push_back({1, "a", "", 0});
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("a"), 1u);
    EXPECT_EQ(GlShaderMgr::FindShdrInfoByName("b"), 2u);
    list.clear();
}

} // namespace
