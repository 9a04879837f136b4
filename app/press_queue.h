// Where the pointer was at each left press that the window system reported
// on the program's own queue before GLFW reported it: GLFW reports presses
// one at a time, in order, so each report takes the oldest.
#pragma once

#include <cstddef>
#include <deque>

class PressQueue {
  public:
    // More presses than GLFW could leave unreported: the oldest goes.
    static constexpr std::size_t Most = 8;

    void pressed(double x) {
        if (xs_.size() == Most) xs_.pop_front();
        xs_.push_back(x);
    }
    // The oldest press not yet taken; false when there is none.
    bool take(double* x) {
        if (xs_.empty()) return false;
        *x = xs_.front();
        xs_.pop_front();
        return true;
    }
    // The pointer came into the window: presses made elsewhere are not its.
    void clear() { xs_.clear(); }

  private:
    std::deque<double> xs_;
};

// The pointer as the compositor tells it beside GLFW: where it is on the
// window, and the left presses made there, for GLFW's reports to take.
class PointerPresses {
  public:
    // The pointer came onto a surface, at x on it: presses made before,
    // elsewhere or on another of the program's surfaces, are not this one's.
    void entered(bool on_window, double x) {
        on_window_ = on_window, x_ = x;
        presses_.clear();
    }
    void left() { on_window_ = false; }
    void moved(double x) { x_ = x; }
    // A left press, wherever the pointer is: only one on the window counts.
    void left_pressed() {
        if (on_window_) presses_.pressed(x_);
    }
    bool take(double* x) { return presses_.take(x); }

  private:
    bool on_window_ = false;
    double x_ = 0.0;
    PressQueue presses_;
};
