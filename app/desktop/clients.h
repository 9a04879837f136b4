// One client for each desktop service, each on the desktop's one bus link
// and its thread: each asks when asked, and tells what it learnt.
#pragma once

#include "bus_link.h"
#include "desktop.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;

// KDE's and GNOME's night lights: all three places asked at once, the first
// that warms the screen told, else the first that answers, with the process
// that applies it, and mutter's process (which applies GNOME's colour
// profiles too). Each change is heard (PropertiesChanged, and a service that
// comes or goes) and asked again.
class NightLights {
  public:
    static constexpr int ApplierCount = 2;
    NightLights(BusLink& link, std::function<void(const NightLight&, int mutter)> tell)
        : link_(link), tell_(std::move(tell)) {}
    void ask();

  private:
    void listen();
    void answered(int source, const NightLight& night);
    static int on_change(sd_bus_message* m, void* self, sd_bus_error* error);

    BusLink& link_;
    std::function<void(const NightLight&, int mutter)> tell_;
    unsigned listening_on_ = 0; // the link's generation the matches are on
    int waiting_ = 0;           // answers still to come in this round
    bool again_ = false;        // asked while a round ran
    NightLight found_[3];
    int applier_[ApplierCount] = {}; // the processes of KWin and mutter; 0: none
};

// The profile each display has in colord (on the system bus), which GNOME's
// colour settings set and mutter applies: for each display device, named by
// its connector (its XRANDR_name), the file of its first profile, which is
// its default. Each change colord tells (a device or profile added, changed
// or removed, colord coming or going) is asked again in full.
class ColordProfiles {
  public:
    ColordProfiles(BusLink& system, std::function<void(const std::vector<OutputProfileTold>&)> tell)
        : link_(system), tell_(std::move(tell)) {}
    void ask();

  private:
    void listen();
    void got_devices(unsigned round, sd_bus_message* reply);
    void got_device(unsigned round, sd_bus_message* reply);
    void got_profile(unsigned round, std::size_t device, sd_bus_message* reply);
    void answered(unsigned round);
    static int on_change(sd_bus_message* m, void* self, sd_bus_error* error);

    BusLink& link_;
    std::function<void(const std::vector<OutputProfileTold>&)> tell_;
    unsigned listening_on_ = 0; // the link's generation the matches are on
    unsigned round_ = 0;        // each round's own: a late answer to an old one is dropped
    int waiting_ = 0;
    bool asking_ = false, again_ = false;
    std::vector<OutputProfileTold> found_;
    std::vector<std::string> profile_paths_; // each found_ entry's colord profile
};

// GNOME's list of scales for each monitor (mutter's DisplayConfig).
class GnomeScales {
  public:
    GnomeScales(BusLink& link, std::function<void(const std::vector<OfferedScales>&)> tell)
        : link_(link), tell_(std::move(tell)) {}
    void ask();

  private:
    BusLink& link_;
    std::function<void(const std::vector<OfferedScales>&)> tell_;
    bool asking_ = false, again_ = false;
};

// Where KWin shows the window, through a script KWin runs: it tells its
// answer by calling the program on a path that only that script knows, and
// an answer is taken only from the connection that owns org.kde.KWin.
class KWinScript {
  public:
    KWinScript(BusLink& link, std::function<void(const WindowPlacement&)> tell)
        : link_(link), tell_(std::move(tell)) {}
    ~KWinScript() {
        again_ = false;
        finish(WindowPlacement{});
    }
    void ask(const PlacementQuestion& question);

  private:
    void begin();
    void load(sd_bus_message* owner_reply);
    void take_renderer(sd_bus_message* reply);
    void run(sd_bus_message* load_reply);
    void finish(const WindowPlacement& told);
    static int on_place(sd_bus_message* m, void* self, sd_bus_error* error);

    BusLink& link_;
    std::function<void(const WindowPlacement&)> tell_;
    bool asking_ = false, again_ = false;
    unsigned round_ = 0; // each question's own: a late answer to an old one is dropped
    PlacementQuestion question_, next_;
    std::string owner_, object_path_, file_, plugin_;
    sd_bus_slot* object_ = nullptr;
    std::uint64_t wait_ = 0;                // the timer for the script's call
    Renderer renderer_ = Renderer::Unknown; // this question's, once KWin told it
};

// The X server's root window, on a connection of its own: the screens'
// profile properties (_ICC_PROFILE and _ICC_PROFILE_n), all of them once,
// then each again when it changes, `tell`'s flag set for the first reading;
// and the process that manages the windows, told at first and again when a
// window manager takes over.
class XRoot {
  public:
    XRoot(std::function<void(const std::vector<ScreenProfile>&, bool all)> tell,
          std::function<void(int pid)> tell_manager)
        : tell_(std::move(tell)), tell_manager_(std::move(tell_manager)) {}
    XRoot(const XRoot&) = delete;
    XRoot& operator=(const XRoot&) = delete;
    ~XRoot();
    void watch(const std::string& display_name);
    int fd() const;         // -1 until watched
    int timeout_ms() const; // until a change has settled; -1: none pending
    void process();

  private:
    void read_manager();
    // How long a property must rest before it is read: a writer's pieces
    // come within microseconds of each other.
    static constexpr std::chrono::milliseconds Settle{200};
    std::function<void(const std::vector<ScreenProfile>&, bool)> tell_;
    std::function<void(int)> tell_manager_;
    _XDisplay* display_ = nullptr;
    bool tried_ = false;
    unsigned long manager_message_ = 0, manager_selection_ = 0; // MANAGER, WM_Sn
    std::set<unsigned long> changed_;                           // atoms
    std::chrono::steady_clock::time_point settled_at_;
};
