// The waits on a Wayland compositor, each with a deadline, and GLFW's native
// entry points, looked up.
#include "platform_wayland.h"

#include <GLFW/glfw3.h>

#include <dlfcn.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace wayland {

const GlfwNative& glfw_native() {
    static const GlfwNative native = [] {
        GlfwNative n;
        n.display =
            reinterpret_cast<decltype(n.display)>(dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay"));
        n.monitor =
            reinterpret_cast<decltype(n.monitor)>(dlsym(RTLD_DEFAULT, "glfwGetWaylandMonitor"));
        n.window =
            reinterpret_cast<decltype(n.window)>(dlsym(RTLD_DEFAULT, "glfwGetWaylandWindow"));
        return n;
    }();
    return native;
}

namespace {

// How a connection broke: by the error libwayland keeps for it, or where it
// keeps none (a failed write, a read that found the end), by `error`.
Answer broken(wl_display* display, int error) {
    if (const int kept = wl_display_get_error(display)) error = kept;
    // libwayland keeps EPROTO for a protocol error and EFAULT for a message
    // it cannot read.
    return error == EPIPE || error == ECONNRESET ? Answer::Closed : Answer::Garbled;
}

void on_sync_done(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener sync_listener = {on_sync_done};

} // namespace

Answer round_trip_within(wl_display* display, wl_event_queue* queue, double seconds) {
    if (wl_display_get_error(display)) return broken(display, 0);
    bool done = false;
    wl_callback* callback;
    if (queue) {
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        callback = wl_display_sync(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
    } else {
        callback = wl_display_sync(display);
    }
    wl_callback_add_listener(callback, &sync_listener, &done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto dispatch = [&] {
        return queue ? wl_display_dispatch_queue_pending(display, queue)
                     : wl_display_dispatch_pending(display);
    };
    Answer answer = Answer::Given;
    while (!done && answer == Answer::Given) {
        if ((queue ? wl_display_prepare_read_queue(display, queue)
                   : wl_display_prepare_read(display)) != 0) {
            if (dispatch() < 0) answer = broken(display, errno);
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            answer = broken(display, errno);
            wl_display_cancel_read(display);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display);
            continue;
        }
        if (ready <= 0) {
            wl_display_cancel_read(display);
            answer = Answer::None;
            break;
        }
        if (wl_display_read_events(display) < 0 || dispatch() < 0)
            answer = broken(display, errno);
        else if (fd.revents & (POLLHUP | POLLERR) && !done)
            answer = broken(display, EPIPE); // all it sent is read, and it has gone
    }
    wl_callback_destroy(callback);
    return done ? Answer::Given : answer;
}

} // namespace wayland
