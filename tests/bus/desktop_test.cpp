// The desktop's thread over a session bus of the test's own (a real
// dbus-daemon): asking never waits, every question is answered within its
// deadline whatever the peer does (frozen, silent, absent), and what a peer
// says is taken only where it is that peer's to say and makes sense.
#include "desktop/desktop.h"
#include "fit/kwin_placement.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace e2e;
using Seconds = std::chrono::duration<double>;

// A dbus-daemon of the test's own, which the code under test reaches as its
// session bus.
class PrivateBus {
  public:
    PrivateBus() : dir_(make_scratch_dir("orvanta-bus")) {
        const std::string socket = dir_ + "/bus";
        daemon_ = std::make_unique<Helper>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + socket},
            std::vector<std::string>{}, dir_ + "/log");
        if (wait_until([&] { return socket_accepts(socket) || !daemon_->running(); }) &&
            daemon_->running())
            address_ = "unix:path=" + socket;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        if (daemon_->pid() > 0) ::kill(daemon_->pid(), SIGCONT);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.reset();
        shell("rm -rf '" + dir_ + "'");
    }
    const std::string& address() const { return address_; }
    std::string why_not() { return daemon_->how_it_ended(); }
    // As after a crash of the session's bus: it accepts connections and
    // never reads them.
    void freeze() { ::kill(daemon_->pid(), SIGSTOP); }
    // As a bus that crashes.
    void crash() { daemon_->end(SIGKILL); }

  private:
    std::string dir_, address_;
    std::unique_ptr<Helper> daemon_;
};

// A peer on the bus with a connection of its own, run on a thread of its
// own: it owns `names` and, where given, answers with `serve`'s objects.
class Peer {
  public:
    explicit Peer(const std::vector<std::string>& names, bool answers = true) {
        if (sd_bus_open_user(&bus_) < 0) return;
        owns_ = true;
        for (const std::string& name : names)
            owns_ = owns_ && sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
        answers_ = answers;
    }
    ~Peer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool owns() const { return owns_; }
    sd_bus* bus() { return bus_; }
    const char* unique_name() {
        const char* name = nullptr;
        sd_bus_get_unique_name(bus_, &name);
        return name;
    }
    // Serves its objects from now on; a silent peer reads nothing at all.
    void start() {
        if (!answers_) return;
        thread_ = std::thread([this] {
            while (!stop_) {
                std::vector<std::function<void(sd_bus*)>> jobs;
                {
                    const std::lock_guard<std::mutex> hold(lock_);
                    jobs.swap(jobs_);
                }
                for (auto& job : jobs)
                    job(bus_);
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    // Runs `job` on the peer's thread, which alone touches its connection.
    void post(std::function<void(sd_bus*)> job) {
        const std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(std::move(job));
    }

  private:
    sd_bus* bus_ = nullptr;
    bool owns_ = false, answers_ = true;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::function<void(sd_bus*)>> jobs_;
};

// The desktop's thread, woken answers collected as the loop would take them.
class Desktop {
  public:
    Desktop() {
        woken() = 0;
        start_desktop(wake);
    }
    ~Desktop() { stop_desktop(); }
    // Waits until `told` holds of what came, or `patience` has passed.
    bool wait_for(const std::function<bool(const DesktopNews&)>& told, Seconds patience) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience);
        for (;;) {
            // Counted before the take: an answer told after it wakes the wait.
            int seen = 0;
            {
                const std::lock_guard<std::mutex> hold(lock());
                seen = woken();
            }
            const DesktopNews n = take_desktop_news();
            if (n.night_light_told) news.night_light_told = true, news.night_light = n.night_light;
            if (n.scales_told) news.scales_told = true, news.scales = n.scales;
            if (n.placement_told) news.placement_told = true, news.placement = n.placement;
            if (told(news)) return true;
            std::unique_lock<std::mutex> hold(lock());
            if (!cv().wait_until(hold, end, [&] { return woken() != seen; })) return false;
        }
    }
    DesktopNews news;

  private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& cv() {
        static std::condition_variable c;
        return c;
    }
    static int& woken() {
        static int w = 0;
        return w;
    }
    static void wake() {
        {
            const std::lock_guard<std::mutex> hold(lock());
            ++woken();
        }
        cv().notify_all();
    }
};

double seconds_of(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

const PlacementQuestion Question{150, true, {{2560, 1600, 2048, 1280}}};

void ask_everything() {
    ask_night_light();
    ask_offered_scales();
    ask_window_placement(Question);
}

bool everything_told(const DesktopNews& n) {
    return n.night_light_told && n.scales_told && n.placement_told;
}

class DesktopBus : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << bus_.why_not(); }
    PrivateBus bus_;
};

// Whatever the bus, asking takes no time, each question is answered with
// nothing known by its deadline (a second, connecting included), and the
// thread ends at once with questions in flight.
TEST_F(DesktopBus, EveryQuestionIsAnsweredInTimeWhateverThePeer) {
    struct {
        const char* what;
        bool frozen_bus, silent_owners;
        double at_least, at_most; // seconds until every answer
    } const cases[] = {
        {"nobody owns the names", false, false, 0, 0.5},
        {"owners that never answer", false, true, 0.9, 2.0},
        // sd-bus alone would wait 90 s for the handshake.
        {"a bus daemon stopped with SIGSTOP", true, false, 0.9, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_FALSE(bus.address().empty()) << bus.why_not();
        std::unique_ptr<Peer> silent;
        if (c.silent_owners) {
            silent = std::make_unique<Peer>(
                std::vector<std::string>{"org.kde.KWin", "org.gnome.SettingsDaemon.Color",
                                         "org.gnome.Mutter.DisplayConfig"},
                false);
            ASSERT_TRUE(silent->owns());
        }
        if (c.frozen_bus) bus.freeze();
        Desktop desktop;
        double told_after = 0;
        const double asking = seconds_of([&] { ask_everything(); });
        told_after =
            seconds_of([&] { EXPECT_TRUE(desktop.wait_for(everything_told, Seconds(5))); });
        EXPECT_LT(asking, 0.05);
        EXPECT_GE(told_after, c.at_least) << "the peer was asked, and waited for";
        EXPECT_LT(told_after, c.at_most);
        EXPECT_EQ(desktop.news.night_light.desktop, NightLightDesktop::NotFound);
        EXPECT_TRUE(desktop.news.scales.empty());
        EXPECT_FALSE(desktop.news.placement.asked);
        // A second round: a broken connection is opened again, under the
        // same deadline; a working one is kept.
        desktop.news = DesktopNews{};
        told_after = seconds_of([&] {
            ask_everything();
            EXPECT_TRUE(desktop.wait_for(everything_told, Seconds(5)));
        });
        EXPECT_LT(told_after, c.at_most);
        // Ended with a question in flight.
        ask_everything();
        EXPECT_LT(seconds_of([] { stop_desktop(); }), 0.2);
    }
}

// The bus dying while questions are out: each is answered at once, and the
// next opens the bus again, finds none, and is answered at once too.
TEST_F(DesktopBus, TheBusDyingMidCallAnswersAtOnce) {
    auto silent = std::make_unique<Peer>(std::vector<std::string>{"org.kde.KWin",
                                                                  "org.gnome.SettingsDaemon.Color",
                                                                  "org.gnome.Mutter.DisplayConfig"},
                                         false);
    ASSERT_TRUE(silent->owns());
    Desktop desktop;
    ask_everything();
    // Out, and waiting on owners that never answer.
    EXPECT_FALSE(desktop.wait_for(everything_told, Seconds(0.3)));
    double told_after = seconds_of([&] {
        bus_.crash();
        EXPECT_TRUE(desktop.wait_for(everything_told, Seconds(5)));
    });
    EXPECT_LT(told_after, 0.5) << "the deadline, not the broken connection, ended them";
    EXPECT_FALSE(desktop.news.placement.asked);
    EXPECT_EQ(desktop.news.night_light.desktop, NightLightDesktop::NotFound);
    desktop.news = DesktopNews{};
    told_after = seconds_of([&] {
        ask_everything();
        EXPECT_TRUE(desktop.wait_for(everything_told, Seconds(5)));
    });
    EXPECT_LT(told_after, 0.5);
    silent.reset();
}

// A night light serving its properties as GNOME's colour daemon does; a
// change is sent as PropertiesChanged.
struct NightLightService {
    bool active = true;
    uint32_t temperature = 3500;
};

int get_active(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
               sd_bus_error*) {
    return sd_bus_message_append(reply, "b", static_cast<NightLightService*>(data)->active);
}
int get_temperature(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* data, sd_bus_error*) {
    return sd_bus_message_append(reply, "u", static_cast<NightLightService*>(data)->temperature);
}
const sd_bus_vtable NightLightTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NightLightActive", "b", get_active, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Temperature", "u", get_temperature, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

// GNOME's colour daemon as far as its night light goes, serving `state`;
// null (with the failure said) where it could not take its name.
std::unique_ptr<Peer> gnome_colour_daemon(NightLightService* state) {
    auto gsd = std::make_unique<Peer>(std::vector<std::string>{"org.gnome.SettingsDaemon.Color"});
    if (!gsd->owns() ||
        sd_bus_add_object_vtable(gsd->bus(), nullptr, "/org/gnome/SettingsDaemon/Color",
                                 "org.gnome.SettingsDaemon.Color", NightLightTable, state) < 0) {
        ADD_FAILURE() << "no colour daemon on the bus";
        return nullptr;
    }
    gsd->start();
    return gsd;
}

// What the daemon says is taken where it is a night light's: a temperature
// neither KWin nor GNOME's daemon can report is nobody's.
TEST_F(DesktopBus, NightLightTemperaturesOnlyWhereADaemonCanHaveThem) {
    struct {
        uint32_t kelvin;
        NightLightDesktop desktop;
        bool on;
    } const cases[] = {
        {3500, NightLightDesktop::Gnome, true},
        {1000, NightLightDesktop::Gnome, true},
        {6500, NightLightDesktop::Gnome, false},
        {1, NightLightDesktop::NotFound, false},
        {999, NightLightDesktop::NotFound, false},
        {6501, NightLightDesktop::NotFound, false},
        {4294967295u, NightLightDesktop::NotFound, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kelvin);
        NightLightService state{true, c.kelvin};
        const auto gsd = gnome_colour_daemon(&state);
        ASSERT_TRUE(gsd);
        Desktop desktop;
        ask_night_light();
        ASSERT_TRUE(
            desktop.wait_for([](const DesktopNews& n) { return n.night_light_told; }, Seconds(5)));
        EXPECT_EQ(desktop.news.night_light.desktop, c.desktop);
        EXPECT_EQ(desktop.news.night_light.on, c.on);
        if (c.on) {
            EXPECT_EQ(desktop.news.night_light.temperature, c.kelvin);
        }
    }
}

// GNOME's night light is put on the screen by mutter: the process that owns
// mutter's display service is told with it, as the bus daemon names it, and
// its parent; nobody where mutter is not there.
TEST_F(DesktopBus, TheProcessThatAppliesTheNightLightIsTold) {
    for (const bool mutter_there : {true, false}) {
        SCOPED_TRACE(mutter_there ? "mutter there" : "no mutter");
        NightLightService state{true, 3500};
        const auto gsd = gnome_colour_daemon(&state);
        ASSERT_TRUE(gsd);
        std::unique_ptr<Peer> mutter;
        if (mutter_there) {
            mutter =
                std::make_unique<Peer>(std::vector<std::string>{"org.gnome.Mutter.DisplayConfig"});
            ASSERT_TRUE(mutter->owns());
        }
        Desktop desktop;
        ask_night_light();
        ASSERT_TRUE(
            desktop.wait_for([](const DesktopNews& n) { return n.night_light_told; }, Seconds(5)));
        EXPECT_EQ(desktop.news.night_light.desktop, NightLightDesktop::Gnome);
        EXPECT_EQ(desktop.news.night_light.applied_by, mutter_there ? int(::getpid()) : 0);
        EXPECT_EQ(desktop.news.night_light.applied_by_parent, mutter_there ? int(::getppid()) : 0);
    }
}

// mutter coming after the night light was told, and going again: who applies
// it is told anew each time, without a question (the owner of mutter's name
// is heard as it changes).
TEST_F(DesktopBus, TheApplierIsHeardAsItComesAndGoes) {
    NightLightService state{true, 3500};
    const auto gsd = gnome_colour_daemon(&state);
    ASSERT_TRUE(gsd);
    Desktop desktop;
    ask_night_light();
    ASSERT_TRUE(
        desktop.wait_for([](const DesktopNews& n) { return n.night_light_told; }, Seconds(5)));
    EXPECT_EQ(desktop.news.night_light.applied_by, 0);
    desktop.news = DesktopNews{};
    auto mutter =
        std::make_unique<Peer>(std::vector<std::string>{"org.gnome.Mutter.DisplayConfig"});
    ASSERT_TRUE(mutter->owns());
    EXPECT_TRUE(desktop.wait_for(
        [](const DesktopNews& n) { return n.night_light.applied_by == int(::getpid()); },
        Seconds(5)))
        << "mutter's coming is not heard";
    desktop.news = DesktopNews{};
    mutter.reset();
    EXPECT_TRUE(desktop.wait_for(
        [](const DesktopNews& n) {
            return n.night_light_told && n.night_light.applied_by == 0 &&
                   n.night_light.desktop == NightLightDesktop::Gnome;
        },
        Seconds(5)))
        << "mutter's going is not heard";
}

// A change is heard when the daemon makes it, without a question; so is the
// daemon going away.
TEST_F(DesktopBus, NightLightChangesAreHeardAsTheyHappen) {
    NightLightService state{true, 3500};
    auto gsd = gnome_colour_daemon(&state);
    ASSERT_TRUE(gsd);
    Desktop desktop;
    ask_night_light();
    ASSERT_TRUE(
        desktop.wait_for([](const DesktopNews& n) { return n.night_light.on; }, Seconds(5)));
    // Turned off as the daemon does it: the property changes, the signal says so.
    gsd->post([&](sd_bus* bus) {
        state = {false, 6500};
        sd_bus_emit_properties_changed(bus, "/org/gnome/SettingsDaemon/Color",
                                       "org.gnome.SettingsDaemon.Color", "NightLightActive",
                                       "Temperature", nullptr);
    });
    desktop.news = DesktopNews{};
    EXPECT_TRUE(desktop.wait_for(
        [](const DesktopNews& n) {
            return n.night_light.desktop == NightLightDesktop::Gnome && !n.night_light.on &&
                   n.night_light.temperature == 6500;
        },
        Seconds(5)));
    desktop.news = DesktopNews{};
    gsd.reset();
    EXPECT_TRUE(desktop.wait_for(
        [](const DesktopNews& n) {
            return n.night_light_told && n.night_light.desktop == NightLightDesktop::NotFound;
        },
        Seconds(5)))
        << "a daemon gone is heard as it goes";
}

// KWin's scripting as far as the desktop's thread uses it: it reads the
// script from its file and, when run, calls the path the script names,
// from the connection that `answer_from` picks.
struct FakeKWin {
    Peer* answer_from = nullptr;
    std::string path_override; // a path of the caller's choice, where set
    KWinTexts texts{};
    std::string script;
};

int load_script(sd_bus_message* m, void* data, sd_bus_error*) {
    const char *file = nullptr, *plugin = nullptr;
    if (sd_bus_message_read(m, "ss", &file, &plugin) < 0) return -EINVAL;
    static_cast<FakeKWin*>(data)->script = read_file(file);
    return sd_bus_reply_method_return(m, "i", 0);
}
int unload_script(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "b", 1);
}
int run_script(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* kwin = static_cast<FakeKWin*>(data);
    std::smatch told;
    const std::regex call("callDBus\\(\"([^\"]+)\", \"([^\"]+)\"");
    if (std::regex_search(kwin->script, told, call)) {
        const std::string to = told[1], path = kwin->path_override.empty() ? std::string(told[2])
                                                                           : kwin->path_override;
        const KWinTexts t = kwin->texts;
        kwin->answer_from->post([to, path, t](sd_bus* bus) {
            sd_bus_call_method_async(bus, nullptr, to.c_str(), path.c_str(),
                                     "org.orvanta.Orvanta.Placement", "Place", nullptr, nullptr,
                                     "ssssssss", t.x, t.y, t.ratio_x, t.ratio_y, t.moved, t.found,
                                     t.width, t.height);
        });
    }
    return sd_bus_reply_method_return(m, "");
}
const sd_bus_vtable ScriptingTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("loadScript", "ss", "i", load_script, 0),
    SD_BUS_METHOD("unloadScript", "s", "b", unload_script, 0), SD_BUS_VTABLE_END};
const sd_bus_vtable ScriptTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("run", "", "", run_script, 0), SD_BUS_VTABLE_END};

// Where the window lies is taken only from the connection that owns KWin's
// name, on the path only the script knows, and only as numbers that make
// sense; anything else is not heard, and the question ends unanswered.
TEST_F(DesktopBus, OnlyKWinsOwnScriptTellsWhereTheWindowLies) {
    const KWinTexts good{"146", "54", "1.25", "1.25", "0", "1", "800", "600"};
    struct {
        const char* what;
        bool from_stranger;
        const char* path; // "": the script's
        KWinTexts texts;
        bool taken;
    } const cases[] = {
        {"KWin's script", false, "", good, true},
        {"a stranger, on the script's path", true, "", good, false},
        {"a stranger, on the path of old", true, "/org/orvanta/Orvanta/Placement", good, false},
        {"KWin, on another path", false, "/org/orvanta/Orvanta/Placement", good, false},
        {"KWin's script, not a number",
         false,
         "",
         {"nan", "nan", "1.25", "1.25", "0", "1", "800", "600"},
         false},
        {"KWin's script, infinite",
         false,
         "",
         {"inf", "54", "1.25", "1.25", "0", "1", "800", "600"},
         false},
        {"KWin's script, left of the output",
         false,
         "",
         {"-7.5", "54", "1.25", "1.25", "0", "1", "800", "600"},
         false},
        {"KWin's script, a word",
         false,
         "",
         {"left", "top", "1.25", "1.25", "0", "1", "800", "600"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Peer kwin({"org.kde.KWin"});
        Peer stranger({});
        ASSERT_TRUE(kwin.owns());
        FakeKWin fake{c.from_stranger ? &stranger : &kwin, c.path, c.texts, ""};
        ASSERT_GE(sd_bus_add_object_vtable(kwin.bus(), nullptr, "/Scripting",
                                           "org.kde.kwin.Scripting", ScriptingTable, &fake),
                  0);
        ASSERT_GE(sd_bus_add_object_vtable(kwin.bus(), nullptr, "/Scripting/Script0",
                                           "org.kde.kwin.Script", ScriptTable, &fake),
                  0);
        kwin.start();
        stranger.start();
        Desktop desktop;
        ask_window_placement(Question);
        ASSERT_TRUE(
            desktop.wait_for([](const DesktopNews& n) { return n.placement_told; }, Seconds(5)));
        EXPECT_NE(fake.script.find("callDBus"), std::string::npos) << "the script was loaded";
        EXPECT_EQ(desktop.news.placement.known, c.taken);
        if (c.taken) {
            EXPECT_DOUBLE_EQ(desktop.news.placement.x, 182.5);
            EXPECT_DOUBLE_EQ(desktop.news.placement.y, 67.5);
        }
    }
}

} // namespace
