#pragma once

struct GLFWwindow;

// One frame per batch of window events until the window is asked to close.
void run_drawing_loop(GLFWwindow* window);
