// A real OpenGL context for tests: a hidden GLFW window on the X server named
// by DISPLAY, made current with its entry points loaded.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

class GlContextTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(glfwInit()) << "no X server: set DISPLAY";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(800, 600, "gl test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
    }
    static void TearDownTestSuite() {
        glfwTerminate();
        window_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static GLFWwindow* window_;
};

inline GLFWwindow* GlContextTest::window_ = nullptr;
