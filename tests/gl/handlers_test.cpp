// The input handlers and the start-up steps on a real context with the real
// shader file: state, uniforms read back from the program, printed lines, and
// the picture itself compared with the model of the pattern.
#include "app_state.h"
#include "controls.h"
#include "error_report.h"
#include "shader_manager/GlShaderMgr.h"
#include "startup.h"
#include "support/capture.h"
#include "support/gl_context.h"
#include "support/pattern_model.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#ifndef SHADER_FILE
#error "SHADER_FILE names the program's shader source"
#endif

namespace {

class HandlersTest : public GlContextTest {
  protected:
    static void SetUpTestSuite() {
        GlContextTest::SetUpTestSuite();
        if (!window_) return; // said why; each test then stops at its SetUp
        CapturedStream err(2), out(1);
        set_fixed_gl_state();
        upload_quad();
        GlShaderMgr::LoadShaderSource(SHADER_FILE);
        shader_program = GlShaderMgr::CompileAndLinkAll();
        look_up_uniforms();
        glUseProgram(shader_program);
        startupErrors_ = err.text();
        startupOutput_ = out.text();
    }

    // Each test starts from the state that start-up leaves.
    void SetUpWithContext() override {
        gamma_value = 1.0f;
        srgb_mode = false;
        borders_on = true;
        color_index = 7;
        full_color[0] = full_color[1] = full_color[2] = 1.0f;
        drag_active = drag_start_x = drag_start_gamma = 0.0f;
        CapturedStream out(1);
        send_initial_uniforms();
        report_gl_errors();
        apply_framebuffer_size(800, 600);
        ASSERT_EQ(out.text(), "");
    }

    static float uniform_f(const char* name) {
        float v[4] = {};
        glGetUniformfv(shader_program, glGetUniformLocation(shader_program, name), v);
        return v[0];
    }
    static std::array<float, 3> uniform_vec3(const char* name) {
        std::array<float, 3> v{};
        glGetUniformfv(shader_program, glGetUniformLocation(shader_program, name), v.data());
        return v;
    }
    static int uniform_i(GLint location) {
        GLint v = -1;
        glGetUniformiv(shader_program, location, &v);
        return v;
    }

    // Presses a key and returns what was printed.
    static std::string press(int key, int action = GLFW_PRESS, int mods = 0) {
        CapturedStream out(1);
        on_key(window_, key, 0, action, mods);
        return out.text();
    }

    // Draws one frame at the current size and compares it with the model.
    void expect_picture(const PatternState& s) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(quad_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(s.width) * s.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, s.width, s.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<std::uint8_t> topDown(bottomUp.size());
        const std::size_t row = static_cast<std::size_t>(s.width) * 3;
        for (int y = 0; y < s.height; ++y)
            std::copy_n(&bottomUp[y * row], row, &topDown[(s.height - 1 - y) * row]);
        std::string first;
        EXPECT_EQ(count_pattern_mismatches(s, topDown, &first), 0) << first;
    }

    static std::string startupErrors_, startupOutput_;
};

std::string HandlersTest::startupErrors_, HandlersTest::startupOutput_;

TEST_F(HandlersTest, ShaderFileBuildsAndInitialUniformsAreSent) {
    EXPECT_EQ(startupErrors_, "");
    EXPECT_EQ(startupOutput_, "");
    ASSERT_TRUE(glIsProgram(shader_program));
    for (GLint location :
         {full_color_location, gamma_location, screen_dims_location, srgb_location})
        EXPECT_GT(location, 0) << "every uniform is active and off location 0";
    EXPECT_EQ(uniform_vec3("fullColor"), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(uniform_f("gamma"), 1.0f);
    EXPECT_EQ(uniform_i(srgb_location), 0);
    EXPECT_EQ(uniform_i(borders_location), 1);
    float dims[2] = {};
    glGetUniformfv(shader_program, screen_dims_location, dims);
    EXPECT_EQ(dims[0], 800.0f);
    EXPECT_EQ(dims[1], 600.0f);
    EXPECT_EQ(window_width, 800);
    expect_picture({});
}

TEST_F(HandlersTest, ColorKeysSendTheColorAndPrintNothing) {
    struct {
        int key;
        int index;
        std::array<float, 3> rgb;
    } const keys[] = {
        {GLFW_KEY_R, 4, {1, 0, 0}}, {GLFW_KEY_G, 2, {0, 1, 0}}, {GLFW_KEY_B, 1, {0, 0, 1}},
        {GLFW_KEY_C, 3, {0, 1, 1}}, {GLFW_KEY_Y, 6, {1, 1, 0}}, {GLFW_KEY_M, 5, {1, 0, 1}},
        {GLFW_KEY_W, 7, {1, 1, 1}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(press(k.key), "");
        EXPECT_EQ(color_index, k.index);
        EXPECT_EQ((std::array<float, 3>{full_color[0], full_color[1], full_color[2]}), k.rgb);
        EXPECT_EQ(uniform_vec3("fullColor"), k.rgb);
        PatternState s;
        s.colorIndex = k.index;
        expect_picture(s);
    }
    // Repeats act like presses; modifiers change nothing; releases do nothing.
    EXPECT_EQ(press(GLFW_KEY_R, GLFW_REPEAT), "");
    EXPECT_EQ(color_index, 4);
    EXPECT_EQ(press(GLFW_KEY_G, GLFW_PRESS, GLFW_MOD_SHIFT | GLFW_MOD_CAPS_LOCK), "");
    EXPECT_EQ(color_index, 2);
    EXPECT_EQ(press(GLFW_KEY_B, GLFW_RELEASE), "");
    EXPECT_EQ(color_index, 2);
    EXPECT_EQ(uniform_vec3("fullColor"), (std::array<float, 3>{0, 1, 0}));
}

TEST_F(HandlersTest, SrgbLinearAndBorderKeys) {
    EXPECT_EQ(press(GLFW_KEY_S), "sRGB mode turned on.\n");
    EXPECT_TRUE(srgb_mode);
    EXPECT_EQ(uniform_i(srgb_location), 1);
    PatternState s;
    s.srgb = true;
    expect_picture(s);

    EXPECT_EQ(press(GLFW_KEY_S, GLFW_REPEAT), "sRGB mode turned off.\n");
    EXPECT_EQ(uniform_i(srgb_location), 0);
    EXPECT_EQ(press(GLFW_KEY_S, GLFW_RELEASE), "");
    EXPECT_FALSE(srgb_mode);

    EXPECT_EQ(press(GLFW_KEY_U), "");
    EXPECT_FALSE(borders_on);
    EXPECT_EQ(uniform_i(borders_location), 0);
    s = {};
    s.borders = false;
    expect_picture(s);
    EXPECT_EQ(press(GLFW_KEY_U, GLFW_REPEAT), "");
    EXPECT_EQ(uniform_i(borders_location), 1);

    // L sends both values and prints even when nothing changes.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(press(GLFW_KEY_L), "Linear mode (gamma = 1 and sRGB is not used).\n");
        EXPECT_FALSE(srgb_mode);
        EXPECT_EQ(gamma_value, 1.0f);
        EXPECT_EQ(uniform_f("gamma"), 1.0f);
        EXPECT_EQ(uniform_i(srgb_location), 0);
    }
    // From a dragged gamma: the shader is sent 1 as well, and draws it.
    press(GLFW_KEY_S);
    gamma_value = 2.2f;
    glUniform1f(gamma_location, gamma_value); // as a drag leaves it
    EXPECT_EQ(press(GLFW_KEY_L), "Linear mode (gamma = 1 and sRGB is not used).\n");
    EXPECT_EQ(uniform_i(srgb_location), 0);
    EXPECT_EQ(gamma_value, 1.0f);
    EXPECT_EQ(uniform_f("gamma"), 1.0f);
    expect_picture(PatternState{});

    for (int key : {GLFW_KEY_A, GLFW_KEY_SPACE, GLFW_KEY_ENTER, GLFW_KEY_1})
        EXPECT_EQ(press(key), "");
    EXPECT_EQ(color_index, 7);
    EXPECT_FALSE(glfwWindowShouldClose(window_));
    EXPECT_EQ(press(GLFW_KEY_ESCAPE, GLFW_RELEASE), "");
    EXPECT_FALSE(glfwWindowShouldClose(window_));
    EXPECT_EQ(press(GLFW_KEY_ESCAPE), "");
    EXPECT_TRUE(glfwWindowShouldClose(window_));
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
}

TEST_F(HandlersTest, DragSendsGammaAndReleasePrintsIt) {
    // The press reads the real cursor, so the start values are set as a press at x = 200 would.
    drag_active = 1.0f;
    drag_start_x = normalised_cursor_x(200.0, 800);
    drag_start_gamma = 1.0f;
    on_cursor_move(window_, 1000.0, 50.0);
    EXPECT_NEAR(gamma_value, 2.33556f, 5e-6);
    EXPECT_EQ(uniform_f("gamma"), gamma_value);
    on_cursor_move(window_, 799.0, 10.0);
    EXPECT_EQ(uniform_f("gamma"), 2.0f);
    PatternState s;
    s.gamma = 2.0f;
    expect_picture(s);

    CapturedStream out(1);
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    on_cursor_move(window_, 0.0, 0.0); // no drag any more
    // GLFW's release at a focus loss comes first, the real one after it.
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    on_key(window_, GLFW_KEY_S, 0, GLFW_PRESS, 0);
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0);
    EXPECT_EQ(out.text(), "Gamma = 2.00000 (White).\nsRGB mode turned on.\n"
                          "Gamma = 2.00000 (Ignored by sRGB).\n");
    EXPECT_EQ(drag_active, 0.0f);
    EXPECT_EQ(gamma_value, 2.0f);
}

// Only what changes the picture, or asks for it again, is followed by a frame:
// the events a compositor sends after each swap must not start another.
TEST_F(HandlersTest, OnlyEventsThatChangeThePictureAskForAFrame) {
    auto key = [&](int k, int action = GLFW_PRESS) { on_key(window_, k, 0, action, 0); };
    auto button = [&](int b, int action) { on_mouse_button(window_, b, action, 0); };
    struct {
        const char* what;
        std::function<void()> event;
        bool redraw;
    } const events[] = {
        {"S", [&] { key(GLFW_KEY_S); }, true},
        {"L", [&] { key(GLFW_KEY_L); }, true},
        {"U", [&] { key(GLFW_KEY_U); }, true},
        {"R", [&] { key(GLFW_KEY_R); }, true},
        {"R held", [&] { key(GLFW_KEY_R, GLFW_REPEAT); }, true},
        {"R let go", [&] { key(GLFW_KEY_R, GLFW_RELEASE); }, false},
        {"A", [&] { key(GLFW_KEY_A); }, false},
        {"cursor, no drag", [&] { on_cursor_move(window_, 300.0, 20.0); }, false},
        {"left press", [&] { button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS); }, false},
        {"cursor in a drag", [&] { on_cursor_move(window_, 310.0, 20.0); }, true},
        {"left release", [&] { button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE); }, false},
        {"right press", [&] { button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS); }, false},
        {"resize", [&] { on_framebuffer_resize(window_, 640, 480); }, true},
        {"refresh", [&] { on_window_refresh(window_); }, true},
    };
    CapturedStream out(1);
    for (const auto& e : events) {
        redraw_needed = false;
        e.event();
        EXPECT_EQ(redraw_needed, e.redraw) << e.what;
    }
}

TEST_F(HandlersTest, PressTakesTheStartFromTheCursor) {
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window_, &x, &y);
    gamma_value = 1.7f;
    on_mouse_button(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(drag_active, 1.0f);
    EXPECT_EQ(drag_start_x, normalised_cursor_x(x, 800));
    EXPECT_EQ(drag_start_gamma, 1.7f);
    on_cursor_move(window_, x, y + 30.0); // the same column gives the start back
    EXPECT_EQ(uniform_f("gamma"), 1.7f);
}

// The drag maps the pointer by the sizes the size handlers were last given,
// each on its own: a scale change brings a framebuffer size alone.
TEST_F(HandlersTest, DragMapsThePointerByTheSizesLastGiven) {
    struct Case {
        const char* what;
        int window_width, buffer_width; // the sizes last given
        double x;                       // the pointer, in window coordinates
        float gamma;                    // from the left edge at gamma 1
    } const cases[] = {
        {"scale 1, the last pixel", 800, 800, 799.0, 2.0f},
        {"scale 1, the middle", 800, 800, 399.5, 1.5f},
        {"scale 2, the last device pixel", 400, 800, 399.5, 2.0f},
        {"scale 2, the middle", 400, 800, 199.75, 1.5f},
        {"scale 2 after a resize", 300, 600, 299.5, 2.0f},
        {"back to scale 1 at that size", 300, 300, 299.0, 2.0f},
    };
    on_window_resize(window_, 800, 600);
    on_framebuffer_resize(window_, 800, 600);
    for (const Case& c : cases) {
        if (window_sizes.width != c.window_width) on_window_resize(window_, c.window_width, 100);
        on_framebuffer_resize(window_, c.buffer_width, 200);
        drag_active = 1.0f;
        drag_start_x = -1.0f;
        drag_start_gamma = 1.0f;
        on_cursor_move(window_, c.x, 0.0);
        EXPECT_NEAR(gamma_value, c.gamma, 1e-5f) << c.what;
    }
    drag_active = 0.0f;
}

TEST_F(HandlersTest, NarrowWindowDragKeepsGamma) {
    for (int width : {1, 0}) {
        on_framebuffer_resize(window_, width, 700);
        drag_active = 1.0f;
        drag_start_x = normalised_cursor_x(0.0, width);
        drag_start_gamma = 1.0f;
        for (double x : {0.0, 0.5, 3.0, -20.0}) {
            on_cursor_move(window_, x, 0.0);
            EXPECT_EQ(gamma_value, 1.0f) << width << " " << x;
            EXPECT_EQ(uniform_f("gamma"), 1.0f);
        }
    }
    // A press made at width 1 has no finite start; once the window is wide
    // again the drag still leaves gamma alone instead of making it NaN.
    on_framebuffer_resize(window_, 1, 700);
    drag_start_x = normalised_cursor_x(0.0, 1);
    on_framebuffer_resize(window_, 800, 600);
    on_cursor_move(window_, 500.0, 0.0);
    EXPECT_EQ(gamma_value, 1.0f);
    EXPECT_EQ(uniform_f("gamma"), 1.0f);
}

TEST_F(HandlersTest, ResizeSetsViewportWidthAndScreenDims) {
    CapturedStream out(1);
    on_framebuffer_resize(window_, 401, 301);
    EXPECT_EQ(window_width, 401);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{0, 0, 401, 301}));
    float dims[2] = {};
    glGetUniformfv(shader_program, screen_dims_location, dims);
    EXPECT_EQ(dims[0], 401.0f);
    EXPECT_EQ(dims[1], 301.0f);
    PatternState s;
    s.width = 401;
    s.height = 301;
    expect_picture(s);

    on_framebuffer_resize(window_, 0, 0); // minimised
    EXPECT_EQ(window_width, 0);
    glGetUniformfv(shader_program, screen_dims_location, dims);
    EXPECT_EQ(dims[0], 0.0f);
    EXPECT_EQ(out.text(), "");

    // What GLFW 3.3 reported from a scale read out of another's data: no size
    // at all.
    on_framebuffer_resize(window_, 401, 301);
    on_framebuffer_resize(window_, -2147483647, 672);
    on_framebuffer_resize(window_, 992, -1642790912);
    EXPECT_EQ(window_width, 401);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 401);
    EXPECT_EQ(out.text(), "") << "no OpenGL error from a size below zero";
}

TEST_F(HandlersTest, ResizeWithoutAProgramStillReportsErrors) {
    GLuint program = shader_program;
    shader_program = 0;
    glUseProgram(0);
    CapturedStream out(1);
    glUniform1f(gamma_location, 2.0f); // no program in use: an error waits in the queue
    on_framebuffer_resize(window_, 640, 480);
    std::string printed = out.text();
    shader_program = program;
    glUseProgram(program);
    EXPECT_EQ(printed, "OpenGL ERROR: GL_INVALID_OPERATION.\n");
    EXPECT_EQ(window_width, 640);
    float dims[2] = {};
    glGetUniformfv(program, screen_dims_location, dims);
    EXPECT_EQ(dims[0], 800.0f) << "no screenDims without a program";
}

TEST_F(HandlersTest, ErrorReportDrainsTheQueue) {
    CapturedStream out(1);
    EXPECT_FALSE(report_gl_errors());
    glEnable(0x1234);          // GL_INVALID_ENUM
    glViewport(0, 0, -1, -1);  // GL_INVALID_VALUE
    glBindVertexArray(0xFFFF); // GL_INVALID_OPERATION
    EXPECT_TRUE(report_gl_errors());
    EXPECT_FALSE(report_gl_errors());
    // Driver quirk (Mesa): only the first error is kept until it is read, so the
    // three faults above come back as one.
    EXPECT_EQ(out.text(), "OpenGL ERROR: GL_INVALID_ENUM.\n");
}

} // namespace
