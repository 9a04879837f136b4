#pragma once

struct GLFWwindow;

// One frame after each batch of window events that changed the picture (or
// asked for it again), until the window is asked to close.
void run_drawing_loop(GLFWwindow* window);
