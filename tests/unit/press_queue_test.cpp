// The presses seen beside GLFW, handed to GLFW's reports of them in order.
#include "press_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PressQueue, EachReportTakesTheOldestPress) {
    // 'p' is a press at the next x, 't' a report that takes one, 'c' the
    // pointer coming into the window; what the reports take, "-" for none.
    struct {
        const char* steps;
        std::vector<std::string> taken;
    } const cases[] = {
        {"pt", {"1"}},
        {"ppt", {"1"}},
        {"pptt", {"1", "2"}},
        {"ptpt", {"1", "2"}},
        {"t", {"-"}},
        {"ptt", {"1", "-"}},
        {"pcpt", {"2"}},
        {"ppct", {"-"}},
        {"pppppppppttttttttt", {"2", "3", "4", "5", "6", "7", "8", "9", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        PressQueue queue;
        int next = 0;
        std::vector<std::string> taken;
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'p') queue.pressed(++next);
            if (*step == 'c') queue.clear();
            if (*step == 't') {
                double x = 0;
                taken.push_back(queue.take(&x) ? std::to_string(static_cast<int>(x)) : "-");
            }
        }
        EXPECT_EQ(taken, c.taken);
    }
}

// The compositor's pointer events beside GLFW: only presses on the window
// count, and coming onto the window forgets those GLFW never reported.
TEST(PointerPresses, OnlyPressesOnTheWindowSinceItCameIn) {
    // 'E' onto the window, 'e' onto another surface, 'l' leaves, 'm' moves
    // on, 'p' a left press, 't' a report that takes one; the pointer comes
    // in or moves to the step's number. What the reports take, "-" for none.
    struct {
        const char* steps;
        std::vector<std::string> taken;
    } const cases[] = {
        {"Ept", {"1"}},         {"Empt", {"2"}},        {"ept", {"-"}},
        {"Elpt", {"-"}},        {"EpEt", {"-"}}, // pressed, never reported, then in again
        {"EpeEt", {"-"}},                        // through another surface
        {"EplEpt", {"4"}},                       // the first press forgotten on the way back in
        {"Epmptt", {"1", "3"}}, {"EpmtEt", {"1", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        PointerPresses pointer;
        std::vector<std::string> taken;
        int step_number = 0;
        for (const char* step = c.steps; *step; ++step) {
            const double x = ++step_number;
            switch (*step) {
            case 'E': pointer.entered(true, x); break;
            case 'e': pointer.entered(false, x); break;
            case 'l': pointer.left(); break;
            case 'm': pointer.moved(x); break;
            case 'p': pointer.left_pressed(); break;
            case 't': {
                double at = 0;
                taken.push_back(pointer.take(&at) ? std::to_string(static_cast<int>(at)) : "-");
                break;
            }
            }
        }
        EXPECT_EQ(taken, c.taken);
    }
}

} // namespace
