// Captures what a piece of code writes to a standard stream, at the file
// descriptor, so C stdio and C++ streams are both seen in the order written.
#pragma once

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

class CapturedStream {
  public:
    // fd is 1 (standard output) or 2 (standard error).
    explicit CapturedStream(int fd) : fd_(fd) {
        flush_all();
        saved_ = ::dup(fd_);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), fd_);
    }
    ~CapturedStream() {
        restore();
        if (file_) std::fclose(file_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Stops capturing and returns everything written since the start.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
            out.append(buf, n);
        return out;
    }

  private:
    static void flush_all() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore() {
        if (saved_ < 0) return;
        flush_all();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};
