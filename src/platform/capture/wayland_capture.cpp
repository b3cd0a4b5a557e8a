/*
 * Captures Wayland outputs through the wlr screencopy protocol, or through the desktop portal when
 * the compositor lacks that protocol or shared memory. Each operation opens its own connection
 * with a fresh deadline, so nothing but the socket name and the stop flag lasts between calls. For
 * a copy, the compositor first offers a buffer layout, a Frame allocates shared memory to match
 * and sends the copy request, and events then report success or failure. The pixels are converted
 * to RGBA, turned upright where needed and cut to the requested area.
 */
#include "platform/capture/wayland_capture.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>

#include "platform/capture/output_transform.hpp"
#include "platform/capture/pixel_format.hpp"
#include "platform/capture/portal_screenshot.hpp"
#include "platform/capture/wayland_connection.hpp"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace dovrenik::capture {
namespace {

// wl_shm formats that arrive as 32-bit little-endian values.
constexpr std::uint32_t kArgb8888 = 0;
constexpr std::uint32_t kXrgb8888 = 1;
constexpr std::uint32_t kAbgr8888 = 0x34324241;
constexpr std::uint32_t kXbgr8888 = 0x34324258;

// The default masks already describe the ARGB and XRGB layouts, and the ABGR pair only swaps red
// and blue. Alpha needs no mask, since the conversion writes 255. `format` is reset even when the
// answer is false.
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

// One screen copy of one output: the offered buffer, our shared memory for it, and the
// copy's outcome. Every proxy and mapping is let go of with it.
struct Frame {
    // Borrowed: the connection has to outlive the frame, whose destructor still destroys proxies
    // that belong to it.
    WaylandConnection* connection = nullptr;
    zwlr_screencopy_frame_v1* proxy = nullptr;
    std::uint32_t shm_format = 0;
    PixelFormat format;
    std::uint32_t width = 0, height = 0, stride = 0, flags = 0;
    // Progress of the negotiation: a layout has been offered, all offers have been made, our
    // request has gone out.
    bool buffer_known = false, buffer_done = false, copy_sent = false;
    // Outcome of the copy; the waiting loop ends as soon as either is set.
    bool ready = false, failed = false;
    // The values -1 and null mean "not created yet", which lets the destructor clean up after
    // send_copy has stopped at any step.
    int fd = -1;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0;
    wl_buffer* buffer = nullptr;

    Frame() = default;
    // The listener holds this object's address and the destructor releases its handles, so a copy
    // would release them twice.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() {
        if (buffer) wl_buffer_destroy(buffer);
        if (proxy) zwlr_screencopy_frame_v1_destroy(proxy);
        if (memory) munmap(memory, size);
        if (fd >= 0) close(fd);
    }

    // Needs an accepted offer in the fields above. On an error it leaves whatever it has created
    // to the destructor.
    Status send_copy() {
        if (!format_for(shm_format, format)) {
            return make_error(fmt::format("対応していない画面形式です (0x{:08x})", shm_format));
        }
        // The stride counts bytes and may include padding: 1080 rows of 7680 bytes need 8294400
        // bytes.
        size = static_cast<std::size_t>(stride) * height;
        fd = memfd_create("dovrenik-screen-copy", MFD_CLOEXEC);
        // A new memfd has size zero, so it has to be grown before it is mapped and shared.
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            return make_error("画面コピー用のメモリを確保できません");
        }
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return make_error("画面コピー用のメモリを確保できません");
        // Stored only after the check, because MAP_FAILED is not null and the destructor would try
        // to unmap it.
        memory = static_cast<std::uint8_t*>(mapped);
        wl_shm_pool* pool =
            wl_shm_create_pool(connection->shm(), fd, static_cast<std::int32_t>(size));
        buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width),
                                           static_cast<std::int32_t>(height),
                                           static_cast<std::int32_t>(stride), shm_format);
        // The buffer keeps the pool's memory alive on the compositor's side, so the pool object is
        // no longer needed.
        wl_shm_pool_destroy(pool);
        zwlr_screencopy_frame_v1_copy(proxy, buffer);
        copy_sent = true;
        return {};
    }

    static void on_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                          std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* frame = static_cast<Frame*>(data);
        // The first offer is kept even if it is unreadable, so that send_copy can name its format
        // in the error. A later offer replaces it only if readable: an unknown format followed by
        // XRGB ends as XRGB, and so does the reverse order.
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
    // libwayland aborts on an event whose listener slot is null, so events that are not used still
    // get an empty handler.
    static void on_damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                          std::uint32_t, std::uint32_t) {}
    static void on_linux_dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                                std::uint32_t) {}
    static void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Frame*>(data)->buffer_done = true;
    }
};

// `area` of the output's next frame upright as the user sees it (turned and flipped back
// as the output's transform says, every pixel of a scaled output), cut as
// cut_monitor_area cuts.
Result<RgbaImage> copy_output(WaylandConnection& connection, const WaylandOutput& output,
                              const MonitorArea& area) {
    zwlr_screencopy_manager_v1* manager = connection.screencopy();
    // The listener is given this object's address, so it stays in place on the stack until the
    // function returns and its proxy is destroyed.
    Frame frame;
    frame.connection = &connection;
    frame.proxy =
        zwlr_screencopy_manager_v1_capture_output(manager, /*overlay_cursor=*/0, output.proxy);
    if (!frame.proxy) return make_error("画面コピーを開始できません");
    static const zwlr_screencopy_frame_v1_listener listener = {
        &Frame::on_buffer, &Frame::on_flags,        &Frame::on_ready,      &Frame::on_failed,
        &Frame::on_damage, &Frame::on_linux_dmabuf, &Frame::on_buffer_done};
    zwlr_screencopy_frame_v1_add_listener(frame.proxy, &listener, &frame);
    // An older manager never sends buffer_done, and waiting for it would only use up the deadline.
    // There the first offer is taken as soon as it is seen.
    const bool announces_done = zwlr_screencopy_manager_v1_get_version(manager) >=
                                ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION;
    // Dispatches events until the layout is settled, then sends exactly one copy request. A
    // failure event also ends the loop and is reported after the next one.
    while (!frame.copy_sent && !frame.failed) {
        if (frame.buffer_known && (!announces_done || frame.buffer_done)) {
            TRY_STATUS(frame.send_copy());
            break;
        }
        TRY_STATUS(connection.dispatch_once());
    }
    while (!frame.ready && !frame.failed) TRY_STATUS(connection.dispatch_once());
    if (frame.failed) return make_error("コンポジターが画面のコピーに失敗しました");

    const bool y_inverted = (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    if (output.transform == WL_OUTPUT_TRANSFORM_NORMAL && !y_inverted) {
        // Upright as it is: only the rows and columns asked for are converted.
        RgbaImage part;
        // Comparing first keeps the unsigned subtraction from wrapping. For a frame 1920 wide, an
        // area at x 1800 with width 300 gives 120 columns, and one at x 2000 gives none.
        part.width = area.x >= frame.width ? 0 : std::min(frame.width - area.x, area.width);
        part.height = area.y >= frame.height ? 0 : std::min(frame.height - area.y, area.height);
        part.pixels.resize(static_cast<std::size_t>(part.width) * part.height * 4);
        if (part.width != 0 && part.height != 0) {
            // Four bytes per pixel hold for every layout that format_for accepts. The stride
            // passed on is still that of the full frame, so each step lands on the same column one
            // row down.
            const std::uint8_t* first = frame.memory +
                                        static_cast<std::size_t>(area.y) * frame.stride +
                                        static_cast<std::size_t>(area.x) * 4;
            convert_to_rgba(frame.format, first, frame.stride, part.width, part.height,
                            part.pixels.data());
        }
        return part;
    }
    // `area` is given in upright coordinates, which do not match the buffer's rows and columns
    // here, so the whole frame is converted and turned before it is cut.
    RgbaImage buffer;
    buffer.width = frame.width;
    buffer.height = frame.height;
    buffer.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    convert_to_rgba(frame.format, frame.memory, frame.stride, frame.width, frame.height,
                    buffer.pixels.data());
    return cut_monitor_area(upright_frame(std::move(buffer), y_inverted, output.transform), area);
}

// The portal's picture of the whole desktop, whose origin is the top-left corner of all
// outputs together, cut to one output.
Result<RgbaImage> portal_output(const std::vector<MonitorInfo>& monitors,
                                const MonitorInfo& monitor) {
    RgbaImage desktop = TRY(take_portal_screenshot());
    std::int64_t left = 0, top = 0;
    // The minimum starts from the first output and not from 0: with outputs at x 100 and 2020 the
    // desktop's left edge is 100, and the second one starts at column 1920 of the picture.
    bool first = true;
    for (const MonitorInfo& other : monitors) {
        left = first ? other.x.value_or(0) : std::min<std::int64_t>(left, other.x.value_or(0));
        top = first ? other.y.value_or(0) : std::min<std::int64_t>(top, other.y.value_or(0));
        first = false;
    }
    MonitorArea output_area;
    // Positions may be negative: with outputs at x -1920 and 0, the one at 0 starts at column
    // 1920. The lower bound of 0 keeps a negative difference from turning into a huge unsigned
    // offset.
    output_area.x =
        static_cast<std::uint32_t>(std::max<std::int64_t>(monitor.x.value_or(0) - left, 0));
    output_area.y =
        static_cast<std::uint32_t>(std::max<std::int64_t>(monitor.y.value_or(0) - top, 0));
    // An output of unknown size is given the desktop's full size as its limit.
    output_area.width = monitor.width.value_or(desktop.width);
    output_area.height = monitor.height.value_or(desktop.height);
    return cut_monitor_area(desktop, output_area);
}

class WaylandCapture final : public CaptureLayer {
  public:
    WaylandCapture(std::string socket_name, const std::atomic<bool>* stop)
        : socket_name_(std::move(socket_name)), stop_(stop) {}

    Result<std::vector<MonitorInfo>> list_monitors() override {
        // The deadline is set before the connection opens, so the time spent connecting counts
        // towards it.
        WaylandConnection connection(deadline(), stop_);
        TRY_STATUS(connection.open(socket_name_));
        return connection.monitors();
    }

    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        WaylandConnection connection(deadline(), stop_);
        TRY_STATUS(connection.open(socket_name_));
        // This connection is new, so the monitor is looked up again by its id; an output unplugged
        // since the listing ends in the error below.
        const WaylandOutput* output = connection.output_named(monitor.id);
        if (!output) return make_error("モニターが見つかりません");
        // The copy needs both: screencopy to request it and shm to provide the memory.
        if (connection.screencopy() && connection.shm()) {
            return copy_output(connection, *output, area);
        }
        // Cuts twice: first the desktop to this output, then the output to `area`, which is
        // relative to the output's own corner.
        return cut_monitor_area(TRY(portal_output(connection.monitors(), output->monitor())), area);
    }

    // The view keeps the address of `stop`, so the flag has to outlive it. The layer it was made
    // from is unaffected.
    std::unique_ptr<CaptureLayer> stopped_by(const std::atomic<bool>& stop) override {
        return std::make_unique<WaylandCapture>(socket_name_, &stop);
    }

  private:
    // Each call waits on the compositor for at most this long in all.
    static WaylandConnection::Clock::time_point deadline() {
        return WaylandConnection::Clock::now() + compositor_deadline;
    }

    const std::string socket_name_;
    // Null in a layer that did not come from stopped_by; handed to every connection it opens.
    const std::atomic<bool>* stop_;
};

}  // namespace

std::unique_ptr<CaptureLayer> make_wayland_capture(std::string socket_name) {
    return std::make_unique<WaylandCapture>(std::move(socket_name), nullptr);
}

}  // namespace dovrenik::capture
