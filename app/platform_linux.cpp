// Linux: the operating system's side, and which window system GLFW takes
// (X11 or Wayland; GLFW 3.3 is built for one, 3.4 does both). What the
// program asks a Wayland compositor itself is in platform_wayland.cpp.
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void make_each_line_reach_the_console(std::FILE* stream) {
    std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
}

bool standard_descriptor_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

const char* null_device() {
    return "/dev/null";
}

bool directory_entry_exists(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0 || errno != ENOENT;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string executable_path() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
}

void keep_own_console_open_at_exit() {
    // A terminal that the desktop's menu opens is kept by the menu entry.
}

void choose_platform() {
#if defined(GLFW_PLATFORM) // GLFW 3.4: one library for X11 and Wayland
    if (wants_x11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
}

bool glfw_will_try_wayland() {
#if defined(GLFW_PLATFORM) // GLFW 3.4
    return glfwPlatformSupported(GLFW_PLATFORM_WAYLAND) &&
           !wants_x11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
#else
    return dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay") != nullptr;
#endif
}

bool send_glfw_to_x11() {
#if defined(GLFW_PLATFORM)
    if (!glfwPlatformSupported(GLFW_PLATFORM_X11)) return false;
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    return true;
#else
    return false;
#endif
}

bool on_wayland() {
#if defined(GLFW_PLATFORM) // GLFW 3.4
    return glfwGetPlatform() == GLFW_PLATFORM_WAYLAND;
#else
    // GLFW 3.3 is built for one window system; only its Wayland build has this.
    return dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay") != nullptr;
#endif
}
