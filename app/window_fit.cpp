#include "window_fit.h"

#include "app_state.h"
#include "desktop/desktop.h"
#include "fit/judge.h"
#include "fit/offered_scales.h"
#include "platform.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>

static FitMemory memory;
// The program's last resize, for the one the compositor refuses.
static LastResize last_resize;
static std::chrono::steady_clock::time_point last_resize_at;
static bool size_changed = false;
// A compositor's configure can bring the restore and the restored size as two
// events, in either order: the fit waits until every event of the batch has
// been handled, or it would size the window from the maximised size.
static bool fit_due = false;
// Where the compositor can say where the window lies, it has no window to
// speak of until the first frame is shown: asked again after a moment, a few
// times.
static int placement_tries_left = 0;
constexpr int PlacementTries = 20;
// Moved onto whole pixels only for the program's own occasions (start, a
// scale change, a reading), not for a size the compositor or the user gave.
static bool placement_moves = false;
// The desktop answers beside the loop. While a question that decides the
// fit is out, the fit waits for its answer, which always comes (within the
// desktop's deadline, also where nobody answers): a line said before it
// would only be said again.
static bool placement_asked = false, scales_asked = false;
static bool placement_told = false;
static WindowPlacement placement;
// How KWin draws, as it last said: it comes with the place, and holds for the
// fits between.
static Renderer renderer = Renderer::Unknown;
static bool scales_known = false;
static std::vector<OfferedScales> offered;

void note_start(int width, int height) {
    memory.asked_width = width, memory.asked_height = height;
    fit_due = memory.occasion = true;
    placement_tries_left = PlacementTries;
    placement_moves = true;
}

void on_content_scale_change(GLFWwindow* /*window*/, float /*xscale*/, float /*yscale*/) {
    fit_due = memory.occasion = true;
    memory.resized_already = false;
    placement_tries_left = PlacementTries;
    placement_moves = true;
}

void on_maximize(GLFWwindow* /*window*/, int maximized) {
    fit_due = true;
    if (!maximized) memory.occasion = memory.restored = true, memory.resized_already = false;
}

void note_size_change() {
    fit_due = size_changed = true;
    // KWin in software fills a window by where its edges lie: asked again,
    // without a move, which would undo a maximise KWin has not applied yet.
    if (placement_tries_left == 0) placement_moves = false;
    placement_tries_left = PlacementTries;
}

void note_reading() {
    fit_due = true;
    placement_tries_left = PlacementTries;
    placement_moves = true;
}

void note_desktop_answers(const DesktopNews& news) {
    if (news.placement_told && placement_asked) {
        placement_asked = false, placement_told = true, placement = news.placement;
        if (placement.renderer != Renderer::Unknown) renderer = placement.renderer;
        fit_due = true;
    }
    if (news.scales_told && scales_asked) {
        scales_asked = false, scales_known = true, offered = news.scales;
        fit_due = true;
    }
}

// The size is the client's to choose only while the window floats: a
// maximised window must take the size it is given, and a full-screen one
// would leave the rest of the screen black.
static WindowFacts window_facts(GLFWwindow* window) {
    WindowFacts w;
    glfwGetWindowSize(window, &w.width, &w.height);
    w.scale_120 = display_scale_120(window);
    w.floating = !glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowMonitor(window);
    return w;
}

static double seconds_since_last_resize() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - last_resize_at).count();
}

static void ask_again_if_overtaken(GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    last_resize.seconds_ago = seconds_since_last_resize();
    if (!resize_overtaken(last_resize, width, height)) return;
    last_resize.asked_again = true;
    glfwSetWindowSize(window, last_resize.to_width, last_resize.to_height);
    glfwGetWindowSize(window, &window_sizes.width, &window_sizes.height);
}

void fit_when_due(GLFWwindow* window) {
    // What the compositor said of its outputs comes on the program's own
    // queue, read with GLFW's: taken every turn, so that it never piles up.
    const bool screen_changed = take_window_system_events();
    // Before anything waits, and before the next frame shows the size the
    // compositor has just given.
    if (size_changed) {
        size_changed = false;
        ask_again_if_overtaken(window);
    }
    if (screen_changed) scales_known = false;
    if (placement_asked || scales_asked) return;
    if (!fit_due && !screen_changed && placement_tries_left == 0 && !placement_told) return;
    ScreenFacts screen = screen_facts();
    // GNOME's lists, asked once for each state of the screens: they name
    // the scales that would be exact where GNOME resamples.
    if (screen.compositor == Compositor::Mutter && !scales_known) {
        ask_offered_scales();
        scales_asked = true;
        return;
    }
    if (screen.compositor == Compositor::Mutter) add_offered_scales(screen.outputs, offered);
    fit_due = false;
    WindowFacts facts = window_facts(window);
    // At a scale other than 1 the place and the renderer decide too, where
    // KWin can tell them: a floating window is first moved onto whole device
    // pixels. A window not shown yet, or not yet on whole pixels, is asked
    // about again, and the fit waits for that, while there are tries left.
    bool ask = false, again = false;
    if (placement_told) {
        placement_told = false;
        facts.placement = placement;
        // Asked and unanswered: nobody to ask.
        placement_tries_left = ask_placement_again(placement, facts.width, facts.height)
                                   ? placement_tries_left - 1
                                   : 0;
        ask = again = placement_tries_left > 0;
    } else {
        ask = placement_tries_left > 0 && screen.compositor == Compositor::KWin &&
              facts.scale_120 != ScaleDenominator;
        if (!ask) placement_tries_left = 0;
    }
    if (ask) {
        PlacementQuestion question{facts.scale_120, facts.floating && placement_moves, {}, again};
        for (const OutputFacts& o : screen.outputs)
            question.outputs.push_back(o.sizes);
        ask_window_placement(question);
        placement_asked = true;
        fit_due = true;
        return;
    }
    facts.placement.renderer = renderer;
    FitStep step = fit_step(facts, screen, memory);
    last_resize.seconds_ago = seconds_since_last_resize();
    if (step.width > 0 &&
        resize_refused_just_now(last_resize, facts.width, facts.height, step.width, step.height)) {
        // The size stays the compositor's, and is judged as one.
        memory.asked_width = facts.width, memory.asked_height = facts.height;
        step = fit_step(facts, screen, memory);
    }
    if (step.width > 0) {
        last_resize = {facts.width, facts.height, step.width, step.height, 0};
        last_resize_at = std::chrono::steady_clock::now();
        glfwSetWindowSize(window, step.width, step.height);
        // GLFW on Wayland takes the size at once, and calls no size callback
        // for it; under X11 this reads the old size until the server's event.
        glfwGetWindowSize(window, &window_sizes.width, &window_sizes.height);
        redraw_needed = true; // the next frame is the first at the new size
    }
    if (!step.line.empty()) std::printf("%s\n", step.line.c_str());
}
