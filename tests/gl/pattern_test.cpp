// The pattern that the program's shader file draws, pixel for pixel the same
// as its plain per-pixel form (tests/fixtures/pattern/per_pixel.glsl): every
// level, band, lit row and border at many sizes, colors and gammas.
#include "app_state.h"
#include "startup.h"
#include "support/gl_context.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef SHADER_FILE
#error "SHADER_FILE names the program's shader source"
#endif
#ifndef PER_PIXEL_SHADER_FILE
#error "PER_PIXEL_SHADER_FILE names the plain form of the pattern"
#endif

namespace {

// The source of the file's block of the given type, header and end lines left out.
std::string block_source(const std::string& file, const std::string& type) {
    // A file that cannot be opened, or one with no such block, gives an empty string and no
    // failure here. Two blocks of the same type would be joined in file order.
    std::ifstream in(file);
    std::string line, source;
    bool inside = false;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line, so whatever follows the type on
        // a header line is ignored.
        if (line.rfind("#beginglsl " + type, 0) == 0)
            inside = true;
        else if (line.rfind("#endglsl", 0) == 0)
            inside = false;
        else if (inside)
            source += line + "\n";
    }
    return source;
}

// Needs a current context. The checks are EXPECT because gtest's ASSERT macros cannot return from
// a function with a result: a failed build is recorded and the program is handed back all the
// same.
GLuint build_program(const std::string& file) {
    GLuint program = glCreateProgram();
    for (auto [type, name] : {std::pair{GL_VERTEX_SHADER, "vertexshader"},
                              std::pair{GL_FRAGMENT_SHADER, "fragmentshader"}}) {
        const std::string source = block_source(file, name);
        const char* text = source.c_str();
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_TRUE(ok) << file << ": " << name;
        glAttachShader(program, shader);
        // Only marks the shader for deletion: while attached it lives on, so the link below still
        // has it and it goes with the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok) << file;
    return program;
}

// One way to draw the pattern, apart from size and gamma. The bits of colorIndex are red 4, green
// 2 and blue 1, so 5 is magenta.
struct Look {
    int colorIndex;
    bool srgb, borders;
};

class PatternTest : public GlContextTest {
  protected:
    // The base class comes first because the GL calls below need its context. Both programs are
    // built once and shared by the tests; draw() sets their uniforms anew each time, so no test
    // depends on another's.
    static void SetUpTestSuite() {
        GlContextTest::SetUpTestSuite();
        if (!window_) return; // said why; each test then stops at its SetUp
        ours_ = build_program(SHADER_FILE);
        plain_ = build_program(PER_PIXEL_SHADER_FILE);
        set_fixed_gl_state();
        upload_quad();
    }

    // Pixels of one program drawn into an offscreen target of the given size.
    static std::vector<std::uint8_t> draw(GLuint program, int width, int height, const Look& l,
                                          float gamma) {
        // An offscreen target frees the size from the window's, so 1920 x 1080 can be drawn and
        // read back whole.
        GLuint fbo = 0, color = 0, depth = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, width, height);

        // Must precede the uniform calls, which act on the program in use.
        glUseProgram(program);
        // Set by number, not by name: both shader files have to keep the borders switch at
        // location 0.
        glUniform1i(0, l.borders ? 1 : 0);
        glUniform3f(glGetUniformLocation(program, "fullColor"), (l.colorIndex & 4) ? 1.0f : 0.0f,
                    (l.colorIndex & 2) ? 1.0f : 0.0f, (l.colorIndex & 1) ? 1.0f : 0.0f);
        glUniform1f(glGetUniformLocation(program, "gamma"), gamma);
        glUniform2f(glGetUniformLocation(program, "screenDims"), float(width), float(height));
        glUniform1i(glGetUniformLocation(program, "sRGB"), l.srgb ? 1 : 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(quad_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Once unbound, the framebuffer still holds its renderbuffers, so their storage is freed
        // only when it is deleted too. The viewport keeps this size; the next draw() sets its own.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
        return pixels;
    }

    // Where the two programs differ, as "x,y"; "" when they do not.
    static std::string first_difference(int width, int height, const Look& l, float gamma) {
        // Bytes must be equal, with no tolerance. At width 8, byte 74 is in pixel 18, reported as
        // "2,2"; y counts from the bottom row, as glReadPixels returns it.
        const auto a = draw(ours_, width, height, l, gamma);
        const auto b = draw(plain_, width, height, l, gamma);
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                const std::size_t pixel = i / 4;
                return std::to_string(pixel % width) + "," + std::to_string(pixel / width) + ": " +
                       std::to_string(a[i]) + " against " + std::to_string(b[i]);
            }
        return "";
    }

    static GLuint ours_, plain_;
};

GLuint PatternTest::ours_ = 0, PatternTest::plain_ = 0;

TEST_F(PatternTest, EveryEncodedLevelMatchesThePerPixelForm) {
    // 8 x 16 holds every kind of pixel: each band's lit and dark rows, both
    // halves and the solid fields.
    for (const Look l : {Look{7, false, false}, Look{5, false, true}})
        for (int step = 0; step <= 2900; ++step) {
            // Computed from the whole step, so rounding does not build up over the 2901 gammas
            // from 0.1 to 3.0.
            const float gamma = 0.1f + 0.001f * static_cast<float>(step);
            ASSERT_EQ(first_difference(8, 16, l, gamma), "") << "gamma " << gamma;
        }
    // One gamma is enough here, since sRGB mode ignores it.
    for (const Look l : {Look{7, true, false}, Look{3, true, true}})
        ASSERT_EQ(first_difference(8, 16, l, 1.0f), "") << "sRGB";
}

TEST_F(PatternTest, EverySizeMatchesThePerPixelForm) {
    // Includes odd widths, heights that are no multiple of 16, and a single pixel.
    struct {
        int width, height;
    } const sizes[] = {{800, 600}, {801, 601}, {1920, 1080}, {517, 333}, {2, 16},
                       {3, 17},    {1, 1},     {16, 15},     {640, 31},  {1280, 1024}};
    // Covers the four pairings of sRGB and borders, each in another color.
    const Look looks[] = {{7, false, true}, {4, false, false}, {2, true, true}, {6, true, false}};
    for (const auto& s : sizes)
        for (const auto& l : looks)
            for (float gamma : {0.1f, 1.0f, 2.2f, 3.0f})
                ASSERT_EQ(first_difference(s.width, s.height, l, gamma), "")
                    << s.width << "x" << s.height << " color " << l.colorIndex << " sRGB " << l.srgb
                    << " borders " << l.borders << " gamma " << gamma;
}

} // namespace
