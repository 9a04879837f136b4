// Processes for the end-to-end tests: files, shell commands, waiting, scratch
// directories, and one way to start a program with its environment and streams.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;
// The one deadline of every wait: for a window, a line, a picture, a server.
// It is reached only when something is wrong, so it may be generous: a first
// run on a new system, or a machine busy with other work, is slow, not wrong.
constexpr auto Patience = std::chrono::seconds(90);

// The deadline of the wait running on this thread. A wait inside another (a
// retry's own wait, a screenshot taken inside a wait) ends by the outer one's
// deadline at the latest: however waits nest, each has one deadline.
class Deadline {
  public:
    explicit Deadline(Clock::duration patience = Patience)
        : outer_(current()), at_(std::min(outer_, Clock::now() + patience)) {
        current() = at_;
    }
    ~Deadline() { current() = outer_; }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool passed() const { return Clock::now() > at_; }
    // Whole seconds left to the innermost deadline (Patience outside any
    // wait), at least 1: the limit for a command that waits on its own.
    static long seconds_left() {
        const auto at = std::min(current(), Clock::now() + Patience);
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(at - Clock::now());
        return std::max<long>(1, static_cast<long>(left.count()));
    }

  private:
    static Clock::time_point& current() {
        thread_local Clock::time_point at = Clock::time_point::max();
        return at;
    }
    Clock::time_point outer_, at_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Output of a shell command; its status in *status when asked for.
inline std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        int rc = ::pclose(p);
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

inline bool wait_until(const std::function<bool()>& done, Clock::duration patience = Patience) {
    const Deadline deadline(patience);
    while (!done()) {
        if (deadline.passed()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Does `attempt`, then waits up to `each` for `done`, again and again under
// the one deadline: for input that a window system can lose, where a lost
// event cannot be told from a slow one but by waiting. `attempt` says false
// to give up. True once `done` holds.
inline bool retry_until(const std::function<bool()>& attempt, const std::function<bool()>& done,
                        Clock::duration each) {
    const Deadline deadline;
    do {
        if (!attempt()) return false;
        if (wait_until(done, each)) return true;
    } while (!deadline.passed());
    return false;
}

// Whether a daemon listens on the Unix socket at `path`: its file is there
// once the daemon binds it, a moment before it listens, and a peer that
// connects in between is refused.
inline bool socket_accepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// A new, empty directory under /tmp, made 0700 (as a Wayland runtime directory
// must be). Without one the test stops, rather than write or delete elsewhere.
inline std::string make_scratch_dir(const char* prefix = "orvanta-e2e") {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return tmpl;
}

// The environment of this process without the window-system variables and
// the session bus, then the "NAME=value" entries given: a test says which
// display a program sees, and which desktop's Night Light.
inline std::vector<std::string> child_environment(const std::vector<std::string>& entries) {
    static const char* const cleared[] = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const char* name : cleared)
            keep = keep && std::strncmp(*e, name, std::strlen(name)) != 0;
        if (keep) env.emplace_back(*e);
    }
    for (const auto& entry : entries)
        if (!entry.empty()) env.push_back(entry);
    return env;
}

// A stream path that leaves the descriptor closed in the started program.
inline const std::string ClosedStream = "<closed>";

// Where a started program's streams go and where it runs; "" is /dev/null,
// ClosedStream none at all, and an empty directory is this one. An `err` the
// same as `out` shares its file.
struct Streams {
    std::string out, err, dir;
    std::string in;        // standard input (a FIFO the test writes to)
    int closeInChild = -1; // a descriptor the child must not keep (a pipe's read end)
};

// Starts argv[0] (looked up on PATH) with exactly `env`; the pid, or -1. With
// own_group the program leads a process group of its own, which stop() ends
// whole.
inline pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env,
                   const Streams& streams = {}, bool own_group = false) {
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (auto& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, streams.closeInChild);
    const std::string* const paths[] = {&streams.in, &streams.out, &streams.err};
    for (int fd = 0; fd <= 2; ++fd) {
        const std::string& path = *paths[fd];
        if (fd == 2 && !path.empty() && path != ClosedStream && path == streams.out)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else if (path == ClosedStream)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd,
                                             path.empty() ? "/dev/null" : path.c_str(),
                                             fd == 0 ? O_RDONLY : flags, 0644);
    }
    if (!streams.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, streams.dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    auto args = pointers(argv);
    auto envp = pointers(env);
    if (::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// True once the started program `pid` has ended and been reaped, with its
// waitpid status in *status.
inline bool reaped(pid_t pid, int* status = nullptr) {
    int s = 0;
    const pid_t r = ::waitpid(pid, &s, WNOHANG);
    if (r == pid && status) *status = s;
    return r == pid || (r < 0 && errno == ECHILD);
}

// How a program ended, from its waitpid status: "exited with status 1".
inline std::string how_it_ended(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was killed by ") + strsignal(WTERMSIG(status));
    return "ended";
}

// Ends a started program (its whole group when it leads one) and waits for
// it: one that is still there after a few seconds is killed.
inline void stop(pid_t& pid, int signal = SIGTERM) {
    if (pid > 0) {
        const bool group = ::getpgid(pid) == pid;
        auto send = [&](int s) {
            if (group) ::kill(-pid, s);
            ::kill(pid, s);
        };
        send(signal);
        if (!wait_until([&] { return reaped(pid); }, std::chrono::seconds(10))) {
            send(SIGKILL);
            if (!wait_until([&] { return reaped(pid); }, std::chrono::seconds(10)))
                std::fprintf(stderr, "process %d outlived SIGKILL; left behind\n", pid);
        }
    }
    pid = -1;
}

// A program that serves the test for as long as the object lives: a window
// manager, a compositor. Its output goes to `log` (nowhere when empty); it and
// whatever it starts end with the object.
class Helper {
  public:
    Helper(std::vector<std::string> argv, const std::vector<std::string>& env, std::string log = "")
        : name_(argv.at(0)), log_(std::move(log)),
          pid_(spawn(std::move(argv), child_environment(env), Streams{log_, log_, "", "", -1},
                     true)),
          group_(pid_) {}
    ~Helper() { end(SIGTERM); }
    // Ends it now with `signal` (SIGKILL: as if it crashed), with whatever it
    // started: its process group outlives it when it ended by itself.
    void end(int signal) {
        if (pid_ > 0) stop(pid_, signal);
        if (group_ > 0) end_group(signal);
        group_ = -1;
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Its process id while it runs (to stop it with SIGSTOP, say); -1 after.
    pid_t pid() const { return pid_; }
    // False once it has ended by itself (or could not start).
    bool running() {
        if (pid_ > 0 && reaped(pid_, &status_)) pid_ = -1, ended_ = true;
        return pid_ > 0;
    }
    // How it ended (or that it still runs), and the last lines of its log:
    // for a failure message.
    std::string how_it_ended() {
        const bool runs = running();
        std::string said = name_ + " " +
                           (runs     ? std::string("still runs")
                            : ended_ ? e2e::how_it_ended(status_)
                                     : std::string("did not start"));
        if (!log_.empty())
            said += "; the end of its log:\n" + shell("tail -n 15 '" + log_ + "' 2>&1");
        return said;
    }

  private:
    // What is left of the group, not this process's children: signalled, and
    // killed when it is still there after a few seconds.
    void end_group(int signal) {
        auto gone = [&] { return ::kill(-group_, 0) != 0 && errno == ESRCH; };
        ::kill(-group_, signal);
        if (!wait_until(gone, std::chrono::seconds(10))) ::kill(-group_, SIGKILL);
    }

    std::string name_, log_;
    pid_t pid_;
    pid_t group_;
    int status_ = 0;
    bool ended_ = false;
};

// Where each thread of a process is, for a failure message: its stacks when
// gdb is there, else the kernel's wait channels.
inline std::string where_process_is(pid_t pid) {
    const std::string id = std::to_string(pid);
    return shell("if command -v gdb >/dev/null; then gdb -p " + id +
                 " -batch -ex 'thread apply all bt 12' 2>/dev/null | grep '^#\\|^Thread'; else "
                 "for t in /proc/" +
                 id + "/task/*; do echo \"$t $(cat $t/wchan)\"; done; fi");
}

// How often `text` occurs in `in`.
inline int occurrences(const std::string& in, const std::string& text) {
    int seen = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
        ++seen;
    return seen;
}

// CPU time (user and system) that a process has used, in clock ticks; -1 when
// it is gone.
inline long cpu_ticks(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t at = stat.rfind(')'); // the name may hold blanks
    if (at == std::string::npos) return -1;
    std::istringstream fields(stat.substr(at + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

} // namespace e2e
