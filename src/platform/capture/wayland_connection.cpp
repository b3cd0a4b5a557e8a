/*
 * Finds the compositor's socket, connects to it without blocking and gathers the outputs, shared
 * memory and screen-copy manager from the registry. In open, the first round trip runs on_global,
 * which binds the globals, and the second runs the output listeners, which fill the records that
 * monitor() turns into desktop positions and sizes. Both trips wait in dispatch_once, where the
 * deadline and the stop flag are looked at. Libwayland keeps raw pointers to the listeners and
 * their data, so the listener tables are static and the records stay on the heap until their
 * proxies are destroyed.
 */
#include "platform/capture/wayland_connection.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/capture/output_transform.hpp"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace dovrenik::capture {
namespace {

// The longest single wait between two looks at the stop flag.
constexpr auto stop_slice = std::chrono::milliseconds(50);

Error connection_lost() { return make_error("Wayland コンポジターとの接続が切れました"); }
Error no_answer() { return make_error("コンポジターからの応答がありません"); }
Error cannot_connect() { return make_error("Wayland コンポジターに接続できません"); }
Error stopped() { return make_error("画面キャプチャは停止の指示で中断されました"); }

// The socket's path as wl_display_connect finds it: an absolute name as it stands, any
// other in $XDG_RUNTIME_DIR.
std::string socket_path(const std::string& socket_name) {
    std::string name = socket_name;
    if (name.empty()) {
        const char* variable = std::getenv("WAYLAND_DISPLAY");
        name = variable != nullptr && *variable != '\0' ? variable : "wayland-0";
    }
    if (name.front() == '/') return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    return std::string(runtime) + "/" + name;
}

// A connected socket, or -1. The connect itself does not wait: a compositor that has
// stopped accepting (its queue of new connections full) is an answer that never comes.
int connect_socket(const std::string& path, bool& queue_full) {
    queue_full = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero: with the 108 bytes Linux gives sun_path, 107
    // characters still fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // A non-blocking connect on a Unix socket fails with EAGAIN when the listener's backlog is
        // full. errno is read before close, which may change it.
        queue_full = errno == EAGAIN;
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool compositor_listens(const std::string& socket_name) {
    bool queue_full = false;
    const int fd = connect_socket(socket_path(socket_name), queue_full);
    if (fd >= 0) close(fd);
    return fd >= 0 || queue_full;
}

namespace {

// The position is kept apart from the layout's, which monitor() prefers; has_geometry tells a real
// 0, 0 from an event that never came.
void on_geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                 std::int32_t, const char*, const char*, std::int32_t transform) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->geometry_x = x;
    output->geometry_y = y;
    output->transform = transform;
    output->has_geometry = true;
}
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
    // An output may announce several modes; only the one in use describes its picture. The size is
    // in hardware pixels, before the transform.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* output = static_cast<WaylandOutput*>(data);
    output->mode_width = width;
    output->mode_height = height;
    output->has_mode = true;
}
// Nothing has to wait for this event, because the round trip in open marks the end of the first
// state. The empty functions stay in the table because libwayland aborts on a null listener entry.
void on_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, std::int32_t factor) {
    static_cast<WaylandOutput*>(data)->scale = factor;
}
void on_name(void*, wl_output*, const char*) {}
void on_description(void*, wl_output*, const char*) {}

void on_layout_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->layout_x = x;
    output->layout_y = y;
}
void on_layout_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->layout_width = width;
    output->layout_height = height;
}
void on_layout_done(void*, zxdg_output_v1*) {}
void on_layout_name(void*, zxdg_output_v1*, const char*) {}
void on_layout_description(void*, zxdg_output_v1*, const char*) {}

void on_sync_done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

}  // namespace

MonitorInfo WaylandOutput::monitor() const {
    MonitorInfo monitor;
    monitor.id = global_name;
    // wlroots sends every output's geometry at 0, 0: the layout's place is the one the
    // pointer uses, and wl_output's only stands in when there is no layout.
    if (layout_x && layout_y) {
        monitor.x = *layout_x;
        monitor.y = *layout_y;
    } else if (has_geometry) {
        monitor.x = geometry_x;
        monitor.y = geometry_y;
    }
    if (has_mode && mode_width > 0 && mode_height > 0) {
        // For a 3840x2160 mode with its sides swapped and scale 2, the upright picture is
        // 2160x3840 pixels and the desktop size 1080x1920.
        const bool turned = transform_swaps_sides(transform);
        const auto pixel_width = static_cast<std::uint32_t>(turned ? mode_height : mode_width);
        const auto pixel_height = static_cast<std::uint32_t>(turned ? mode_width : mode_height);
        monitor.pixel_width = pixel_width;
        monitor.pixel_height = pixel_height;
        const auto divisor = static_cast<std::uint32_t>(std::max(scale, 1));
        monitor.width = pixel_width / divisor;
        monitor.height = pixel_height / divisor;
    }
    // The layout's size also holds for a fractional scale, which wl_output rounds up.
    if (layout_width.value_or(0) > 0 && layout_height.value_or(0) > 0) {
        // For a 2560x1440 mode at 1.5, wl_output sends scale 2 and the division above gives
        // 1280x720, while the layout reports about 1707x960. The pixel size is left alone.
        monitor.width = static_cast<std::uint32_t>(*layout_width);
        monitor.height = static_cast<std::uint32_t>(*layout_height);
    }
    return monitor;
}

WaylandConnection::WaylandConnection(Clock::time_point deadline, const std::atomic<bool>* stop)
    : deadline_(deadline), stop_(stop) {}

WaylandConnection::~WaylandConnection() {
    // Objects go before what they came from, and the display last, since disconnecting frees the
    // connection the other calls still use. The null checks let a half-finished open be undone
    // here.
    for (auto& output : outputs_) {
        if (output->layout) zxdg_output_v1_destroy(output->layout);
        if (output->proxy) wl_output_destroy(output->proxy);
    }
    if (layout_manager_) zxdg_output_manager_v1_destroy(layout_manager_);
    if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

Status WaylandConnection::open(const std::string& socket_name) {
    bool queue_full = false;
    const int fd = connect_socket(socket_path(socket_name), queue_full);
    if (fd < 0) return queue_full ? no_answer() : cannot_connect();
    display_ = wl_display_connect_to_fd(fd);
    if (!display_) {
        close(fd);
        return cannot_connect();
    }
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {&WaylandConnection::on_global,
                                                  &WaylandConnection::on_global_remove};
    wl_registry_add_listener(registry_, &listener, this);
    // The first round trip announces the globals (and binds them), the second brings
    // every output's state and its place in the layout.
    TRY_STATUS(round_trip());
    // Layouts are requested only after the first trip, because the manager may be announced after
    // some outputs. Without a manager the second trip still brings wl_output's own events.
    if (layout_manager_) {
        static const zxdg_output_v1_listener layout_listener = {
            &on_layout_position, &on_layout_size, &on_layout_done, &on_layout_name,
            &on_layout_description};
        for (auto& output : outputs_) {
            output->layout = zxdg_output_manager_v1_get_xdg_output(layout_manager_, output->proxy);
            if (output->layout) {
                zxdg_output_v1_add_listener(output->layout, &layout_listener, output.get());
            }
        }
    }
    return round_trip();
}

std::vector<MonitorInfo> WaylandConnection::monitors() const {
    std::vector<MonitorInfo> monitors;
    monitors.reserve(outputs_.size());
    for (const auto& output : outputs_) monitors.push_back(output->monitor());
    return monitors;
}

const WaylandOutput* WaylandConnection::output_named(std::uint64_t global_name) const {
    for (const auto& output : outputs_) {
        if (output->global_name == global_name) return output.get();
    }
    return nullptr;
}

Status WaylandConnection::dispatch_once() {
    // Events already read and queued are handled without waiting for more.
    if (wl_display_prepare_read(display_) != 0) {
        // A non-zero result means the queue still held events and no read was announced, so
        // nothing has to be cancelled on this path.
        return wl_display_dispatch_pending(display_) < 0 ? connection_lost() : Status{};
    }
    // A successful wl_display_prepare_read must be matched by one read or one cancel; leaving
    // without either would stall other readers of the display.
    const auto give_up = [this](Error error) {
        wl_display_cancel_read(display_);
        return error;
    };
    for (;;) {
        // EAGAIN means the socket's send buffer is full; the remaining requests are tried again on
        // the next turn, about one slice later at most.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) return give_up(connection_lost());
        if (stop_ != nullptr && stop_->load()) return give_up(stopped());
        const auto left = deadline_ - Clock::now();
        if (left <= Clock::duration::zero()) return give_up(no_answer());
        // Rounding up keeps the wait from becoming 0: with 0.3 ms left poll gets 1 ms, where
        // rounding down would spin until the deadline. With 2 s left it gets 50 ms.
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<Clock::duration>(left, stop_slice));
        pollfd descriptor{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = poll(&descriptor, 1, static_cast<int>(slice.count()));
        if (ready < 0 && errno != EINTR) return give_up(connection_lost());
        if (ready > 0) {
            // A hang-up or error without readable data means the connection is gone; with POLLIN
            // set, what was sent before it is still read.
            if (!(descriptor.revents & POLLIN)) return give_up(connection_lost());
            break;
        }
    }
    // wl_display_read_events ends the announced read even when it fails, so give_up is not used
    // here. It only queues the events; the dispatch runs the listeners.
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        return connection_lost();
    }
    return {};
}

Status WaylandConnection::round_trip() {
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    if (!callback) return connection_lost();
    static const wl_callback_listener listener = {&on_sync_done};
    wl_callback_add_listener(callback, &listener, &done);
    Status waited;
    while (!done && waited.ok()) waited = dispatch_once();
    // The listener writes to done on this function's stack, so the callback is destroyed on
    // success and failure alike: an answer arriving after a timeout must not reach a frame that is
    // gone.
    wl_callback_destroy(callback);
    return waited;
}

void WaylandConnection::on_global(void* data, wl_registry* registry, std::uint32_t name,
                                  const char* interface, std::uint32_t version) {
    auto* connection = static_cast<WaylandConnection*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<WaylandOutput>();
        output->global_name = name;
        // Version 2 is enough for the scale event; name and description came with version 4, so
        // their handlers are not called.
        output->proxy = static_cast<wl_output*>(wl_registry_bind(
            registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
        if (!output->proxy) return;
        static const wl_output_listener listener = {&on_geometry, &on_mode, &on_done,
                                                    &on_scale,    &on_name, &on_description};
        // output.get() stays valid when outputs_ grows, because the vector moves the unique_ptr
        // and not the record.
        wl_output_add_listener(output->proxy, &listener, output.get());
        connection->outputs_.push_back(std::move(output));
        return;
    }
    // Each of the others at most at the version of the definition its glue was made from.
    const auto bind = [&](const wl_interface& wanted) {
        // Asking for more than the compositor offers is a protocol error, and more than the glue
        // knows could bring events it has no entry for.
        const auto implemented = static_cast<std::uint32_t>(wanted.version);
        return wl_registry_bind(registry, name, &wanted, std::min(version, implemented));
    };
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !connection->shm_) {
        connection->shm_ =
            static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               !connection->screencopy_) {
        connection->screencopy_ =
            static_cast<zwlr_screencopy_manager_v1*>(bind(zwlr_screencopy_manager_v1_interface));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               !connection->layout_manager_) {
        connection->layout_manager_ =
            static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface));
    }
}

}  // namespace dovrenik::capture
