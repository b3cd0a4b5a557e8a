#include "platform/capture/wayland_capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/capture/pixel_format.hpp"
#include "platform/capture/portal_screenshot.hpp"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace dovrenik::capture {
namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

// wl_shm formats that arrive as 32-bit little-endian values.
constexpr std::uint32_t kArgb8888 = 0;
constexpr std::uint32_t kXrgb8888 = 1;
constexpr std::uint32_t kAbgr8888 = 0x34324241;
constexpr std::uint32_t kXbgr8888 = 0x34324258;

bool format_for(std::uint32_t shm_format, PixelFormat& format) {
    format = PixelFormat{};
    if (shm_format == kArgb8888 || shm_format == kXrgb8888) return true;
    if (shm_format == kAbgr8888 || shm_format == kXbgr8888) {
        format.red_mask = 0x000000ff;
        format.blue_mask = 0x00ff0000;
        return true;
    }
    return false;
}

struct Output {
    std::uint32_t global_name = 0;
    wl_output* proxy = nullptr;
    std::int32_t x = 0, y = 0;
    std::int32_t mode_width = 0, mode_height = 0;
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t scale = 1;
    bool has_geometry = false;
    bool has_mode = false;
};

// One connection with the globals this capture needs. Every proxy is destroyed before
// the display is disconnected.
class Session {
  public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (manager_) zwlr_screencopy_manager_v1_destroy(manager_);
        for (auto& output : outputs_) {
            if (output->proxy) wl_output_destroy(output->proxy);
        }
        if (shm_) wl_shm_destroy(shm_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    Status open(const std::string& socket_name) {
        display_ = wl_display_connect(socket_name.empty() ? nullptr : socket_name.c_str());
        if (!display_) return make_error("Wayland コンポジターに接続できません");
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {&Session::on_global,
                                                      &Session::on_global_remove};
        wl_registry_add_listener(registry_, &listener, this);
        // The first round trip announces the globals, the second the outputs' state.
        if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
            return make_error("Wayland コンポジターとの通信に失敗しました");
        }
        return {};
    }

    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    bool has_screencopy() const { return manager_ != nullptr && shm_ != nullptr; }

    static std::vector<MonitorInfo> monitors_of(
        const std::vector<std::unique_ptr<Output>>& outputs) {
        std::vector<MonitorInfo> monitors;
        for (const auto& output : outputs) {
            MonitorInfo monitor;
            monitor.id = output->global_name;
            if (output->has_geometry) {
                monitor.x = output->x;
                monitor.y = output->y;
            }
            if (output->has_mode && output->mode_width > 0 && output->mode_height > 0) {
                // Desktop coordinates are logical: the mode divided by the scale, turned
                // for rotated outputs.
                const bool turned = output->transform % 2 == 1;
                const std::int32_t scale = std::max(output->scale, 1);
                monitor.width = static_cast<std::uint32_t>(
                    (turned ? output->mode_height : output->mode_width) / scale);
                monitor.height = static_cast<std::uint32_t>(
                    (turned ? output->mode_width : output->mode_height) / scale);
            }
            monitors.push_back(monitor);
        }
        return monitors;
    }

    Result<RgbaImage> copy_output(const Output& output) {
        Frame frame;
        frame.session = this;
        frame.proxy =
            zwlr_screencopy_manager_v1_capture_output(manager_, /*overlay_cursor=*/0, output.proxy);
        if (!frame.proxy) return make_error("画面コピーを開始できません");
        static const zwlr_screencopy_frame_v1_listener listener = {
            &Frame::on_buffer, &Frame::on_flags,        &Frame::on_ready,      &Frame::on_failed,
            &Frame::on_damage, &Frame::on_linux_dmabuf, &Frame::on_buffer_done};
        zwlr_screencopy_frame_v1_add_listener(frame.proxy, &listener, &frame);
        const bool announces_done = zwlr_screencopy_manager_v1_get_version(manager_) >=
                                    ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION;
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!frame.copy_sent && !frame.failed) {
            if (frame.buffer_known && (!announces_done || frame.buffer_done)) {
                TRY_STATUS(frame.send_copy());
                break;
            }
            TRY_STATUS(dispatch_until(deadline));
        }
        while (!frame.ready && !frame.failed) TRY_STATUS(dispatch_until(deadline));
        if (frame.failed) return make_error("コンポジターが画面のコピーに失敗しました");

        RgbaImage image;
        image.width = frame.width;
        image.height = frame.height;
        image.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        convert_to_rgba(frame.format, frame.memory, frame.stride, frame.width, frame.height,
                        image.pixels.data());
        if (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) {
            const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
            for (std::uint32_t top = 0, bottom = frame.height ? frame.height - 1 : 0; top < bottom;
                 ++top, --bottom) {
                const auto at = [&](std::size_t line) {
                    return image.pixels.begin() + static_cast<std::ptrdiff_t>(line * row);
                };
                std::swap_ranges(at(top), at(top + 1), at(bottom));
            }
        }
        return image;
    }

  private:
    struct Frame {
        Session* session = nullptr;
        zwlr_screencopy_frame_v1* proxy = nullptr;
        std::uint32_t shm_format = 0;
        PixelFormat format;
        std::uint32_t width = 0, height = 0, stride = 0, flags = 0;
        bool buffer_known = false, buffer_done = false, copy_sent = false;
        bool ready = false, failed = false;
        int fd = -1;
        std::uint8_t* memory = nullptr;
        std::size_t size = 0;
        wl_buffer* buffer = nullptr;

        ~Frame() {
            if (buffer) wl_buffer_destroy(buffer);
            if (proxy) zwlr_screencopy_frame_v1_destroy(proxy);
            if (memory) munmap(memory, size);
            if (fd >= 0) close(fd);
        }

        Status send_copy() {
            if (!format_for(shm_format, format)) {
                return make_error(fmt::format("対応していない画面形式です (0x{:08x})", shm_format));
            }
            size = static_cast<std::size_t>(stride) * height;
            fd = memfd_create("dovrenik-screen-copy", MFD_CLOEXEC);
            if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
                return make_error("画面コピー用のメモリを確保できません");
            }
            void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped == MAP_FAILED) return make_error("画面コピー用のメモリを確保できません");
            memory = static_cast<std::uint8_t*>(mapped);
            wl_shm_pool* pool =
                wl_shm_create_pool(session->shm_, fd, static_cast<std::int32_t>(size));
            buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width),
                                               static_cast<std::int32_t>(height),
                                               static_cast<std::int32_t>(stride), shm_format);
            wl_shm_pool_destroy(pool);
            zwlr_screencopy_frame_v1_copy(proxy, buffer);
            copy_sent = true;
            return {};
        }

        static void on_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                              std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
            auto* frame = static_cast<Frame*>(data);
            PixelFormat ignored;
            // Of several offers, keep one we can read.
            if (frame->buffer_known && !format_for(format, ignored)) return;
            frame->shm_format = format;
            frame->width = width;
            frame->height = height;
            frame->stride = stride;
            frame->buffer_known = true;
        }
        static void on_flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            static_cast<Frame*>(data)->flags = flags;
        }
        static void on_ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                             std::uint32_t) {
            static_cast<Frame*>(data)->ready = true;
        }
        static void on_failed(void* data, zwlr_screencopy_frame_v1*) {
            static_cast<Frame*>(data)->failed = true;
        }
        static void on_damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t) {}
        static void on_linux_dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                                    std::uint32_t) {}
        static void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
            static_cast<Frame*>(data)->buffer_done = true;
        }
    };

    Status dispatch_until(std::chrono::steady_clock::time_point deadline) {
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) return connection_lost();
        }
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return connection_lost();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{wl_display_get_fd(display_), POLLIN, 0};
        const int ready =
            left.count() > 0 ? poll(&descriptor, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            return make_error("コンポジターからの応答がありません");
        }
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            return connection_lost();
        }
        return {};
    }

    static Error connection_lost() {
        return make_error("Wayland コンポジターとの接続が切れました");
    }

    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version) {
        auto* session = static_cast<Session*>(data);
        if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->global_name = name;
            output->proxy = static_cast<wl_output*>(wl_registry_bind(
                registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
            static const wl_output_listener listener = {&on_geometry, &on_mode, &on_done,
                                                        &on_scale,    &on_name, &on_description};
            wl_output_add_listener(output->proxy, &listener, output.get());
            session->outputs_.push_back(std::move(output));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !session->shm_) {
            session->shm_ =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
                   !session->manager_) {
            // At most the version of the definition the glue was generated from.
            const auto implemented =
                static_cast<std::uint32_t>(zwlr_screencopy_manager_v1_interface.version);
            session->manager_ = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface,
                                 std::min(version, implemented)));
        }
    }
    static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

    static void on_geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                            std::int32_t, std::int32_t, const char*, const char*,
                            std::int32_t transform) {
        auto* output = static_cast<Output*>(data);
        output->x = x;
        output->y = y;
        output->transform = transform;
        output->has_geometry = true;
    }
    static void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                        std::int32_t height, std::int32_t) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        auto* output = static_cast<Output*>(data);
        output->mode_width = width;
        output->mode_height = height;
        output->has_mode = true;
    }
    static void on_done(void*, wl_output*) {}
    static void on_scale(void* data, wl_output*, std::int32_t factor) {
        static_cast<Output*>(data)->scale = factor;
    }
    static void on_name(void*, wl_output*, const char*) {}
    static void on_description(void*, wl_output*, const char*) {}

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
};

class WaylandCapture final : public CaptureLayer {
  public:
    explicit WaylandCapture(std::string socket_name) : socket_name_(std::move(socket_name)) {}

    Result<std::vector<MonitorInfo>> list_monitors() override {
        Session session;
        TRY_STATUS(session.open(socket_name_));
        return Session::monitors_of(session.outputs());
    }

    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        Session session;
        TRY_STATUS(session.open(socket_name_));
        const Output* output = nullptr;
        for (const auto& candidate : session.outputs()) {
            if (candidate->global_name == monitor.id) output = candidate.get();
        }
        if (!output) return make_error("モニターが見つかりません");
        if (session.has_screencopy()) {
            RgbaImage whole = TRY(session.copy_output(*output));
            return cut_monitor_area(whole, area);
        }
        // No screen copy: the portal's picture of the whole desktop, whose origin is the
        // top-left corner of all outputs together, cut to this output.
        RgbaImage desktop = TRY(take_portal_screenshot());
        const std::vector<MonitorInfo> monitors = Session::monitors_of(session.outputs());
        std::int64_t left = 0, top = 0;
        bool first = true;
        for (const MonitorInfo& other : monitors) {
            left = first ? other.x.value_or(0) : std::min<std::int64_t>(left, other.x.value_or(0));
            top = first ? other.y.value_or(0) : std::min<std::int64_t>(top, other.y.value_or(0));
            first = false;
        }
        MonitorArea output_area;
        output_area.x =
            static_cast<std::uint32_t>(std::max<std::int64_t>(monitor.x.value_or(0) - left, 0));
        output_area.y =
            static_cast<std::uint32_t>(std::max<std::int64_t>(monitor.y.value_or(0) - top, 0));
        output_area.width = monitor.width.value_or(desktop.width);
        output_area.height = monitor.height.value_or(desktop.height);
        return cut_monitor_area(cut_monitor_area(desktop, output_area), area);
    }

  private:
    const std::string socket_name_;
};

}  // namespace

std::unique_ptr<CaptureLayer> make_wayland_capture(std::string socket_name) {
    return std::make_unique<WaylandCapture>(std::move(socket_name));
}

}  // namespace dovrenik::capture
