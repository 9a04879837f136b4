// Every GLFW callback that the program sets on its window, in one place: the
// input handlers of controls, and the size, scale and maximised state that
// the display fit follows.
#pragma once

struct GLFWwindow;

void install_window_callbacks(GLFWwindow* window);
