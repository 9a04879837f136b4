// The window's size against a fractional display scale, decided from the
// facts the window system gives: which compositor, its outputs, the window.
#include "fit/compositors.h"
#include "fit/judge.h"
#include "fit/kwin_placement.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The rows take a length as whole when length x scale_120 / 120 leaves no remainder. The whole
// lengths are then the multiples of 120 divided by the greatest common divisor of 120 and
// scale_120. At 150 that divisor is 30 and the step is 4; at 144 it is 24 and the step is 5, so
// 803 lies between 800 and 805 and goes to 805, two away instead of three.
TEST(Fit, WholeLengthsAndTheNearestOne) {
    struct {
        // Keeping the scale in 120ths makes 4/3 exactly 160, so a row needs no rounded fraction to
        // state its scale.
        int length, scale_120; // 180 is 1.5
        bool whole;
        // A tie goes to the smaller length: 602 at 150 lies midway between 600 and 604 and gives
        // 600. Below the first step the answer goes up instead, 1 at 150 giving 4, because a
        // length of 0 is no window.
        int nearest;
    } const cases[] = {
        {800, 120, true, 800},  {801, 120, true, 801},  // scale 1: every length
        {800, 240, true, 800},  {801, 240, true, 801},  // scale 2
        {800, 180, true, 800},  {801, 180, false, 800}, // 1.5: even lengths; a tie goes down
        {803, 180, false, 802}, {600, 150, true, 600},  // 1.25: multiples of 4
        {801, 150, false, 800}, {599, 150, false, 600},  {602, 150, false, 600},
        {802, 210, false, 800}, {800, 210, true, 800}, // 1.75: multiples of 4
        {800, 160, false, 801}, {600, 160, true, 600}, // 4/3: multiples of 3
        {1, 150, false, 4},     {2, 180, true, 2},     // never below one step
        {663, 180, false, 662},                        // a maximised window under a 37-pixel header
        {599, 180, false, 598},                        // a tie goes down at 1.5 too
        {800, 144, true, 800},  {803, 144, false, 805},  // 1.2: multiples of 5, the nearer one up
        {801, 270, false, 800}, {802, 270, false, 800},  // 2.25: multiples of 4
        {801, 0, true, 801},    {801, -180, false, 801}, // no scale: the length as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.scale_120) + "/120");
        EXPECT_EQ(whole_at_scale(c.length, c.scale_120), c.whole);
        EXPECT_EQ(nearest_whole_length(c.length, c.scale_120), c.nearest);
        // The nearest length must itself pass as whole, or a window resized to it would need
        // resizing again. Scales of 0 and below are left out: at -180 the length comes back
        // unchanged as 801 and still counts as not whole.
        if (c.scale_120 > 0) {
            EXPECT_TRUE(whole_at_scale(nearest_whole_length(c.length, c.scale_120), c.scale_120));
        }
    }
}

// The globals each compositor offered, measured (wayland-info, Debian 13).
TEST(Fit, TheCompositorIsKnownByItsGlobals) {
    // The first and third rows share two globals, the layer shell and KDE's decoration manager,
    // yet expect different compositors, so neither name may decide alone. The last row holds names
    // that resemble the telling ones only in their beginnings, which a comparison by prefix would
    // wrongly accept.
    struct {
        const char* what;
        // The views point at string literals, which live as long as the program, so the table may
        // hold them without copies.
        std::vector<std::string_view> globals;
        Compositor compositor;
    } const cases[] = {
        {"KWin, which offers wlroots' layer shell too",
         {"wl_compositor", "zwlr_layer_shell_v1", "org_kde_kwin_server_decoration_manager",
          "org_kde_plasma_shell", "xdg_wm_base"},
         Compositor::KWin},
        {"KWin by its output devices alone", {"kde_output_device_v2", "wl_seat"}, Compositor::KWin},
        {"sway, which offers KDE's server-side decoration",
         {"wl_compositor", "org_kde_kwin_server_decoration_manager", "zwlr_layer_shell_v1",
          "zwlr_output_manager_v1"},
         Compositor::Wlroots},
        {"mutter", {"wl_compositor", "gtk_shell1", "xdg_wm_base"}, Compositor::Mutter},
        {"weston", {"wl_compositor", "weston_capture_v1", "xdg_wm_base"}, Compositor::Weston},
        {"none of them", {"wl_compositor", "xdg_wm_base", "wp_viewporter"}, Compositor::Unknown},
        {"a prefix is not a name", {"gtk_shell", "zwl_thing"}, Compositor::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identify_compositor(c.globals), c.compositor);
    }
}

// Sizes are logical, before scaling, and the scale is in 120ths. A false floating stands for a
// maximised or tiled window, whose size is the compositor's choice. With no placement given, the
// default one goes in, as for a window whose place nobody told.
WindowFacts win(int width, int height, int scale_120, bool floating,
                WindowPlacement placement = {}) {
    // Fields not set here keep their defaults, so a test that needs another one must set it on the
    // returned value.
    WindowFacts w;
    w.width = width, w.height = height, w.scale_120 = scale_120, w.floating = floating;
    w.placement = placement;
    return w;
}

// Builds the facts of a screen whose outputs are known, in the order given. A case for a screen
// that told nothing of its outputs uses a plain ScreenFacts{} instead.
ScreenFacts screen(Compositor compositor, std::vector<OutputSizes> outputs) {
    ScreenFacts s;
    // Without this flag the sizes added below would stand beside facts that say the outputs are
    // not known.
    s.outputs_known = true;
    s.compositor = compositor;
    // Names count up from 10, so two outputs of equal sizes, such as wide_2 given twice, remain
    // two separate outputs.
    std::uint32_t name = 10;
    for (const OutputSizes& o : outputs) {
        OutputFacts f;
        f.name = name++;
        f.sizes = o;
        s.outputs.push_back(f);
    }
    return s;
}

// Each compositor's rules, from what it says of its outputs and the window.
TEST(Fit, EachCompositorByItsOwnRules) {
    using C = Compositor;
    // Each entry is device width and height, then logical width and height. Their ratio need not
    // be the scale windows are told: 2560 / 1704 is about 1.5023, not 1.5, and 2560 / 1456 is
    // about 1.7582, which is 211/120 to the nearest 120th.
    const OutputSizes square_sway{1920, 1920, 1097, 1097}, // rounded down
        odd_kwin_2{2399, 1499, 1200, 750},                 // 1199.5 rounded up
        wide_2{2400, 1500, 1200, 750}, gnome_150{2560, 1600, 1704, 1065},
        gnome_125{2560, 1600, 2048, 1280}, gnome_175{2560, 1440, 1456, 819},
        sway_odd{2399, 1499, 1919, 1199}, sway_odd_2{2399, 1499, 1199, 749},
        plain{1280, 800, 853, 533};
    // With KWin at 2, the 1200-wide window fills 2400 columns on one output and 2399 on the other,
    // so the answer depends on which shows it; two equal outputs raise no such question. Where
    // only the window is known, the fraction decides: 801 at 1.25 is 1001.25, below a half and
    // Rounded, while 801 at 1.5 is 1201.5 and Stretched. KWin would round 1366 / 1.25 = 1092.8 up
    // to 1093, so an output told as 1092 is Unclear.
    struct {
        const char* what;
        ScreenFacts screen;
        WindowFacts window;
        Fit fit;
    } const cases[] = {
        {"sway 1.75 on a square output: no resampling", screen(C::Wlroots, {square_sway}),
         win(800, 600, 210, true), Fit::Whole},
        {"two KWin outputs at 2 that differ", screen(C::KWin, {wide_2, odd_kwin_2}),
         win(1200, 713, 240, false), Fit::WhichOutput},
        {"two KWin outputs at 2, a window whole on both", screen(C::KWin, {wide_2, wide_2}),
         win(800, 600, 240, true), Fit::Whole},
        {"GNOME 150 % of 2560 x 1600", screen(C::Mutter, {gnome_150}), win(800, 600, 180, true),
         Fit::Resampled},
        {"GNOME 125 % of 2560 x 1600", screen(C::Mutter, {gnome_125}), win(800, 600, 150, true),
         Fit::Whole},
        {"GNOME 175 % of 2560 x 1440, told 211/120", screen(C::Mutter, {gnome_175}),
         win(800, 600, 211, true), Fit::Resampled},
        {"sway's tile on an odd output", screen(C::Wlroots, {sway_odd}), win(1919, 1199, 150, true),
         Fit::Stretched},
        {"sway at 2 on an odd output: a gap, but exact", screen(C::Wlroots, {sway_odd_2}),
         win(1199, 749, 240, false), Fit::Whole},
        {"an unknown compositor that rounded the output", screen(C::Unknown, {square_sway}),
         win(800, 600, 210, true), Fit::Unclear},
        {"sway's output as KWin would not round it", screen(C::KWin, {{1366, 768, 1092, 614}}),
         win(800, 600, 150, true), Fit::Unclear},
        {"weston at a scale it was not measured at", screen(C::Weston, {plain}),
         win(853, 533, 180, false), Fit::Unclear},
        {"no xdg-output: the window alone", ScreenFacts{}, win(801, 601, 180, true),
         Fit::Stretched},
        {"no xdg-output, a fraction below a half", ScreenFacts{}, win(801, 600, 150, true),
         Fit::Rounded},
        {"no xdg-output under KWin",
         [] {
             ScreenFacts s;
             s.compositor = C::Wlroots;
             return s;
         }(),
         win(801, 600, 150, true), Fit::Placed},
        {"no output at the window's scale", screen(C::Wlroots, {wide_2}), win(800, 600, 150, true),
         Fit::Whole},
        {"sway's maximised window at 1.5, 1279.5 wide", screen(C::Wlroots, {{1280, 800, 853, 533}}),
         win(853, 533, 180, false), Fit::Stretched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the kind of fit is compared here; the drawn sizes behind it are checked in the test
        // of KWin's renderers.
        EXPECT_EQ(judge_fit(c.window, c.screen).fit, c.fit);
    }
}

// A resize the compositor answered, within a second, by putting the window
// back, or by a scale at which the program would undo it, is not asked
// again: the two would toggle the size for ever.
TEST(Fit, AResizeTheCompositorRefusedIsNotAskedAgainAtOnce) {
    // The fields are the old width and height, the new width and height, and the seconds since the
    // resize: 800 x 600 became 798 x 600 a twentieth of a second ago.
    const LastResize last{800, 600, 798, 600, 0.05};
    // A refusal needs the current and the wanted size to be the last resize's two sizes, in either
    // order. Going 800 to 798 again means that the compositor put the window back; going 798 to
    // 800 means that the program would undo its own step. Both sides must match, so 798 x 602 is a
    // new request, and at 1.5 seconds neither direction counts as refused.
    struct {
        const char* what;
        LastResize last;
        int current_width, current_height, width, height;
        bool refused;
    } const cases[] = {
        {"put back at once, the same asked again", last, 800, 600, 798, 600, true},
        {"put back after a second and more", {800, 600, 798, 600, 1.5}, 800, 600, 798, 600, false},
        {"undone at once, at the other output's scale", last, 798, 600, 800, 600, true},
        {"undone after a second and more", {800, 600, 798, 600, 1.5}, 798, 600, 800, 600, false},
        {"another size asked", last, 800, 600, 801, 600, false},
        {"not put back: another size now", last, 1000, 600, 798, 600, false},
        {"the other side", last, 800, 600, 798, 602, false},
        {"no resize yet", LastResize{}, 800, 600, 798, 600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            resize_refused_just_now(c.last, c.current_width, c.current_height, c.width, c.height),
            c.refused)
            << c.what;
}

// A configure the compositor sent before it saw the program's resize brings
// the old size back: the new one is asked once more, and only once, soon
// after the resize and for exactly the old size.
TEST(Fit, AResizeOvertakenByAnOlderConfigureIsAskedOnceMore) {
    // The same record as in the refusal test, read for another question: whether a configure that
    // has just arrived is older than the resize. The time allowed is longer here, since 3 seconds
    // still counts and 30 does not.
    const LastResize last{800, 600, 798, 600, 0.05};
    LastResize asked_again = last;
    // This flag marks the second request as spent. Without it, a compositor that keeps answering
    // with 800 x 600 would be asked for 798 x 600 each time.
    asked_again.asked_again = true;
    struct {
        const char* what;
        LastResize last;
        // The size the configure brings. It has to equal the old size on both sides: 800 x 601 is
        // a decision of the desktop's, not a late echo. Where old and new size are the same, as in
        // the last row, the configure changes nothing and nothing is to be asked.
        int width, height;
        bool again;
    } const cases[] = {
        {"the old size, at once", last, 800, 600, true},
        {"the old size, a busy machine's seconds later", {800, 600, 798, 600, 3.0}, 800, 600, true},
        {"the old size long after: the user's or the desktop's",
         {800, 600, 798, 600, 30},
         800,
         600,
         false},
        {"the old size again, after asking once more", asked_again, 800, 600, false},
        {"the size asked for: the compositor agrees", last, 798, 600, false},
        {"another size: a tile, a maximised window", last, 1280, 775, false},
        {"the old width, another height", last, 800, 601, false},
        {"no resize yet", LastResize{}, 0, 0, false},
        {"a resize to the same size", {800, 600, 800, 600, 0.05}, 800, 600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resize_overtaken(c.last, c.width, c.height), c.again) << c.what;
}

// The program resizes only for an occasion, a floating window, a size of its
// own (or a restore), a scale that is real, and once.
TEST(Fit, ResizesOnlyWhatIsItsOwnAndOnlyOnce) {
    // The conditions are joined: an occasion, a floating window, a size that is the program's own
    // or a restored one, no earlier resize for this scale, lengths not yet whole, and a fit that a
    // whole size can improve. Most rows that expect no resize break one of these and leave the
    // others met, so a condition dropped from may_resize shows up in its own row.
    struct {
        const char* what;
        // These are in the order of may_resize's parameters. All are bools, so two swapped here or
        // in the call would still compile.
        bool occasion, floating, asked, restored, resized_already, whole;
        // The fit tells how the compositor draws the window, while whole tells whether its lengths
        // are whole at the scale, and the two can disagree. A window may fill its buffer exactly
        // at the output's ratio, Fit::Whole, with whole still false; the table expects a resize
        // then.
        Fit fit;
        bool resize;
    } const cases[] = {
        {"its own size, not whole", true, true, true, false, false, false, Fit::Stretched, true},
        {"its own size, rounded", true, true, true, false, false, false, Fit::Rounded, true},
        {"already whole", true, true, true, false, false, true, Fit::Whole, false},
        {"no occasion: the user's resize", false, true, true, false, false, false, Fit::Stretched,
         false},
        {"a tile or the user's size", true, true, false, false, false, false, Fit::Stretched,
         false},
        {"restored from maximised", true, true, false, true, false, false, Fit::Stretched, true},
        {"maximised", true, false, true, false, false, false, Fit::Stretched, false},
        {"a second time for one scale", true, true, true, false, true, false, Fit::Stretched,
         false},
        {"resampled: no size helps", true, true, true, false, false, false, Fit::Resampled, false},
        {"not known how it is shown", true, true, true, false, false, false, Fit::Unclear, false},
        {"by its place: a whole size helps", true, true, true, false, false, false, Fit::Placed,
         true},
        {"drawn short: no size helps", true, true, true, false, false, false, Fit::Short, false},
        {"which output: not known", true, true, true, false, false, false, Fit::WhichOutput, false},
        {"filled at the output's ratio, not whole at the scale", true, true, true, false, false,
         false, Fit::Whole, true},
        {"KWin's renderers differ: a whole size helps", true, true, true, false, false, false,
         Fit::HowDrawn, true},
        {"KWin's renderers differ, maximised", true, false, true, false, false, false,
         Fit::HowDrawn, false},
        {"only the columns: a whole size helps", true, true, true, false, false, false,
         Fit::Columns, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(may_resize(c.occasion, c.floating, c.asked, c.restored, c.resized_already,
                             c.whole, c.fit),
                  c.resize);
    }
}

// Sets the renderer and leaves the place untold. That is enough for OpenGL, which fills the same
// size anywhere, but in software a window with a fraction of a pixel then comes out as Placed.
WindowPlacement drawn_by(Renderer renderer) {
    WindowPlacement p;
    p.renderer = renderer;
    return p;
}
WindowPlacement placed_at(double x, double y, Renderer renderer) {
    // In order: asked, known, x, y, moved. The place counts as asked for and told, and as not the
    // result of a move.
    WindowPlacement p{true, true, x, y, false};
    p.renderer = renderer;
    return p;
}

// KWin by its renderer: OpenGL fills length x scale rounded wherever the
// window lies; in software, from the edges' places at the output's ratio. The
// figures are what each fills.
TEST(Fit, KWinByItsRenderer) {
    // The expected sizes follow from two roundings. The buffer is length x scale rounded down: 695
    // rows at 1.5 are 1042.5, so 1042. OpenGL fills the rounded figure, 1043, and stretches it.
    // Software rounds both edges: from 37.5 to 1080 it fills 1080 - 38 = 1042 rows, one to one,
    // but from 36 to 1078.5 it fills 1079 - 36 = 1043.
    const Renderer gl = Renderer::OpenGL, soft = Renderer::Software, unknown = Renderer::Unknown;
    // KWin's logical size is the device size over the scale, rounded to the nearest: 2401 / 1.75
    // is 1372 exactly, while 2400 / 1.75 = 1371.43 becomes 1371. A maximised window of 1371 then
    // has a buffer of 2399 columns, 2399.25 rounded down, but covers all 2400 in software, which
    // is why that row expects Columns.
    const OutputSizes hd_150{1920, 1080, 1280, 720}, odd_2{2399, 1499, 1200, 750},
        odd_175{2401, 1501, 1372, 858}, wide_175{2400, 1500, 1371, 857},
        plain_125{1280, 800, 1024, 640}, square_4_3{1921, 1921, 1441, 1441}; // 1440.75
    // Short is the opposite of a stretch. At 2 on 2399 x 1499, 800 columns at the ratio 2399 /
    // 1200 are about 1599.33; from 800 the right edge falls at 2399.33, rounds to 2399 and leaves
    // 1599 columns for a buffer of 1600.
    const struct {
        const char* what;
        OutputSizes output;
        WindowFacts window;
        Fit fit;
        // A side is 0 where no single figure holds: the place is missing, the output is unclear,
        // or the two renderers differ on it. The sides are separate: 801 x 600 at 360.5 fills 1202
        // columns in OpenGL and 1562 - 361 = 1201 in software, but 900 rows in both, hence 0 and
        // 900.
        long long width, height; // drawn
    } cases[] = {
        {"OpenGL, maximised at 1.5, 1042.5 rows: a half rounds up", hd_150,
         win(1280, 695, 180, false, drawn_by(gl)), Fit::Stretched, 1920, 1043},
        {"OpenGL at 1.05, 30 rows: 31.5, but just below a half as KWin's float has it",
         {1344, 840, 1280, 800},
         win(800, 30, 126, true, drawn_by(gl)),
         Fit::Whole,
         840,
         31},
        {"OpenGL at 1.05, 70 rows: 73.5, a half in a float too",
         {1344, 840, 1280, 800},
         win(800, 70, 126, true, drawn_by(gl)),
         Fit::Stretched,
         840,
         74},
        {"software, the same below a title bar 37.5 rows down: one to one", hd_150,
         win(1280, 695, 180, false, placed_at(0, 37.5, soft)), Fit::Whole, 1920, 1042},
        {"software, the same from a whole row", hd_150,
         win(1280, 695, 180, false, placed_at(0, 36, soft)), Fit::Stretched, 1920, 1043},
        {"software, a place not known and a fraction of rows",
         {1280, 800, 1024, 640},
         win(801, 601, 150, true, drawn_by(soft)),
         Fit::Placed,
         0,
         0},
        {"OpenGL at 2 on 2399 x 1499: drawn at the scale, not the ratio", odd_2,
         win(800, 600, 240, true, drawn_by(gl)), Fit::Whole, 1600, 1200},
        {"software at 2 on 2399 x 1499, from whole pixels: at the ratio", odd_2,
         win(800, 600, 240, true, placed_at(800, 100, soft)), Fit::Short, 1599, 1199},
        {"software at 1.75 on 2401 x 1501, maximised: the buffer fills it", odd_175,
         win(1372, 821, 210, false, placed_at(0, 44, soft)), Fit::Whole, 2401, 1436},
        {"OpenGL, the same: 1436.75 rows rounded up", odd_175,
         win(1372, 821, 210, false, drawn_by(gl)), Fit::Stretched, 2401, 1437},
        {"software at 1.75 on 2400 x 1500, maximised: a column more", wide_175,
         win(1371, 832, 210, false, placed_at(0, 44, soft)), Fit::Columns, 2400, 1456},
        {"OpenGL, the same: 2399.25 columns rounded down", wide_175,
         win(1371, 832, 210, false, drawn_by(gl)), Fit::Whole, 2399, 1456},
        {"software at 4/3 on a square output rounded up, from whole pixels", square_4_3,
         win(800, 600, 160, true, placed_at(300, 300, soft)), Fit::Whole, 1066, 800},
        {"software, moved in vain onto a quarter pixel, whole lengths", plain_125,
         win(800, 600, 150, true, placed_at(999.25, 0, soft)), Fit::Whole, 1000, 750},
        {"not told: both one to one", hd_150, win(800, 600, 180, true, placed_at(360, 90, unknown)),
         Fit::Whole, 1200, 900},
        {"not told: rows one to one in both, columns by renderer", hd_150,
         win(801, 600, 180, true, placed_at(360.5, 90, unknown)), Fit::Columns, 0, 900},
        {"not told: rows one to one in software only", hd_150,
         win(1280, 695, 180, false, placed_at(0, 37.5, unknown)), Fit::HowDrawn, 0, 0},
        {"not told: stretched in both", hd_150,
         win(802, 601, 180, true, placed_at(300, 90, unknown)), Fit::Stretched, 1203, 902},
        {"told, and its output not by KWin's rounding",
         {2400, 1500, 1199, 750},
         win(800, 600, 240, true, drawn_by(gl)),
         Fit::Unclear,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a single output there is no doubt about which one shows the window, so the renderer
        // and the place alone decide the rows.
        const Judgement j = judge_fit(c.window, screen(Compositor::KWin, {c.output}));
        EXPECT_EQ(j.fit, c.fit);
        EXPECT_EQ(j.drawn.width, c.width);
        EXPECT_EQ(j.drawn.height, c.height);
    }
    // With the renderer not told, the common figure is 0, as the table expects, but each
    // renderer's own result must survive in the judgement, because the printed line names both.
    const WindowFacts either = win(1280, 695, 180, false, placed_at(0, 37.5, unknown));
    const Judgement j = judge_fit(either, screen(Compositor::KWin, {hd_150}));
    EXPECT_EQ(j.opengl.height, 1043);
    EXPECT_EQ(j.software.height, 1042);
}

// The names are matched whole: "gl" is only the beginning of "gl2" and stays Unknown, as do an
// empty name and a null pointer. Unknown is a usable answer, since judge_fit then compares what
// both renderers would draw.
TEST(Fit, KWinNamesItsRenderer) {
    const struct {
        const char* type;
        Renderer renderer;
    } cases[] = {{"gl2", Renderer::OpenGL},        {"gles", Renderer::OpenGL},
                 {"qpainter", Renderer::Software}, {"none", Renderer::Unknown},
                 {"", Renderer::Unknown},          {"gl", Renderer::Unknown},
                 {nullptr, Renderer::Unknown}};
    for (const auto& c : cases) {
        // Gives the null row a readable label; the null itself still goes to renderer_from_kwin
        // below.
        SCOPED_TRACE(c.type ? c.type : "null");
        EXPECT_EQ(renderer_from_kwin(c.type), c.renderer);
    }
}

// One fit after another: a size asked for once per occasion, a line only
// when what is said changes.
TEST(Fit, StepsSayEachChangeOnceAndResizeOnlyForAnOccasion) {
    // No output here is at the 4/3 the windows are told, so the window's own lengths decide each
    // step. 801 and 807 are multiples of 3 and whole; 802 gives 1069.33, a fraction below a half;
    // 803 gives 1070.67, above it.
    const ScreenFacts sway = screen(Compositor::Wlroots, {{2240, 1400, 1280, 800}}); // 1.75
    FitMemory memory;
    // The program's own size is 800 x 600 and an occasion is pending, so the first step may ask
    // for a resize.
    memory.asked_width = 800, memory.asked_height = 600, memory.occasion = true;
    // The steps share one memory and run in this order. What a step says depends on what was said
    // before it, so moving, adding or removing a row changes what later rows must expect.
    struct Step {
        const char* what;
        WindowFacts window;
        // Raises a new occasion before this step, as when the window is maximised.
        bool occasion;
        // Only the width is checked, as 600 rows are whole at 4/3 already (800) and the first step
        // has only its width to mend.
        int width;            // asked for, 0: nothing
        const char* line_has; // "" : no line
    } const steps[] = {
        {"start at 4/3: 801 asked for", win(800, 600, 160, true), true, 801, ""},
        {"the compositor's answer", win(801, 600, 160, true), false, 0, ""},
        {"the user's resize, below a half: by its place", win(802, 600, 160, true), false, 0,
         "depends on where it places the window"},
        {"the user's resize, not whole", win(803, 600, 160, true), false, 0,
         "window is not whole screen pixels"},
        {"another such: said already", win(806, 600, 160, true), false, 0, ""},
        {"whole again", win(807, 600, 160, true), false, 0, "whole screen pixels again"},
        {"minimised: nothing shows", win(0, 0, 160, true), false, 0, ""},
        {"maximised, not whole: kept and said", win(1280, 799, 160, false), true, 0,
         "window is not whole screen pixels"},
        {"restored, not whole: the floating window's own line", win(803, 600, 160, true), false, 0,
         "the 803 x 600 window is not whole screen pixels"},
        {"maximised again, not whole: said for it", win(1280, 799, 160, false), false, 0,
         "the 1280 x 799 window is not whole screen pixels"},
        {"restored to a whole size", win(807, 600, 160, true), false, 0,
         "whole screen pixels again"},
        {"maximised, whole: said for it, with its own figures", win(1281, 798, 160, false), false,
         0, "the 1281 x 798 window is whole screen pixels again (1708 x 1064)"},
        {"restored, whole: said for it", win(807, 600, 160, true), false, 0,
         "the 807 x 600 window is whole screen pixels again (1076 x 800)"},
        {"the same again: nothing new", win(807, 600, 160, true), false, 0, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // An occasion is added and never cleared here: overwriting it with the step's false would
        // take away one that fit_step had left pending.
        memory.occasion = memory.occasion || s.occasion;
        // The memory is passed on from step to step; fit_step finds in it the size asked for, the
        // occasion and what was last said.
        const FitStep step = fit_step(s.window, sway, memory);
        EXPECT_EQ(step.width, s.width);
        // An empty text needs its own branch: find("") succeeds in any string, so the search alone
        // would accept a line where silence is expected.
        if (*s.line_has) {
            EXPECT_NE(step.line.find(s.line_has), std::string::npos) << step.line;
        } else {
            EXPECT_EQ(step.line, "");
        }
    }
    // KWin at 4/3 on an output it rounded up: 800 fills its buffer there, but
    // 801 is whole at the scale too, and the program's own size takes it.
    FitMemory kwin;
    // A fresh memory, so that nothing said or asked in the steps above bears on this case.
    kwin.asked_width = 800, kwin.asked_height = 600, kwin.occasion = true;
    // At the ratio 1921 / 1441, 800 columns come to 1066.48 and fill the 1066 of the buffer,
    // 1066.67 rounded down. The fit is good already, yet the size asked for is 801, whose 1068
    // columns are whole at 4/3 itself.
    EXPECT_EQ(fit_step(win(800, 600, 160, true),
                       screen(Compositor::KWin, {{1921, 1921, 1441, 1441}}), kwin)
                  .width,
              801);
    // The same judgement of another screen is said again.
    FitMemory m;
    // Both screens are near 1.5023 while windows are told 1.5, so both are judged as resampled,
    // and only their sizes tell them apart.
    const ScreenFacts a = screen(Compositor::Mutter, {{2560, 1600, 1704, 1065}}),
                      b = screen(Compositor::Mutter, {{2880, 1800, 1917, 1198}});
    EXPECT_NE(fit_step(win(800, 600, 180, true), a, m).line, "");
    // Another window size on the same screen brings no new line: with the picture resampled, the
    // size makes no difference to what would be said.
    EXPECT_EQ(fit_step(win(801, 600, 180, true), a, m).line, "");
    // The window is the one of the first call, so it is the change of screen alone that has the
    // line said again.
    EXPECT_NE(fit_step(win(800, 600, 180, true), b, m).line, "");
}

// The lines are compared in full for the most part, since the user acts on their figures and
// advice. A change of wording in display_fit_line has to be made here as well.
TEST(Fit, LinesSayWhatIsKnown) {
    using C = Compositor;
    // Joins the two stages the way a caller has to: the same window goes to judge_fit and then,
    // with the judgement, to display_fit_line, which prints its size and scale.
    auto line = [](const ScreenFacts& s, WindowFacts w) {
        return display_fit_line(judge_fit(w, s), w);
    };
    EXPECT_EQ(line(ScreenFacts{}, win(801, 601, 180, true)),
              "At display scale 1.5 the 801 x 601 window is not whole screen pixels (1201.5 x "
              "901.5): one pattern row is no longer one screen row, and the reading cannot be "
              "trusted. Use a whole-number scale, or resize the window.");
    // A Judgement as constructed reads as whole and carries no compositor's finding. The figures
    // then come from the window, rounded down: 802 x 1.25 = 1002.5 is printed as 1002, and 752.5
    // as 752.
    Judgement whole;
    EXPECT_EQ(display_fit_line(whole, win(802, 602, 150, true)),
              "At display scale 1.25 the 802 x 602 window is whole screen pixels again (1002 x "
              "752): where the compositor also places it on a whole screen pixel, one pattern "
              "row is one screen row.");
    // "Whole" stands beside the screen pixels it rests on, never beside a
    // fraction: KWin's buffer at a whole place, or what the output's own
    // ratio fills where KWin rounded the output's logical size.
    WindowFacts placed = win(801, 601, 150, true);
    // From 240, 1001.25 columns end at 1241.25, which rounds to 1241 and leaves 1001; from 100,
    // 751.25 rows leave 751. Both match the buffer, so the window is whole although 801 is no
    // multiple of 4.
    placed.placement = {true, true, 240.0, 100.0, false};
    // The whole 2401 x 1501 output is 1372 logical columns, so the window fills all 2401. Its 821
    // rows are 1436.27 at the output's ratio and end, from row 44, at 1480, which leaves the
    // buffer's 1436.
    WindowFacts maximised = win(1372, 821, 210, false, placed_at(0, 44, Renderer::Software));
    const struct {
        const char* what;
        ScreenFacts screen;
        WindowFacts window;
        const char* figures;
    } wholes[] = {
        {"KWin at 1.25, placed on whole pixels", screen(C::KWin, {{1280, 800, 1024, 640}}), placed,
         "(1001 x 751)"},
        {"KWin at 1.75 on 2401 x 1501, maximised", screen(C::KWin, {{2401, 1501, 1372, 858}}),
         maximised, "(2401 x 1436)"},
        {"weston at 2", screen(C::Weston, {{2000, 1400, 1000, 700}}), win(800, 600, 240, true),
         "(1600 x 1200)"},
    };
    for (const auto& c : wholes) {
        const std::string said = line(c.screen, c.window);
        // Searching for the words and the figures together makes sure that the figures directly
        // follow the claim of wholeness; found apart, they could belong to different parts of the
        // line.
        EXPECT_NE(said.find("whole screen pixels again " + std::string(c.figures)),
                  std::string::npos)
            << c.what << ": " << said;
    }
    EXPECT_EQ(line(ScreenFacts{}, win(801, 600, 150, true)),
              "At display scale 1.25 the 801 x 600 window is 1001.25 x 750 screen pixels, drawn "
              "as 1001 x 750: exact where the compositor shows it at that size, stretched by a "
              "pixel where it rounds the window's edges instead, which depends on the compositor "
              "and on where it places the window. Where the fine lines look uneven, resize the "
              "window or use a whole-number scale.");
    // The same window and scale as just above, but with GNOME known as the compositor: 2560 / 2048
    // is exactly 1.25, so the doubt about rounded edges goes and the line can promise one row for
    // one row.
    EXPECT_EQ(line(screen(C::Mutter, {{2560, 1600, 2048, 1280}}), win(801, 600, 150, true)),
              "At display scale 1.25 the 801 x 600 window is 1001.25 x 750 screen pixels, drawn "
              "as 1001 x 750, which is the size GNOME shows it at: one pattern row is one screen "
              "row.");
    // Neither place nor renderer is told, so the line gives rows only. 600 rows at 1.25 are 750
    // whichever way KWin draws them, while the 1001.25 columns depend on where the window lies.
    EXPECT_EQ(line(screen(C::KWin, {{1280, 800, 1024, 640}}), win(801, 600, 150, true)),
              "At display scale 1.25 KWin draws the 801 x 600 window, a buffer of 1001 x 750, in "
              "750 screen rows: its rows are one to one, and its columns may not be. The "
              "pattern's rows are even along their length, so a column doubled or dropped "
              "changes no row: one pattern row is one screen row, and the reading holds.");
    EXPECT_EQ(line(screen(C::KWin, {{2399, 1499, 1200, 750}}),
                   win(800, 600, 240, true, placed_at(800, 100, Renderer::Software))),
              "At display scale 2 KWin shows this 2399 x 1499 screen as 1200 x 750, which is not "
              "its pixels at that scale, and draws the 800 x 600 window, a buffer of 1600 x 1200, "
              "in 1599 x 1199 screen pixels: one pattern row is no longer one screen row, and the "
              "reading cannot be trusted. Use a scale that divides the screen's size.");
    EXPECT_EQ(line(screen(C::KWin, {{2400, 1500, 1371, 857}}),
                   win(1371, 832, 210, false, placed_at(0, 44, Renderer::Software))),
              "At display scale 1.75 KWin draws the 1371 x 832 window, a buffer of 2399 x 1456, "
              "in 2400 x 1456 screen pixels: its rows are one to one and its columns are not. "
              "The pattern's rows are even along their length, so a column doubled or dropped "
              "changes no row: one pattern row is one screen row, and the reading holds.");
    EXPECT_EQ(line(screen(C::KWin, {{1920, 1080, 1280, 720}}),
                   win(1280, 695, 180, false, drawn_by(Renderer::OpenGL))),
              "At display scale 1.5 KWin draws the 1280 x 695 window, a buffer of 1920 x 1042, in "
              "1920 x 1043 screen pixels: one pattern row is no longer one screen row, and the "
              "reading cannot be trusted. Use a whole-number scale, or resize the window.");
    // The one line that needs both renderers' figures, 1043 and 1042 rows, taken from the
    // judgement's separate results.
    EXPECT_EQ(line(screen(C::KWin, {{1920, 1080, 1280, 720}}),
                   win(1280, 695, 180, false, placed_at(0, 37.5, Renderer::Unknown))),
              "At display scale 1.5 KWin draws the 1280 x 695 window, a buffer of 1920 x 1042, in "
              "1920 x 1043 screen pixels where it draws with OpenGL and in 1920 x 1042 screen "
              "pixels where it draws in software, and it has not said which it does: in one of "
              "them a pattern row may not be one screen row. Where the fine lines look uneven, "
              "resize the window or use a whole-number scale.");
    // The window covers the full logical width of either screen, so it is 2400 columns on the
    // first and 2399 on the second. Both sizes are printed, for the reader to tell the screens
    // apart.
    EXPECT_EQ(line(screen(C::KWin, {{2400, 1500, 1200, 750}, {2399, 1499, 1200, 750}}),
                   win(1200, 713, 240, false)),
              "At display scale 2 the 1200 x 713 window is 2400 x 1426 screen pixels, but the "
              "screens at that scale differ (2400 x 1500 shown as 1200 x 750 and 2399 x 1499 "
              "shown as 1200 x 750) and KWin does not say which one shows the window: on one of "
              "them a pattern row may not be one screen row, and there the reading cannot be "
              "trusted.");
    EXPECT_EQ(line(screen(C::Unknown, {{1920, 1920, 1097, 1097}}), win(800, 600, 210, true)),
              "This screen shows its 1920 x 1920 pixels as 1097 x 1097, which is not its pixels "
              "at the scale windows are told (1.75): Orvanta does not know whether the "
              "compositor resamples windows there. Where it does, the reading cannot be trusted; "
              "a whole-number scale, or one that divides the screen's size, avoids the question.");
    // GNOME: the scales it offers for 1920 x 1080, of which four are exact.
    ScreenFacts gnome = screen(C::Mutter, {{1920, 1080, 1104, 621}}); // 1.739130, told 209
    // A scale is exact for windows when it is a whole number of 120ths: 1.25 is 150 and 1.5 is
    // 180, but 1.7391304 is about 208.7 and 2.3076923 about 276.9, so these two are missing from
    // the line's list.
    gnome.outputs[0].offered_scales = {1.0, 1.25, 1.5, 1.7391304, 2.0, 2.3076923};
    EXPECT_EQ(line(gnome, win(800, 600, 209, true)),
              "This screen shows its 1920 x 1080 pixels as 1104 x 621, a scale of 1.73913, but "
              "windows are told 1.74167: the compositor resamples the picture, no window size can "
              "make it exact, and the reading cannot be trusted. Of the scales GNOME offers for "
              "this screen, it is exact at 100 %, 125 %, 150 % and 200 %.");
    // With no offered scales there is nothing to choose the exact ones from, so the advice has to
    // change. This comes after the full comparison above, which needs the list.
    gnome.outputs[0].offered_scales.clear();
    EXPECT_NE(line(gnome, win(800, 600, 209, true)).find("Orvanta cannot ask GNOME"),
              std::string::npos);
    // At 2, sway rounds 1199.5 down to 1199, so a logical width of 1200 does not fit its rule. The
    // line names sway but leaves open what it does.
    EXPECT_EQ(line(screen(C::Wlroots, {{2399, 1499, 1200, 750}}), win(1200, 720, 240, false)),
              "This screen shows its 2399 x 1499 pixels as 1200 x 750, which is not its pixels "
              "at the scale windows are told (2): Orvanta does not know whether sway resamples "
              "windows there. Where it does, the reading cannot be trusted; a whole-number scale, "
              "or one that divides the screen's size, avoids the question.");
}

// KWin is asked again only where its answer can still change: no window
// yet, or a move it did not take.
TEST(Fit, PlacementAskedAgainOnlyWhereItCanChange) {
    // Width and height default to 800 x 600, the size the loop below passes as the window's own,
    // so a row that leaves them out has a placement of the current size.
    const auto told = [](bool asked, bool known, double x, double y, bool moved, double width = 800,
                         double height = 600) {
        WindowPlacement p{asked, known, x, y, moved};
        // Set by name, as the braces above fill only the five fields up to moved.
        p.width = width, p.height = height;
        return p;
    };
    struct {
        const char* what;
        WindowPlacement placement;
        // Asking again makes sense where the window is not yet known, where a move still left it
        // between pixels, or where the size told belongs to an earlier state. A difference of
        // 0.333 of a row passes as snapping to device pixels; a full row or column, 601 or 799,
        // does not.
        bool again;
    } const cases[] = {
        {"nobody answered", told(false, false, 0, 0, false, 0, 0), false},
        {"no window yet", told(true, false, 0, 0, false, 0, 0), true},
        {"on whole pixels", told(true, true, 182, 68, false), false},
        {"moved onto whole pixels", told(true, true, 182, 68, true), false},
        {"moved, still between pixels", told(true, true, 999.25, 0, true), true},
        {"moved, a row between pixels", told(true, true, 999, 0.5, true), true},
        {"between pixels, not moved (a maximised window)", told(true, true, 182.5, 67.5, false),
         false},
        {"KWin's size, snapped to device pixels", told(true, true, 0, 37.5, false, 800, 600.333),
         false},
        {"the size before a maximise KWin has not shown",
         told(true, true, 180, 90, false, 800, 601), true},
        {"a width of before", told(true, true, 180, 90, false, 799, 600), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask_placement_again(c.placement, 800, 600), c.again) << c.what;
}

// What KWin's script tells, read: "no such window" is no place at all, the
// place is in device pixels at the output's ratio, and anything the script
// would not send (from a stranger, or a broken script) is no answer.
TEST(Fit, KWinsAnswerRead) {
    // 1.25 on a panel whose logical size is whole, and 1.75 on one KWin rounds.
    const std::vector<OutputSizes> outputs = {{2560, 1600, 2048, 1280}, {1920, 1080, 1097, 617}};
    // The ratios are printed with 17 significant digits, enough for a double to come back
    // unchanged from its text. With the point and the end mark that takes 19 characters, well
    // within 32.
    char odd_x[32], odd_y[32];
    // The two sides differ slightly, about 1.75023 across and 1.75041 down, so a reader that used
    // one ratio for both would miss the expected y.
    std::snprintf(odd_x, sizeof odd_x, "%.17g", 1920.0 / 1097);
    std::snprintf(odd_y, sizeof odd_y, "%.17g", 1080.0 / 617);
    struct {
        const char* what;
        // In order: x and y in logical pixels, the ratio across and down, whether the window was
        // moved, whether it was found, then its width and height. Position times ratio is the
        // place in device pixels: 146 x 1.25 = 182.5.
        KWinTexts texts;
        // Two separate results: taken means that the answer could be read, known that it holds a
        // place. "No such window" is taken but not known, and its ratios of 0 do no harm there;
        // with the found flag at 1 the same ratios have the answer turned down.
        bool taken, known;
        double device_x, device_y;
        bool moved_it;
    } const cases[] = {
        {"no such window", {"0", "0", "0", "0", "0", "0", "800", "600"}, true, false, 0, 0, false},
        {"at 0, 0", {"0", "0", "1.25", "1.25", "0", "1", "800", "600"}, true, true, 0, 0, false},
        {"between pixels",
         {"146", "54", "1.25", "1.25", "0", "1", "800", "600"},
         true,
         true,
         182.5,
         67.5,
         false},
        {"moved",
         {"145.6", "54.4", "1.25", "1.25", "1", "1", "800", "600"},
         true,
         true,
         182,
         68,
         true},
        {"at the output's own ratio",
         {"548", "307", odd_x, odd_y, "0", "1", "800", "600"},
         true,
         true,
         548 * 1920.0 / 1097,
         307 * 1080.0 / 617,
         false},
        {"not a number",
         {"nan", "nan", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"infinite",
         {"inf", "0", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"beyond a double",
         {"1e999", "0", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"left of the output",
         {"-7.5", "0", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"further than any output is large",
         {"2100", "0", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"text",
         {"here", "there", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"a number and more",
         {"146px", "54", "1.25", "1.25", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"empty", {"", "54", "1.25", "1.25", "0", "1", "800", "600"}, false, false, 0, 0, false},
        {"a ratio of no output",
         {"146", "54", "1.5", "1.5", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"a ratio of nothing",
         {"146", "54", "0", "0", "0", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"a flag that is none",
         {"146", "54", "1.25", "1.25", "yes", "1", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"found, as a word",
         {"146", "54", "1.25", "1.25", "0", "true", "800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"a size that is no number",
         {"146", "54", "1.25", "1.25", "0", "1", "800", "tall"},
         false,
         false,
         0,
         0,
         false},
        {"a size below nothing",
         {"146", "54", "1.25", "1.25", "0", "1", "-800", "600"},
         false,
         false,
         0,
         0,
         false},
        {"a size larger than any output",
         {"146", "54", "1.25", "1.25", "0", "1", "800", "1e9"},
         false,
         false,
         0,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlacement p;
        // A value that no row expects, so that a refused answer which still wrote to the placement
        // would be noticed.
        p.x = 12345; // left as it is where the answer is not taken
        // An assertion that ends the test, since the checks below would read a placement that may
        // not have been filled. The 150 is the window's scale, 1.25, the same for all rows, also
        // for the one at the 1.75 output's ratio.
        ASSERT_EQ(placement_from_kwin(c.texts, 150, outputs, &p), c.taken);
        if (!c.taken) {
            EXPECT_EQ(p.x, 12345);
            continue;
        }
        // Holds for "no such window" as well: KWin did answer, and this is what lets
        // ask_placement_again tell a window not there yet from nobody answering.
        EXPECT_TRUE(p.asked);
        EXPECT_EQ(p.known, c.known);
        // A small tolerance, because the expected place is worked out directly while the one read
        // went through a printed ratio and a multiplication.
        EXPECT_NEAR(p.x, c.device_x, 1e-9);
        EXPECT_NEAR(p.y, c.device_y, 1e-9);
        EXPECT_EQ(p.moved, c.moved_it);
        // Without a window the size is not looked at, although the texts of that row carry one.
        if (c.known) {
            EXPECT_EQ(p.width, 800);
            EXPECT_EQ(p.height, 600);
        }
    }
}

// KWin's script takes each output's ratio of device to logical pixels from
// here: the ratio of each side, the outputs found by their logical sizes.
TEST(Fit, KWinsOutputRatios) {
    // Four outputs go in and three ratios come out, in the same order. The one without a logical
    // size is left out, as its ratio would be a division by zero.
    const std::vector<OutputRatio> ratios = output_ratios({
        {2560, 1600, 2048, 1280}, // 1.25, whole
        {1920, 1080, 1097, 617},  // 1.75, rounded by KWin
        {2399, 1499, 1200, 750},  // 2, rounded up
        {1280, 800, 0, 0},        // no logical size told
    });
    // Must stop the test when it fails: the loop below runs over ratios but also indexes expected,
    // which has three rows, and a fourth ratio would read past its end.
    ASSERT_EQ(ratios.size(), 3u);
    struct {
        int logical_width, logical_height;
        // Each side has its own ratio: 2399 / 1200 is about 1.99917 and 1499 / 750 about 1.99867,
        // though windows there are told a scale of 2. The nominal scale would put a place near the
        // far edge off by up to a pixel.
        double x, y;
    } const expected[] = {
        {2048, 1280, 1.25, 1.25},
        {1097, 617, 1920.0 / 1097, 1080.0 / 617},
        {1200, 750, 2399.0 / 1200, 1499.0 / 750},
    };
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ratios[i].logical_width, expected[i].logical_width);
        EXPECT_EQ(ratios[i].logical_height, expected[i].logical_height);
        EXPECT_DOUBLE_EQ(ratios[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(ratios[i].y, expected[i].y);
    }
}

} // namespace
