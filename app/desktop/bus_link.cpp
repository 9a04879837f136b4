/*
 * Carries asynchronous method calls over one sd-bus connection, with a deadline for each, driven
 * by an outside poll loop: fd(), events() and timeout_ms() feed the poll, and process() follows
 * it. A call waits in calls_ under its slot, paired with an entry in timers_. Whichever comes
 * first of reply, timer and close() takes the entry out before running its callback, so a callback
 * runs once at most. Nothing is locked: all of it belongs on one thread.
 */
#include "bus_link.h"

#include <algorithm>
#include <poll.h>
#include <vector>

sd_bus* BusLink::open() {
    // end() leaves bus_ null, so once ended this returns null.
    if (bus_ || ended_) return bus_;
    // sd-bus connects without waiting (its socket does not block) and
    // authenticates as the bus is processed.
    if ((which_ == Bus::System ? sd_bus_open_system(&bus_) : sd_bus_open_user(&bus_)) < 0) {
        bus_ = nullptr;
        return nullptr;
    }
    opened_at_ = Clock::now();
    ++generation_;
    return bus_;
}

bool BusLink::ready() const {
    return bus_ && sd_bus_is_ready(bus_) > 0;
}

sd_bus_message* BusLink::method(const char* service, const char* path, const char* interface,
                                const char* member) {
    sd_bus_message* m = nullptr;
    if (!open() || sd_bus_message_new_method_call(bus_, &m, service, path, interface, member) < 0)
        return nullptr;
    sd_bus_message_set_auto_start(m, 0);
    return m;
}

void BusLink::call(sd_bus_message* message, Reply done) {
    sd_bus_slot* slot = nullptr;
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(AnswerTime);
    // A null message or a closed bus counts as a failed send, so callers may pass on what method()
    // gave them unchecked. The callback then runs before call() returns: a caller sets its own
    // state first.
    const int sent = message && bus_ ? sd_bus_call_async(bus_, &slot, message, on_reply, this,
                                                         std::uint64_t(timeout.count()))
                                     : -1;
    sd_bus_message_unref(message);
    if (sent < 0) {
        done(nullptr);
        return;
    }
    // sd-bus's own timeout counts only once the bus runs: the deadline is
    // the link's.
    const std::uint64_t t = timer(Clock::now() + AnswerTime, [this, slot] {
        auto found = calls_.find(slot);
        if (found == calls_.end()) return;
        Reply late = std::move(found->second.done);
        calls_.erase(found);
        // Dropping the slot also cancels the call in sd-bus, so a late reply no longer reaches
        // on_reply.
        sd_bus_slot_unref(slot);
        late(nullptr);
    });
    calls_[slot] = Call{t, std::move(done)};
}

int BusLink::on_reply(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    auto* link = static_cast<BusLink*>(data);
    sd_bus_slot* slot = sd_bus_get_current_slot(link->bus_);
    auto found = link->calls_.find(slot);
    if (found == link->calls_.end()) return 0;
    // The callback is moved out and run last, when both entries are gone: it may itself send calls
    // or set timers.
    Reply done = std::move(found->second.done);
    link->timers_.erase(found->second.timer);
    link->calls_.erase(found);
    // sd-bus holds the slot while this runs.
    sd_bus_slot_unref(slot);
    done(sd_bus_message_is_method_error(reply, nullptr) ? nullptr : reply);
    return 1;
}

std::uint64_t BusLink::timer(Clock::time_point at, std::function<void()> fire) {
    // Ids start at 1 and are not reused, so cancelling a timer that has already fired removes
    // nothing.
    const std::uint64_t id = next_timer_++;
    timers_[id] = Timer{at, std::move(fire)};
    return id;
}

void BusLink::cancel(std::uint64_t id) {
    timers_.erase(id);
}

int BusLink::fd() const {
    return bus_ ? sd_bus_get_fd(bus_) : -1;
}

short BusLink::events() const {
    const int e = bus_ ? sd_bus_get_events(bus_) : 0;
    return e > 0 ? short(e) : short(0);
}

int BusLink::timeout_ms() const {
    auto next = Clock::time_point::max();
    for (const auto& [id, t] : timers_)
        next = std::min(next, t.at);
    // Wakes the poll for a connection that never gets ready, so that process() can close it.
    if (bus_ && !ready()) next = std::min(next, opened_at_ + AnswerTime);
    long long ms = -1;
    // The cast cuts fractions off, and the added 1 keeps poll from waking just short of the
    // deadline: 0.4 ms left gives 1, 5 ms overdue gives 0.
    if (next != Clock::time_point::max())
        ms = std::max<long long>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1);
    if (bus_) {
        // sd-bus's own timeouts (its calls') on CLOCK_MONOTONIC, as steady_clock.
        std::uint64_t usec = 0;
        if (sd_bus_get_timeout(bus_, &usec) > 0 && usec != UINT64_MAX) {
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 Clock::now().time_since_epoch())
                                 .count();
            const long long left = std::max<long long>(0, (long long)(usec)-now) / 1000 + 1;
            ms = ms < 0 ? left : std::min(ms, left);
        }
    }
    return int(std::min<long long>(ms, 60000));
}

void BusLink::expire() {
    const auto now = Clock::now();
    std::vector<std::uint64_t> due;
    for (const auto& [id, t] : timers_)
        if (t.at <= now) due.push_back(id);
    // Ids are gathered first because a callback may add or cancel timers, which would upset a walk
    // over the map. One added here waits for the next process().
    for (const std::uint64_t id : due) {
        auto found = timers_.find(id);
        if (found == timers_.end()) continue; // cancelled by one before it
        std::function<void()> fire = std::move(found->second.fire);
        timers_.erase(found);
        fire();
    }
}

void BusLink::process() {
    if (bus_) {
        int r = 0;
        // Runs until nothing is left: messages sd-bus has already read into its queue would not
        // make the descriptor readable again.
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {
        }
        // A daemon that accepted the connection and never finished
        // authenticating it is as good as none.
        if (r < 0 || !sd_bus_is_open(bus_) || (!ready() && Clock::now() >= opened_at_ + AnswerTime))
            close();
    }
    expire();
}

void BusLink::close() {
    if (!bus_) return;
    // The callbacks run only after calls_ is empty and bus_ is null, since one may ask again and
    // so open a new connection.
    std::vector<Reply> waiting;
    for (auto& [slot, c] : calls_) {
        timers_.erase(c.timer);
        waiting.push_back(std::move(c.done));
        sd_bus_slot_unref(slot);
    }
    calls_.clear();
    // A flush could wait on a daemon that reads nothing.
    sd_bus_close_unref(bus_);
    bus_ = nullptr;
    for (Reply& done : waiting)
        done(nullptr);
}

void BusLink::end() {
    ended_ = true;
    // Unlike close(), this drops the callbacks unrun. A second call, as from the destructor, finds
    // nothing left to do.
    for (auto& [slot, c] : calls_)
        sd_bus_slot_unref(slot);
    calls_.clear();
    timers_.clear();
    if (bus_) sd_bus_close_unref(bus_);
    bus_ = nullptr;
}
