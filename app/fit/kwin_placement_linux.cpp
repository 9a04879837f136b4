/*
 * Asks KWin over the user's D-Bus where this process's window lies, by means of a script written
 * afresh for each question. kwin_window_placement saves the script to a file, has KWin load and
 * run it, then processes bus messages until the script's call has reached on_told or the time is
 * up. The two share one WindowPlacement, a local that on_told reaches through the filter's data
 * pointer. The filter must be in place before the script runs; the script is unloaded and its file
 * removed before the function returns.
 */
#include "kwin_placement.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Limits each method call and, separately, the whole wait for the script's answer, so a slow KWin
// can hold the caller for several seconds.
constexpr uint64_t AnswerMicroseconds = 1000000;
constexpr char Interface[] = "org.orvanta.Orvanta.Placement";
constexpr char ObjectPath[] = "/org/orvanta/Orvanta/Placement";

// KWin's script numbers reach D-Bus as integers or doubles by their value:
// they are sent as text.
int on_told(sd_bus_message* m, void* data, sd_bus_error*) {
    // A filter sees the connection's incoming messages of every kind; 0 passes the others on to
    // sd-bus's own handling.
    if (!sd_bus_message_is_method_call(m, Interface, "Place")) return 0;
    auto* told = static_cast<WindowPlacement*>(data);
    const char *x, *y, *ratio_x, *ratio_y, *moved, *found;
    if (sd_bus_message_read(m, "ssssss", &x, &y, &ratio_x, &ratio_y, &moved, &found) >= 0)
        *told = placement_from_kwin(x, y, ratio_x, ratio_y, moved, found);
    sd_bus_reply_method_return(m, "");
    // Ends the dispatch here: no object is registered at ObjectPath for sd-bus to find.
    return 1;
}

// The script KWin runs: this process's window, told back to this bus
// connection and, where asked, moved first, at its output's ratio of device
// to logical pixels (output_ratios). Everything in the script is the
// program's own: its process id, its bus name, numbers.
std::string script_text(const char* unique_name, int scale_120, bool to_whole_pixels,
                        const std::vector<OutputSizes>& outputs) {
    std::string ratios = "[";
    for (const OutputRatio& r : output_ratios(outputs)) {
        char entry[96];
        // Seventeen significant digits bring a double back unchanged, so the ratio the script
        // returns still passes the 1e-9 comparison in placement_from_kwin. A 1366 pixel wide
        // output that is 1093 logical pixels wide gives about 1.24977, not 1.25. JavaScript
        // accepts the comma left after the last entry.
        std::snprintf(entry, sizeof entry, "[%d, %d, %.17g, %.17g], ", r.logical_width,
                      r.logical_height, r.x, r.y);
        ratios += entry;
    }
    ratios += "]";
    const std::string tell = std::string("callDBus(\"") + unique_name + "\", \"" + ObjectPath +
                             "\", \"" + Interface + "\", \"Place\", ";
    char head[128];
    std::snprintf(head, sizeof head, "const pid = %d, s = %.17g, move = %s;\n",
                  static_cast<int>(::getpid()), scale_120 / 120.0,
                  to_whole_pixels ? "true" : "false");
    // The first window with this pid is told and ends the search. A move rounds the content's
    // corner, not the frame's, to device pixels and shifts the frame by the difference: at ratio
    // 1.25 a corner 146 logical pixels in lies at 182.5, rounds to 183, which is 146.4 logical, so
    // dx is 0.4.
    return std::string(head) + "const ratios = " + ratios +
           ";\n"
           "const ws = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
           "let told = false;\n"
           "for (let i = 0; i < ws.length && !told; ++i) {\n"
           "    const w = ws[i];\n"
           "    if (w.pid != pid) continue;\n"
           "    const o = w.output.geometry;\n"
           "    let ex = s, ey = s;\n"
           "    for (const q of ratios)\n"
           "        if (q[0] == o.width && q[1] == o.height) { ex = q[2]; ey = q[3]; }\n"
           "    let moved = false;\n"
           // KWin may move the window again to keep it on the screen: a few tries.
           "    for (let tries = 0; move && tries < 3; ++tries) {\n"
           "        const c = w.clientGeometry, f = w.frameGeometry;\n"
           "        const dx = Math.round((c.x - o.x) * ex) / ex - (c.x - o.x);\n"
           "        const dy = Math.round((c.y - o.y) * ey) / ey - (c.y - o.y);\n"
           "        if (Math.abs(dx) < 1e-9 && Math.abs(dy) < 1e-9) break;\n"
           "        w.frameGeometry = {x: f.x + dx, y: f.y + dy, width: f.width, height: "
           "f.height};\n"
           "        moved = true;\n"
           "    }\n"
           "    const c = w.clientGeometry;\n"
           "    " +
           tell +
           "String(c.x - o.x), String(c.y - o.y), String(ex), String(ey),\n"
           "        moved ? \"1\" : \"0\", \"1\");\n"
           "    told = true;\n"
           "}\n"
           "if (!told) " +
           tell + "\"0\", \"0\", \"0\", \"0\", \"0\", \"0\");\n";
}

// A call to KWin's scripting; true when it answered without an error.
bool call_kwin(sd_bus* bus, const char* path, const char* interface, const char* member,
               sd_bus_message** reply, const char* types = nullptr, const char* a = nullptr,
               const char* b = nullptr) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r;
    // The number of variadic arguments must agree with the type string: none without types, one
    // string for "s", two for "ss".
    if (!types)
        r = sd_bus_call_method(bus, "org.kde.KWin", path, interface, member, &error, reply,
                               nullptr);
    else if (!b)
        r = sd_bus_call_method(bus, "org.kde.KWin", path, interface, member, &error, reply, types,
                               a);
    else
        r = sd_bus_call_method(bus, "org.kde.KWin", path, interface, member, &error, reply, types,
                               a, b);
    sd_bus_error_free(&error);
    return r >= 0;
}

} // namespace

WindowPlacement kwin_window_placement(int scale_120, bool to_whole_pixels,
                                      const std::vector<OutputSizes>& outputs) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return WindowPlacement{};
    sd_bus_set_method_call_timeout(bus, AnswerMicroseconds);
    const char* unique_name = nullptr;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // KWin reads the script from a file: one of the program's own, in the
    // user's private runtime directory, gone again before this returns.
    std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/orvanta-XXXXXX.js";
    WindowPlacement told;
    sd_bus_slot* filter = nullptr;
    // The 3 is the length of ".js"; mkstemps replaces the X's before it in place, so path then
    // holds the real file name.
    const int fd = ::mkstemps(&path[0], 3);
    if (fd >= 0 && sd_bus_get_unique_name(bus, &unique_name) >= 0 &&
        sd_bus_add_filter(bus, &filter, on_told, &told) >= 0) {
        const std::string text = script_text(unique_name, scale_120, to_whole_pixels, outputs);
        // A short write counts as a failure, as KWin would otherwise load half a script.
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        const std::string plugin = "orvanta-placement-" + std::to_string(::getpid());
        sd_bus_message* loaded = nullptr;
        int32_t id = -1;
        if (written &&
            call_kwin(bus, "/Scripting", "org.kde.kwin.Scripting", "loadScript", &loaded, "ss",
                      path.c_str(), plugin.c_str()) &&
            sd_bus_message_read(loaded, "i", &id) >= 0 && id >= 0) {
            const std::string script = "/Scripting/Script" + std::to_string(id);
            sd_bus_message* ran = nullptr;
            if (call_kwin(bus, script.c_str(), "org.kde.kwin.Script", "run", &ran)) {
                const auto deadline = std::chrono::steady_clock::now() +
                                      std::chrono::microseconds(AnswerMicroseconds);
                // The time left is worked out anew each turn, so many small waits still end at one
                // deadline. Waiting only when sd_bus_process had nothing to do keeps a message
                // already queued from sitting there until the timeout.
                while (!told.asked) {
                    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                        deadline - std::chrono::steady_clock::now());
                    if (left.count() <= 0) break;
                    const int r = sd_bus_process(bus, nullptr);
                    if (r < 0) break;
                    if (r == 0 && sd_bus_wait(bus, static_cast<uint64_t>(left.count())) < 0) break;
                }
            }
            sd_bus_message_unref(ran);
            // Done even where run failed or no answer came, since the script is loaded by then.
            sd_bus_message* unloaded = nullptr;
            call_kwin(bus, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", &unloaded, "s",
                      plugin.c_str());
            sd_bus_message_unref(unloaded);
        }
        sd_bus_message_unref(loaded);
    } else if (fd >= 0) {
        ::close(fd);
    }
    if (fd >= 0) ::unlink(path.c_str());
    // The filter holds the address of told, so it goes before told does.
    sd_bus_slot_unref(filter);
    sd_bus_flush_close_unref(bus);
    return told;
}
