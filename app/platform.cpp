#include "platform.h"

#include "display_fit.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32

void make_each_line_reach_the_console(std::FILE* stream) {
    // Unbuffered, each printf still reaches the console in one write.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    // The program's texts are UTF-8 (a path in a report can be any letters).
    SetConsoleOutputCP(CP_UTF8);
}

bool standard_descriptor_open(int fd) {
    // -2: the descriptor belongs to no stream (no console at all); a handle
    // that names no file is as closed.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2 || handle == 0) return false;
    SetLastError(NO_ERROR);
    return GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_UNKNOWN ||
           GetLastError() == NO_ERROR;
}

const char* null_device() {
    return "NUL";
}

bool directory_entry_exists(const char* name) {
    struct _stat st;
    return _stat(name, &st) == 0 || errno != ENOENT;
}

// The ANSI code page has no room for most letters: paths are asked for and
// handed on in UTF-16, and kept as UTF-8 between.
static std::wstring wide_path(const std::string& path) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

std::string executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) { // a path can be longer than MAX_PATH
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return "";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return "";
        path.resize(path.size() * 2);
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), &text[0],
                            length, nullptr, nullptr);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

bool file_exists(const std::string& path) {
    struct _stat st;
    return _wstat(wide_path(path).c_str(), &st) == 0;
}

static void wait_for_a_key_when_console_is_own() {
    DWORD processes[2];
    DWORD mode = 0;
    // Only a console that closes with the program: no shell shares it, and
    // its keyboard is the program's standard input.
    if (GetConsoleProcessList(processes, 2) != 1 ||
        !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return;
    std::fputs("\nOrvanta has ended. Press a key to close this window.\n", stdout);
    std::fflush(stdout);
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    _getch();
}

void keep_own_console_open_at_exit() {
    std::atexit(wait_for_a_key_when_console_is_own);
}

#else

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

#endif

#ifndef ORVANTA_APP_ID
#error "ORVANTA_APP_ID names the desktop entry"
#endif

bool wants_x11(const char* display, const char* wayland_display) {
    return display && *display && !(wayland_display && *wayland_display);
}

bool glew_status_acceptable(GLenum status, bool entry_points_loaded) {
    if (status == GLEW_OK) return true;
    return status == GLEW_ERROR_NO_GLX_DISPLAY && entry_points_loaded;
}

bool gl_entry_points_loaded() {
    const void* const used[] = {
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glIsShader),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glIsProgram),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform3f),
        reinterpret_cast<const void*>(glUniform3fv),
    };
    for (const void* entry : used)
        if (!entry) return false;
    return true;
}

void choose_platform() {
    // A Windows GLFW has neither, whatever DISPLAY says (Wine passes it on).
#if defined(GLFW_PLATFORM) && !defined(_WIN32) // GLFW 3.4: one library for X11 and Wayland
    if (wants_x11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
}

bool glfw_will_try_wayland() {
#if defined(_WIN32)
    return false;
#elif defined(GLFW_PLATFORM) // GLFW 3.4
    return glfwPlatformSupported(GLFW_PLATFORM_WAYLAND) &&
           !wants_x11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
#else
    return dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay") != nullptr;
#endif
}

bool send_glfw_to_x11() {
#if defined(GLFW_PLATFORM) && !defined(_WIN32)
    if (!glfwPlatformSupported(GLFW_PLATFORM_X11)) return false;
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    return true;
#else
    return false;
#endif
}

static bool glfw_initialised = false;

bool init_glfw() {
    glfw_initialised = glfwInit() == GLFW_TRUE;
    glfw_start_done();
#ifdef _WIN32
    // GLFW loads XInput for joysticks and frees it in glfwTerminate. Wine's
    // XInput runs a thread of its own that can wake after that, in the freed
    // code, and crash the process as it ends (3 runs in 80 on two busy cores).
    // Held until the process ends, the DLL outlives its thread.
    for (const char* xinput :
         {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "xinput1_2.dll", "xinput1_1.dll"}) {
        HMODULE held = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, xinput, &held);
    }
#endif
    return glfw_initialised;
}

bool glfw_started() {
    return glfw_initialised;
}

std::string compositor_fault_line(CompositorFault fault, const std::string& socket,
                                  const std::string& x_display, double seconds) {
    std::string what;
    switch (fault) {
    case CompositorFault::None: return "";
    case CompositorFault::Closed: what = "closed the connection"; break;
    case CompositorFault::Garbled: what = "broke the Wayland protocol"; break;
    case CompositorFault::Silent: {
        char text[64];
        std::snprintf(text, sizeof text, "did not answer within %g s", seconds);
        what = text;
        break;
    }
    case CompositorFault::Lacking:
        what = "offers no windows (xdg-shell, wl_compositor or wl_shm is missing)";
        break;
    }
    const std::string said = "The Wayland compositor at " + socket + " " + what;
    if (!x_display.empty())
        return said + "; Orvanta opens its window on X display " + x_display + ".";
    return said + ": Orvanta cannot open its window.";
}

void name_window_for_desktop() {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, ORVANTA_APP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "orvanta");
#if defined(GLFW_WAYLAND_APP_ID) // GLFW 3.4
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, ORVANTA_APP_ID);
#endif
}

bool on_wayland() {
#if defined(_WIN32)
    return false;
#elif defined(GLFW_PLATFORM) // GLFW 3.4
    return glfwGetPlatform() == GLFW_PLATFORM_WAYLAND;
#else
    // GLFW 3.3 is built for one window system; only its Wayland build has this.
    return dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay") != nullptr;
#endif
}

int display_scale_120(GLFWwindow* window) {
    if (!on_wayland()) return ScaleDenominator;
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    const long n = std::lround(x * ScaleDenominator);
    return n > 0 ? static_cast<int>(n) : ScaleDenominator;
}

#ifdef _WIN32
bool window_system_answers() {
    return true;
}
void glfw_start_done() {}
bool window_system_settled() {
    return true;
}
bool window_system_broken() {
    return false;
}
bool window_system_connection_lost() {
    return false;
}
void watch_window_system(GLFWwindow*) {}
void stop_watching_window_system() {}
bool window_output(GLFWwindow*, int, OutputSizes*) {
    return false;
}
bool cursor_x_at_press(GLFWwindow*, double*) {
    return false;
}
#endif // elsewhere in platform_wayland.cpp

bool pointer_may_have_been_released_elsewhere() {
    return on_wayland();
}
