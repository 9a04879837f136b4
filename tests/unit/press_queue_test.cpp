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

} // namespace
