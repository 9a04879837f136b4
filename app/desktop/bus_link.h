// The program's connection to the session bus, or to the system bus, driven
// by the desktop's thread (desktop_linux.cpp); nothing here blocks. sd-bus bounds a call only
// once the bus runs, and would wait up to 90 s for a daemon that accepts the
// connection and never authenticates it: connecting is bounded here, by the
// same deadline as every call.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

class BusLink {
  public:
    using Clock = std::chrono::steady_clock;
    // A desktop service is slow after a second; a reading should not wait
    // longer for it.
    static constexpr std::chrono::milliseconds AnswerTime{1000};
    // The reply, or null: an error, no answer in time, or a bus that broke.
    using Reply = std::function<void(sd_bus_message* reply)>;

    // The session bus; or the system bus, where colord keeps the displays'
    // profiles.
    enum class Bus { Session, System };
    explicit BusLink(Bus bus = Bus::Session) : which_(bus) {}
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;
    ~BusLink() { end(); }

    // The bus, opened where it is not open (again only after it broke);
    // null where there is no such bus.
    sd_bus* open();
    // Counts the connections opened so far: a client whose matches were
    // added on an older one adds them again.
    unsigned generation() const { return generation_; }
    bool ready() const;

    // Sends `call` (which it unrefs) and gives `done` its reply once, or null
    // by AnswerTime from now. On a bus that is not open, null at once.
    void call(sd_bus_message* call, Reply done);
    // A method call to a service without starting it where it is not
    // running: a desktop this is not stays off. Null where none can be made.
    sd_bus_message* method(const char* service, const char* path, const char* interface,
                           const char* member);

    // Runs `fire` at `at` unless cancelled; its number for cancel().
    std::uint64_t timer(Clock::time_point at, std::function<void()> fire);
    void cancel(std::uint64_t timer);

    // For poll(): the bus's descriptor (-1: none), the events it waits for,
    // and the milliseconds until the next deadline (-1: none).
    int fd() const;
    short events() const;
    int timeout_ms() const;
    // After poll: reads and dispatches what came, ends what is past its
    // deadline, and closes a connection that broke or did not come up in
    // time.
    void process();
    // Closes the connection without waiting to flush it; every call still
    // waiting gets null.
    void close();
    // For good, before the clients go: no call still waiting is answered,
    // and nothing opens the bus again.
    void end();

  private:
    static int on_reply(sd_bus_message* reply, void* link, sd_bus_error* error);
    void expire();

    Bus which_;
    sd_bus* bus_ = nullptr;
    bool ended_ = false;
    unsigned generation_ = 0;
    Clock::time_point opened_at_;
    struct Call {
        std::uint64_t timer;
        Reply done;
    };
    std::map<sd_bus_slot*, Call> calls_;
    std::uint64_t next_timer_ = 1;
    struct Timer {
        Clock::time_point at;
        std::function<void()> fire;
    };
    std::map<std::uint64_t, Timer> timers_;
};
