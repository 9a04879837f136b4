// Windows: the operating system's side. GLFW has one window system here,
// which never rescales a window and needs no watching beside GLFW.
#include "platform.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <conio.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

void choose_platform() {
    // A Windows GLFW has neither X11 nor Wayland, whatever DISPLAY says (Wine
    // passes it on).
}

bool glfw_will_try_wayland() {
    return false;
}

bool send_glfw_to_x11() {
    return false;
}

bool on_wayland() {
    return false;
}

bool window_system_answers() {
    return true;
}

void glfw_start_done() {
    // GLFW loads XInput for joysticks and frees it in glfwTerminate. Wine's
    // XInput runs a thread of its own that can wake after that, in the freed
    // code, and crash the process as it ends (3 runs in 80 on two busy cores).
    // Held until the process ends, the DLL outlives its thread.
    for (const char* xinput :
         {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "xinput1_2.dll", "xinput1_1.dll"}) {
        HMODULE held = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, xinput, &held);
    }
}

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

bool take_window_system_events() {
    return false;
}

ScreenFacts screen_facts() {
    return ScreenFacts{};
}

int compositor_process() {
    return 0;
}

bool window_colours_changed() {
    return false;
}

std::vector<OutputProfileTold> output_profiles_applied() {
    return {};
}

bool cursor_x_at_press(GLFWwindow*, double*) {
    return false;
}
