// Processes for the end-to-end tests: files, shell commands, waiting, scratch
// directories, and one way to start a program with its environment and streams.
#pragma once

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
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;
// The one deadline of every wait: for a window, a line, a picture, a server.
// It is reached only when something is wrong, so it may be generous: a first
// run on a new system, or a machine busy with other work, is slow, not wrong.
constexpr auto Patience = std::chrono::seconds(90);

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
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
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
    const auto deadline = Clock::now() + Patience;
    do {
        if (!attempt()) return false;
        if (wait_until(done, each)) return true;
    } while (Clock::now() < deadline);
    return false;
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

// The environment of this process without the window-system variables, then
// the "NAME=value" entries given: a test says which display a program sees.
inline std::vector<std::string> child_environment(const std::vector<std::string>& entries) {
    static const char* const cleared[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};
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
// ClosedStream none at all, and an empty directory is this one.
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
        if (path == ClosedStream)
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

// Ends a started program (its whole group when it leads one) and waits for it.
inline void stop(pid_t& pid, int signal = SIGTERM) {
    if (pid > 0) {
        if (::getpgid(pid) == pid) ::kill(-pid, signal);
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A program that serves the test for as long as the object lives: a window
// manager, a compositor. Its output goes nowhere; it and whatever it starts
// end with the object.
class Helper {
  public:
    Helper(std::vector<std::string> argv, const std::vector<std::string>& env)
        : pid_(spawn(std::move(argv), child_environment(env), Streams{}, true)) {}
    ~Helper() { stop(pid_); }
    // Ends it now with `signal` (SIGKILL: as if it crashed).
    void end(int signal) { stop(pid_, signal); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

  private:
    pid_t pid_;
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
