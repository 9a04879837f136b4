#include "clients.h"

#include "fit/kwin_placement.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

constexpr char Interface[] = "org.orvanta.Orvanta.Placement";
// KWin shows a new window, and takes a move, within a frame or two.
constexpr std::chrono::milliseconds AgainAfter{100};

// A path nobody else can guess: anyone on the bus may call the program, and
// only the script just written may be heard.
std::string fresh_object_path() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r <= 0) return "";
        got += std::size_t(r);
    }
    std::string path = "/org/orvanta/Orvanta/Placement/p";
    char hex[3];
    for (const unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        path += hex;
    }
    return path;
}

// The script KWin runs: this process's window, told back to this bus
// connection, on a path only it knows, and, where asked, moved first, at its output's ratio of
// device to logical pixels (output_ratios). The place and size are the buffer's, the surface
// the program draws: under a title bar the program draws itself (libdecor's), KWin's client
// area holds that too. Everything in the script is the program's own: its process id, its bus
// name and path, numbers.
std::string script_text(const std::string& unique_name, const std::string& object_path,
                        int scale_120, bool to_whole_pixels,
                        const std::vector<OutputSizes>& outputs) {
    std::string ratios = "[";
    for (const OutputRatio& r : output_ratios(outputs)) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "[%d, %d, %.17g, %.17g], ", r.logical_width,
                      r.logical_height, r.x, r.y);
        ratios += entry;
    }
    ratios += "]";
    const std::string tell = "callDBus(\"" + unique_name + "\", \"" + object_path + "\", \"" +
                             Interface + "\", \"Place\", ";
    char head[128];
    std::snprintf(head, sizeof head, "const pid = %d, s = %.17g, move = %s;\n",
                  static_cast<int>(::getpid()), scale_120 / 120.0,
                  to_whole_pixels ? "true" : "false");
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
           // Only a window that floats as the script runs: the user may have
           // maximised, tiled, grabbed or resized it since the question was asked, and
           // a move would undo that (where KWin lacks one of these properties,
           // it counts as floating).
           "    const floats = !(w.maximizeMode > 0) && !w.fullScreen && !w.tile && !w.move && "
           "!w.resize;\n"
           // KWin may move the window again to keep it on the screen: a few tries.
           "    for (let tries = 0; move && floats && tries < 3; ++tries) {\n"
           "        const c = w.bufferGeometry, f = w.frameGeometry;\n"
           "        const dx = Math.round((c.x - o.x) * ex) / ex - (c.x - o.x);\n"
           "        const dy = Math.round((c.y - o.y) * ey) / ey - (c.y - o.y);\n"
           "        if (Math.abs(dx) < 1e-9 && Math.abs(dy) < 1e-9) break;\n"
           "        w.frameGeometry = {x: f.x + dx, y: f.y + dy, width: f.width, height: "
           "f.height};\n"
           "        moved = true;\n"
           "    }\n"
           "    const c = w.bufferGeometry;\n"
           "    " +
           tell +
           "String(c.x - o.x), String(c.y - o.y), String(ex), String(ey),\n"
           "        moved ? \"1\" : \"0\", \"1\", String(c.width), String(c.height));\n"
           "    told = true;\n"
           "}\n"
           "if (!told) " +
           tell + "\"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\");\n";
}

} // namespace

void KWinScript::ask(const PlacementQuestion& question) {
    if (asking_) {
        next_ = question, again_ = true;
        return;
    }
    asking_ = true;
    question_ = question;
    const unsigned round = ++round_;
    if (question.again) {
        wait_ = link_.timer(BusLink::Clock::now() + AgainAfter, [this, round] {
            wait_ = 0;
            if (round == round_) begin();
        });
        return;
    }
    begin();
}

void KWinScript::begin() {
    const unsigned round = round_;
    // Who owns KWin's name now: only that connection's call is its script's.
    sd_bus_message* call = link_.method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetNameOwner");
    if (call && sd_bus_message_append(call, "s", "org.kde.KWin") < 0)
        call = sd_bus_message_unref(call);
    link_.call(call, [this, round](sd_bus_message* reply) {
        if (round == round_) load(reply);
    });
}

void KWinScript::load(sd_bus_message* owner_reply) {
    const char* owner = nullptr;
    const char* unique_name = nullptr;
    sd_bus* bus = link_.open();
    if (!owner_reply || sd_bus_message_read(owner_reply, "s", &owner) < 0 || !owner || !bus ||
        sd_bus_get_unique_name(bus, &unique_name) < 0) {
        finish(WindowPlacement{});
        return;
    }
    owner_ = owner;
    // How KWin draws, asked before the script: KWin answers in turn, so it
    // is known by the time the script tells the place.
    renderer_ = Renderer::Unknown;
    sd_bus_message* get =
        link_.method("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get");
    if (get && sd_bus_message_append(get, "ss", "org.kde.kwin.Compositing", "compositingType") < 0)
        get = sd_bus_message_unref(get);
    link_.call(get, [this, round = round_](sd_bus_message* reply) {
        if (round == round_) take_renderer(reply);
    });
    object_path_ = fresh_object_path();
    if (object_path_.empty() ||
        sd_bus_add_object(bus, &object_, object_path_.c_str(), on_place, this) < 0) {
        finish(WindowPlacement{});
        return;
    }
    // KWin reads the script from a file: one of the program's own, in the
    // user's private runtime directory, gone again once KWin has run it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    file_ = std::string(runtime && *runtime ? runtime : "/tmp") + "/orvanta-XXXXXX.js";
    const int fd = ::mkstemps(&file_[0], 3);
    if (fd < 0) {
        file_.clear();
        finish(WindowPlacement{});
        return;
    }
    const std::string text = script_text(unique_name, object_path_, question_.scale_120,
                                         question_.to_whole_pixels, question_.outputs);
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    plugin_ = "orvanta-placement-" + std::to_string(::getpid());
    sd_bus_message* call =
        written ? link_.method("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript")
                : nullptr;
    if (call && sd_bus_message_append(call, "ss", file_.c_str(), plugin_.c_str()) < 0)
        call = sd_bus_message_unref(call);
    link_.call(call, [this, round = round_](sd_bus_message* reply) {
        if (round == round_) run(reply);
    });
}

void KWinScript::run(sd_bus_message* load_reply) {
    int32_t id = -1;
    if (!load_reply || sd_bus_message_read(load_reply, "i", &id) < 0 || id < 0) {
        finish(WindowPlacement{});
        return;
    }
    const std::string script = "/Scripting/Script" + std::to_string(id);
    link_.call(link_.method("org.kde.KWin", script.c_str(), "org.kde.kwin.Script", "run"),
               [this, round = round_](sd_bus_message* reply) {
                   // The script may have told its answer before KWin's reply came.
                   if (round != round_ || !asking_) return;
                   if (!reply) {
                       finish(WindowPlacement{});
                       return;
                   }
                   // It tells its answer within the deadline, or not at all.
                   wait_ = link_.timer(BusLink::Clock::now() + BusLink::AnswerTime,
                                       [this] { wait_ = 0, finish(WindowPlacement{}); });
               });
}

void KWinScript::take_renderer(sd_bus_message* reply) {
    const char* sender = reply ? sd_bus_message_get_sender(reply) : nullptr;
    const char* type = nullptr;
    if (!sender || owner_ != sender || sd_bus_message_enter_container(reply, 'v', "s") < 0 ||
        sd_bus_message_read(reply, "s", &type) < 0)
        return;
    renderer_ = renderer_from_kwin(type);
}

int KWinScript::on_place(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
    auto* self = static_cast<KWinScript*>(data);
    const char* sender = sd_bus_message_get_sender(m);
    if (!sd_bus_message_is_method_call(m, Interface, "Place") || !sender || self->owner_ != sender)
        return 0; // sd-bus answers that there is no such method
    KWinTexts texts{};
    WindowPlacement told;
    const bool read =
        sd_bus_message_read(m, "ssssssss", &texts.x, &texts.y, &texts.ratio_x, &texts.ratio_y,
                            &texts.moved, &texts.found, &texts.width, &texts.height) >= 0;
    sd_bus_reply_method_return(m, "");
    if (read &&
        placement_from_kwin(texts, self->question_.scale_120, self->question_.outputs, &told))
        self->finish(told);
    return 1;
}

void KWinScript::finish(const WindowPlacement& answer) {
    if (!asking_) return;
    WindowPlacement told = answer;
    told.renderer = renderer_;
    asking_ = false;
    if (wait_) link_.cancel(wait_), wait_ = 0;
    object_ = sd_bus_slot_unref(object_);
    if (!file_.empty()) ::unlink(file_.c_str()), file_.clear();
    // Unloaded whatever became of it; its answer is not waited for.
    sd_bus_message* unload =
        plugin_.empty() || !link_.ready()
            ? nullptr
            : link_.method("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript");
    if (unload && sd_bus_message_append(unload, "s", plugin_.c_str()) >= 0)
        link_.call(unload, [](sd_bus_message*) {});
    else
        sd_bus_message_unref(unload);
    plugin_.clear();
    tell_(told);
    if (again_) {
        again_ = false;
        ask(next_);
    }
}
