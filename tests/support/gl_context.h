// A real OpenGL context for tests: a hidden GLFW window on the X server named
// by DISPLAY, made current with its entry points loaded.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

class GlContextTest : public testing::Test {
  protected:
    // A failure here would only skip the tests; each one fails in SetUp
    // instead, saying why. Suites built on this one go on only with a window:
    // without one every OpenGL entry point is null.
    static void SetUpTestSuite() {
        if (!glfwInit()) {
            why_ = "GLFW found no display: set DISPLAY to an X server";
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(800, 600, "gl test", nullptr, nullptr);
        if (!window_) {
            why_ = "no window with an OpenGL context could be made";
            return;
        }
        glfwMakeContextCurrent(window_);
        if (glewInit() != GLEW_OK) {
            why_ = "GLEW could not load the OpenGL entry points";
            glfwDestroyWindow(window_);
            window_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        glfwTerminate();
        window_ = nullptr;
    }
    // Without a context a test stops here, before any OpenGL call: a suite's
    // own set-up goes into SetUpWithContext, which runs only with one.
    void SetUp() final {
        ASSERT_NE(window_, nullptr) << why_;
        while (glGetError() != GL_NO_ERROR) {
        }
        SetUpWithContext();
    }
    virtual void SetUpWithContext() {}

    static GLFWwindow* window_;
    inline static std::string why_;
};

inline GLFWwindow* GlContextTest::window_ = nullptr;
