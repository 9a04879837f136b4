// The real program against hostile shader files and awkward windows: it says
// what is wrong, keeps running, and gamma stays a number from 0.1 to 3.0.
#include "support/app_checks.h"

#include <functional>
#include <random>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;

const std::string OpenFailure =
    "GlShaderMgr::LoadShaderSource: Failed to open shader source file Orvanta.glsl.\n"
    "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n";

// Every release line's gamma, checked to be a number within the limits.
void expect_gamma_lines_in_range(const std::string& out) {
    static const std::regex line(R"(Gamma = +([^ ]+) \()");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        double g = std::stod((*it)[1].str());
        EXPECT_TRUE(g >= 0.1 && g <= 3.0) << (*it)[0].str();
    }
}

class FaultTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(x_.display().empty()) << x_.why_not(); }

    // Runs the program on `shader` (written as Orvanta.glsl unless empty),
    // closes it with Escape and returns its status.
    int run_with(const std::string& shader, AppRun& run, const PatternState* picture = nullptr) {
        if (!shader.empty()) write_file(run.path("Orvanta.glsl"), shader);
        run.start();
        if (!run.wait_for_window()) return -1000;
        if (picture) expect_window_shows(run, *picture);
        run.keys("Escape");
        return run.wait_for_exit();
    }

    XServer x_;
};

// In place of the file, things that are no regular file: each is refused as
// unreadable at once, and the program runs on without a pattern until Escape.
TEST_F(FaultTest, NoRegularFileInPlaceOfTheShaderFile) {
    const struct {
        const char* what;
        std::function<int(const std::string&)> make;
    } cases[] = {
        {"a directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0755); }},
        {"a FIFO that nobody writes",
         [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); }},
        {"a link to a device that never ends",
         [](const std::string& path) { return ::symlink("/dev/urandom", path.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppRun run(ORVANTA_BINARY, x_.display());
        ASSERT_EQ(c.make(run.path("Orvanta.glsl")), 0);
        EXPECT_EQ(run_with("", run), 0) << where_process_is(run.pid());
        EXPECT_EQ(run.stderr_text(), OpenFailure);
        // Driver quirk (Mesa): the queue keeps only the first error of each stretch,
        // here that of the lookups on program 0.
        EXPECT_EQ(after_banner(run.stdout_text()), "OpenGL ERROR: GL_INVALID_VALUE.\n");
    }
}

TEST_F(FaultTest, RandomBytes) {
    std::mt19937 random(20261222);
    std::string bytes(256 * 1024, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    // No line can start a block: each one is ignored as text outside blocks.
    ASSERT_EQ(bytes.find("#beginglsl"), std::string::npos);
    ASSERT_EQ(bytes.find("#endglsl"), std::string::npos);
    long lines = std::count(bytes.begin(), bytes.end(), '\n') + (bytes.back() != '\n');

    AppRun run(ORVANTA_BINARY, x_.display());
    EXPECT_EQ(run_with(bytes, run), 0);
    EXPECT_EQ(run.stderr_text(),
              "GlShaderMgr::LoadShaderSource: File contained no #beginglsl line!\n"
              "     Error on line " +
                  std::to_string(lines + 1) +
                  " of Orvanta.glsl.\n"
                  "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n");
}

TEST_F(FaultTest, HundredMegabyteFileLoadsAndDraws) {
    std::string text;
    const std::string filler =
        "Free text outside the blocks, read and passed over by the loader.\n";
    text.reserve(100u << 20);
    while (text.size() + filler.size() < (100u << 20) - 4096)
        text += filler;
    text += read_file(SHADER_FILE);

    AppRun run(ORVANTA_BINARY, x_.display());
    PatternState s;
    EXPECT_EQ(run_with(text, run, &s), 0);
    EXPECT_EQ(run.stderr_text(), "");
    EXPECT_EQ(after_banner(run.stdout_text()), "");
}

TEST_F(FaultTest, ZeroBytesAndAMegabyteLine) {
    std::string shader = read_file(SHADER_FILE);
    std::string text = std::string("text\0with\0zero bytes\n", 21) + shader;
    // A 1 MB comment line inside the fragment block reaches the compiler whole.
    text.insert(text.find("out vec4 fragColor;"), "// " + std::string(1 << 20, 'x') + "\n");

    AppRun run(ORVANTA_BINARY, x_.display());
    PatternState s;
    EXPECT_EQ(run_with(text, run, &s), 0);
    EXPECT_EQ(run.stderr_text(), "");

    // A zero byte inside a block is the compiler's to refuse, with the block named.
    std::string broken = shader;
    broken.insert(broken.find("out vec4 fragColor;"), std::string("float a\0;\n", 10));
    AppRun second(ORVANTA_BINARY, x_.display());
    EXPECT_EQ(run_with(broken, second), 0);
    std::string err = second.stderr_text();
    EXPECT_EQ(err.rfind("GlShaderMgr compilation::Shader compilation failed!\n", 0), 0u) << err;
    const std::string tail = "\n    Above error from compiling NullingPattern.\n";
    ASSERT_GT(err.size(), tail.size());
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
}

TEST_F(FaultTest, WindowMadeTinyWhileDragging) {
    AppRun run(ORVANTA_BINARY, x_.display());
    write_file(run.path("Orvanta.glsl"), read_file(SHADER_FILE));
    run.start();
    ASSERT_TRUE(run.wait_for_window());

    int barriers = 0;
    run.move(200, 300);
    press_and_sync(run, barriers);
    run.resize(1, 1);
    run.move(0, 0);
    run.move(5, 0);
    run.resize(2, 700);
    run.move(0, 10); // at width 2 the left pixel is the left edge again
    run.button_up();
    ASSERT_TRUE(run.wait_for_output("Gamma = 0.66611 (White).\n"));

    // A drag begun in a 1 x 1 window leaves gamma as it was, whatever follows.
    run.resize(1, 1);
    run.move(0, 0);
    press_and_sync(run, barriers);
    run.move(300, 0);
    run.resize(800, 600);
    run.move(700, 100);
    run.button_up();
    ASSERT_TRUE(run.wait_for_output("Gamma = 0.66611 (White).\n", 2));

    run.keys("Escape");
    EXPECT_EQ(run.wait_for_exit(), 0);
    std::string out = after_banner(run.stdout_text());
    EXPECT_EQ(out, "sRGB mode turned on.\nsRGB mode turned off.\nGamma = 0.66611 (White).\n"
                   "sRGB mode turned on.\nsRGB mode turned off.\nGamma = 0.66611 (White).\n");
    expect_gamma_lines_in_range(out);
    EXPECT_EQ(run.stderr_text(), "");
}

// Launchers that give the program no console, and consoles that cannot take
// its lines: the program still runs, Escape still ends it, and a lost line
// is said and turns the status.
// Standard streams closed, or full: the program runs on, and a lost status
// line ends it with a failure and a line.
TEST_F(FaultTest, ClosedOrFullStandardStreams) {
    expect_standard_stream_faults_handled(
        [this] { return std::make_unique<AppRun>(ORVANTA_BINARY, x_.display()); });
}

} // namespace
