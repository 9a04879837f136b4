// The desktop's services asked over a session bus of the test's own (a real
// dbus-daemon): one that owns its name and never answers is given its
// deadline, not sd-bus's 25 s, and what it did not say stays unknown.
#include "colour_facts.h"
#include "fit/kwin_placement.h"
#include "fit/offered_scales.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace e2e;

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
        if (wait_until(
                [&] { return ::access(socket.c_str(), F_OK) == 0 || !daemon_->running(); }) &&
            daemon_->running())
            address_ = "unix:path=" + socket;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.reset();
        shell("rm -rf '" + dir_ + "'");
    }
    const std::string& address() const { return address_; }
    std::string why_not() { return daemon_->how_it_ended(); }

  private:
    std::string dir_, address_;
    std::unique_ptr<Helper> daemon_;
};

// Owns `names` on the session bus and never reads a message: every call to
// them waits for an answer that does not come.
class SilentOwner {
  public:
    explicit SilentOwner(const std::vector<std::string>& names) {
        if (sd_bus_open_user(&bus_) < 0) return;
        owns_ = true;
        for (const std::string& name : names)
            owns_ = owns_ && sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
    }
    ~SilentOwner() { sd_bus_flush_close_unref(bus_); }
    bool owns() const { return owns_; }

  private:
    sd_bus* bus_ = nullptr;
    bool owns_ = false;
};

// Seconds that `call` took.
double seconds_of(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SilentPeer : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << bus_.why_not(); }
    PrivateBus bus_;
};

// Each service has a second per call; sd-bus alone would wait 25 s.
TEST_F(SilentPeer, GnomesDisplayConfigIsGivenItsSecond) {
    SilentOwner mutter({"org.gnome.Mutter.DisplayConfig"});
    ASSERT_TRUE(mutter.owns());
    std::vector<OfferedScales> scales;
    const double took = seconds_of([&] { scales = gnome_offered_scales(); });
    EXPECT_TRUE(scales.empty());
    EXPECT_GE(took, 0.9) << "it was asked, and waited for";
    EXPECT_LT(took, 2.5);
}

TEST_F(SilentPeer, KWinsScriptingIsGivenItsSecond) {
    SilentOwner kwin({"org.kde.KWin"});
    ASSERT_TRUE(kwin.owns());
    const std::vector<OutputSizes> outputs = {{1920, 1080, 1280, 720}};
    WindowPlacement placement;
    const double took = seconds_of([&] { placement = kwin_window_placement(150, true, outputs); });
    EXPECT_FALSE(placement.asked);
    EXPECT_FALSE(placement.known);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
}

TEST_F(SilentPeer, NightLightsAreGivenASecondEach) {
    SilentOwner desktops({"org.kde.KWin", "org.gnome.SettingsDaemon.Color"});
    ASSERT_TRUE(desktops.owns());
    NightLight night;
    // Three places to look (Plasma 6's, Plasma 5's, GNOME's), a second each.
    const double took = seconds_of([&] { night = session_night_light(); });
    EXPECT_EQ(night.desktop, NightLightDesktop::NotFound);
    EXPECT_FALSE(night.on);
    EXPECT_GE(took, 2.7);
    EXPECT_LT(took, 4.5);
}

// Where nobody owns the names, the bus says so at once.
TEST_F(SilentPeer, NobodyThereIsAnsweredAtOnce) {
    const double took = seconds_of([] {
        EXPECT_TRUE(gnome_offered_scales().empty());
        EXPECT_FALSE(kwin_window_placement(150, true, {{1920, 1080, 1280, 720}}).asked);
        EXPECT_EQ(session_night_light().desktop, NightLightDesktop::NotFound);
    });
    EXPECT_LT(took, 0.9);
}

} // namespace
