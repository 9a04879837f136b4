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
