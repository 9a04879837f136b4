// colord on a system bus of the test's own, as GNOME's colour settings use
// it, with a database of its own: the machine's own is neither read nor
// written, and the machine's system bus is not needed.
#pragma once

#include "support/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {

class PrivateColord {
  public:
    // The bus's socket and colord's database in `dir`, which the caller
    // owns. The bus is a daemon of the system type, open to every process
    // of this user; colord runs in a mount namespace of its own with a
    // scratch directory at /var/lib/colord.
    explicit PrivateColord(const std::string& dir) : dir_(dir) {
        const std::string socket = dir + "/system_bus", config = dir + "/system-bus.conf";
        write_file(config,
                   "<busconfig><type>system</type><listen>unix:path=" + socket +
                       "</listen><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                       "</busconfig>\n");
        bus_ = std::make_unique<Helper>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork"},
            std::vector<std::string>{}, dir + "/system-bus.log");
        if (!wait_until([&] { return socket_accepts(socket) || !bus_->running(); }) ||
            !bus_->running()) {
            why_not_ = "no system bus: " + bus_->how_it_ended();
            return;
        }
        shell("mkdir -p '" + dir + "/colord'");
        colord_ = std::make_unique<Helper>(
            std::vector<std::string>{"unshare", "--mount", "sh", "-c",
                                     "mount --bind '" + dir +
                                         "/colord' /var/lib/colord && exec /usr/libexec/colord"},
            std::vector<std::string>{env()}, dir + "/colord.log");
        int status = -1;
        if (!wait_until([&] {
                colormgr("get-devices", &status);
                return status == 0 || !colord_->running();
            }) ||
            !colord_->running()) {
            why_not_ = "colord did not come up: " + colord_->how_it_ended();
            return;
        }
        ready_ = true;
    }
    bool ready() const { return ready_; }
    const std::string& why_not() const { return why_not_; }
    // The bus as an environment entry.
    std::string env() const { return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_ + "/system_bus"; }
    // colormgr with `args`; what it printed.
    std::string colormgr(const std::string& args, int* status = nullptr) const {
        return shell(env() + " colormgr " + args + " 2>&1", status);
    }
    // A profile colord is given, as GNOME's colour settings import one: its
    // file at `path`, which stays where it is. Its object path; "" where
    // colord took none.
    std::string profile(const std::string& id, const std::string& path) const {
        const std::string said = shell(
            env() +
            " dbus-send --system --print-reply --dest=org.freedesktop.ColorManager "
            "/org/freedesktop/ColorManager org.freedesktop.ColorManager.CreateProfile string:" +
            id + " string:normal dict:string:string:Filename," + path + " 2>&1");
        const std::size_t at = said.find("object path \"");
        return at == std::string::npos ? ""
                                       : said.substr(at + 13, said.find('"', at + 13) - at - 13);
    }
    // The first display device once mutter has made it: its object path
    // and its connector (XRANDR_name); both "" where none came in time.
    struct Device {
        std::string path, connector;
    };
    Device display_device() const {
        Device device;
        wait_until([&] {
            const std::string listed = colormgr("get-devices-by-kind display");
            const std::size_t path = listed.find("Object Path:");
            const std::size_t name = listed.find("XRANDR_name=");
            if (path == std::string::npos || name == std::string::npos) return false;
            const std::size_t from = listed.find('/', path);
            device.path = listed.substr(from, listed.find_first_of(" \n", from) - from);
            device.connector = listed.substr(name + 12, listed.find('\n', name) - name - 12);
            return true;
        });
        return device;
    }
    // `profile` made the device's default, as picked in Settings, Colour.
    testing::AssertionResult make_default(const std::string& device,
                                          const std::string& profile) const {
        int status = -1;
        colormgr("device-add-profile " + device + " " + profile, &status);
        const std::string said =
            colormgr("device-make-profile-default " + device + " " + profile, &status);
        return status == 0 ? testing::AssertionSuccess() : testing::AssertionFailure() << said;
    }
    // `profile` taken off the device.
    void remove(const std::string& device, const std::string& profile) const {
        shell(env() + " dbus-send --system --print-reply --dest=org.freedesktop.ColorManager " +
              device + " org.freedesktop.ColorManager.Device.RemoveProfile objpath:" + profile +
              " >/dev/null 2>&1");
    }

  private:
    std::string dir_, why_not_;
    bool ready_ = false;
    // Ended in reverse: colord, then the bus it is on.
    std::unique_ptr<Helper> bus_, colord_;
};

} // namespace e2e
