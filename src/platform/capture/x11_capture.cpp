/*
 * Captures monitors of an X server by reading rectangles of the root window through XCB. A capture
 * takes the mutex, makes sure of a working connection, lets locate clip the wanted area to the
 * screen, and has read_root fetch the rows and hand them to a callback that converts or forwards
 * them. read_root prefers a shared memory segment kept between captures and otherwise takes the
 * pixels from the reply. Connection, screen, pixel format and segment belong together:
 * ensure_connected renews them when the old connection has failed, and the later steps rely on it
 * having run.
 */
#include "platform/capture/x11_capture.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/capture/pixel_format.hpp"

namespace dovrenik::capture {
namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// XCB allocates replies and errors with malloc and leaves them to the caller, so free and not
// delete releases them.
struct ReplyDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, ReplyDeleter>;

// A System V segment attached to this process and to the X server. It is marked for
// removal as soon as the server holds it, so it disappears with the last user even if
// this process dies.
class SharedSegment {
  public:
    SharedSegment() = default;
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;
    ~SharedSegment() { release(); }

    // Gives null when the segment cannot be made, mapped or attached by the server; the caller
    // then goes without shared memory. The connection is only borrowed and must outlive the
    // segment.
    static std::unique_ptr<SharedSegment> attach(xcb_connection_t* connection, std::size_t size) {
        auto segment = std::make_unique<SharedSegment>();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* memory = shmat(id, nullptr, 0);
        // shmat's failure value is (void*)-1.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        segment->memory_ = static_cast<std::uint8_t*>(memory);
        segment->size_ = size;
        segment->connection_ = connection;
        segment->server_id_ = xcb_generate_id(connection);
        // xcb_request_check waits until the server has answered, so the removal below comes after
        // its attach and a refusal is known before the segment is used.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection, xcb_shm_attach_checked(connection, segment->server_id_, id, 0)));
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            // With the id back at 0, release skips the detach of a segment the server never took,
            // and still unmaps the memory.
            segment->server_id_ = 0;
            return nullptr;
        }
        return segment;
    }

    std::uint8_t* memory() const { return memory_; }
    std::size_t size() const { return size_; }
    xcb_shm_seg_t server_id() const { return server_id_; }

  private:
    void release() {
        // Nothing can be sent on a broken connection, and the server drops its attachments when a
        // client goes. The flush matters because the request would otherwise sit in XCB's buffer.
        if (server_id_ != 0 && connection_ != nullptr && !xcb_connection_has_error(connection_)) {
            xcb_shm_detach(connection_, server_id_);
            xcb_flush(connection_);
        }
        if (memory_ != nullptr) shmdt(memory_);
        memory_ = nullptr;
    }

    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
    xcb_connection_t* connection_ = nullptr;
    xcb_shm_seg_t server_id_ = 0;
};

struct Rectangle {
    std::int32_t x, y;
    std::uint32_t width, height;
};

// Each capture method holds the mutex from start to end, so connection_, segment_ and converted_
// have one user at a time. The private methods take no lock and expect it to be held.
class X11Capture final : public CaptureLayer {
  public:
    X11Capture(std::string display_name, SharedMemory shared_memory)
        : display_name_(std::move(display_name)), shared_memory_(shared_memory) {}

    ~X11Capture() override {
        segment_.reset();  // detaches while the connection still lives
    }

    Result<std::vector<MonitorInfo>> list_monitors() override {
        std::lock_guard lock(mutex_);
        TRY_STATUS(ensure_connected());
        std::vector<MonitorInfo> monitors = randr_monitors();
        if (monitors.empty()) {
            // No RandR (or no active monitor): the whole screen is the one monitor.
            monitors.push_back(
                MonitorInfo{0, 0, screen_->width_in_pixels, screen_->height_in_pixels, 0});
        }
        return monitors;
    }

    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        std::lock_guard lock(mutex_);
        TRY_STATUS(ensure_connected());
        const Rectangle wanted = TRY(locate(monitor, area));
        RgbaImage out;
        out.width = wanted.width;
        out.height = wanted.height;
        // An empty rectangle must not reach read_root: a segment of 0 bytes cannot be made, and
        // that failure would turn shared memory off for the connection.
        if (out.width == 0 || out.height == 0) return out;
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        TRY_STATUS(read_root(wanted, [&](const std::uint8_t* data, std::size_t stride) {
            convert_to_rgba(format_, data, stride, wanted.width, wanted.height, out.pixels.data());
        }));
        return out;
    }

    Status capture_monitor_grey(const MonitorInfo& monitor, const MonitorArea& area,
                                GreyImage& out) override {
        std::lock_guard lock(mutex_);
        TRY_STATUS(ensure_connected());
        const Rectangle wanted = TRY(locate(monitor, area));
        out.width = wanted.width;
        out.height = wanted.height;
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
        if (out.width == 0 || out.height == 0) return {};
        return read_root(wanted, [&](const std::uint8_t* data, std::size_t stride) {
            convert_to_grey(format_, data, stride, wanted.width, wanted.height, out.pixels.data());
        });
    }

    // X8R8G8B8 rows go out straight from the shared segment (or the reply); other formats
    // are converted into a buffer kept for the next capture.
    Status read_monitor_rows(const MonitorInfo& monitor, const MonitorArea& area,
                             const std::function<void(const PixelRows&)>& use) override {
        std::lock_guard lock(mutex_);
        TRY_STATUS(ensure_connected());
        const Rectangle wanted = TRY(locate(monitor, area));
        if (wanted.width == 0 || wanted.height == 0) {
            use(PixelRows{nullptr, 0, wanted.width, wanted.height, PixelOrder::Rgba});
            return {};
        }
        return read_root(wanted, [&](const std::uint8_t* data, std::size_t stride) {
            if (is_bgrx(format_)) {
                // These rows are only good during the call: the next capture may overwrite the
                // segment, and a reply is freed on return. The callback also runs under the mutex,
                // so it must not call back into this object.
                use(PixelRows{data, stride, wanted.width, wanted.height, PixelOrder::Bgrx});
                return;
            }
            converted_.resize(std::size_t{wanted.width} * wanted.height * 4);
            convert_to_rgba(format_, data, stride, wanted.width, wanted.height, converted_.data());
            use(PixelRows::packed_rgba(converted_, wanted.width, wanted.height));
        });
    }

  private:
    // The part of the root window that the monitor's area covers (0 wide or high when the
    // area starts at or beyond the monitor's image).
    Result<Rectangle> locate(const MonitorInfo& monitor, const MonitorArea& area) const {
        if (!monitor.x || !monitor.y || !monitor.width || !monitor.height) {
            return make_error("モニターの位置と大きさが分かりません");
        }
        // The monitor's image is the part of it that lies on the root window.
        const std::int64_t left = std::max<std::int64_t>(*monitor.x, 0);
        const std::int64_t top = std::max<std::int64_t>(*monitor.y, 0);
        // The sum is taken in 64 bits so that a far position plus a width cannot overflow. For a
        // monitor at x -100, 1920 wide, on a 3000 wide screen, left is 0, right is 1820 and the
        // image is 1820 wide.
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{*monitor.x} + *monitor.width,
                                                          screen_->width_in_pixels);
        const std::int64_t bottom = std::min<std::int64_t>(
            std::int64_t{*monitor.y} + *monitor.height, screen_->height_in_pixels);
        const std::uint32_t image_width =
            static_cast<std::uint32_t>(std::max<std::int64_t>(right - left, 0));
        const std::uint32_t image_height =
            static_cast<std::uint32_t>(std::max<std::int64_t>(bottom - top, 0));

        // The area is measured from the clipped image's corner. With 1820 columns, an area at 1800
        // that asks for 100 gets 20; testing x first keeps the unsigned subtraction from wrapping.
        const std::uint32_t width =
            area.x >= image_width ? 0 : std::min(image_width - area.x, area.width);
        const std::uint32_t height =
            area.y >= image_height ? 0 : std::min(image_height - area.y, area.height);
        return Rectangle{static_cast<std::int32_t>(left + area.x),
                         static_cast<std::int32_t>(top + area.y), width, height};
    }

    Status ensure_connected() {
        if (connection_ && !xcb_connection_has_error(connection_.get())) return {};
        // The segment holds a bare pointer to the connection and has to go first. Whether shared
        // memory works is asked anew for each connection.
        segment_.reset();
        shared_memory_offered_.reset();
        connection_.reset();
        int screen_number = 0;
        Connection connection(
            xcb_connect(display_name_.empty() ? nullptr : display_name_.c_str(), &screen_number));
        if (!connection || xcb_connection_has_error(connection.get())) {
            const char* shown =
                display_name_.empty() ? std::getenv("DISPLAY") : display_name_.c_str();
            return make_error(fmt::format("X サーバーに接続できません ({})", shown ? shown : ""));
        }
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // The display name may choose a screen; a number past the last one uses up the list and
        // ends in the error below.
        for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) return make_error("X サーバーの画面が見つかりません");
        // Points into the setup data that the connection owns; moving the unique_ptr below does
        // not move that data.
        screen_ = screens.data;
        TRY_STATUS(read_pixel_format(setup));
        // Kept only after every step has worked, so a failure leaves connection_ null and the next
        // call tries again.
        connection_ = std::move(connection);
        return {};
    }

    Status read_pixel_format(const xcb_setup_t* setup) {
        const std::uint8_t depth = screen_->root_depth;
        std::optional<unsigned> bits_per_pixel;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
             xcb_format_next(&formats)) {
            // The bits stored per pixel can exceed the depth: a screen of depth 24 commonly uses
            // 32.
            if (formats.data->depth == depth) {
                bits_per_pixel = formats.data->bits_per_pixel;
                scanline_pad_ = formats.data->scanline_pad;
            }
        }
        const xcb_visualtype_t* visual = nullptr;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem > 0 && !visual;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                // The colour masks belong to the root window's visual. The break leaves only the
                // inner loop; the outer one ends through its test of visual.
                if (visuals.data->visual_id == screen_->root_visual) {
                    visual = visuals.data;
                    break;
                }
            }
        }
        if (!bits_per_pixel || !visual) return make_error("X サーバーの画素形式が分かりません");
        format_.bits_per_pixel = *bits_per_pixel;
        format_.red_mask = visual->red_mask;
        format_.green_mask = visual->green_mask;
        format_.blue_mask = visual->blue_mask;
        format_.big_endian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        if (!is_supported(format_)) {
            return make_error(fmt::format("この画面形式には対応していません (深さ {}, {} ビット)",
                                          depth, *bits_per_pixel));
        }
        return {};
    }

    std::vector<MonitorInfo> randr_monitors() {
        std::vector<MonitorInfo> monitors;
        // This reply is cached by XCB and owned by the connection, so it must not be put into a
        // Reply.
        const xcb_query_extension_reply_t* randr =
            xcb_get_extension_data(connection_.get(), &xcb_randr_id);
        if (!randr || !randr->present) return monitors;
        Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
            connection_.get(), xcb_randr_query_version(connection_.get(), 1, 5), nullptr));
        // The monitor list came with RandR 1.5; an older server gives an empty result, and
        // list_monitors then reports the whole screen.
        if (!version || (version->major_version == 1 && version->minor_version < 5))
            return monitors;
        Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            connection_.get(), xcb_randr_get_monitors(connection_.get(), screen_->root, 1),
            nullptr));
        if (!reply) return monitors;
        // The primary monitor (when one is flagged) comes first; the rest keep the server's
        // order.
        std::vector<MonitorInfo> others;
        // Counts in the server's order before the primary is moved up: if the second of three is
        // primary, the list carries the indices 1, 0, 2.
        std::uint64_t index = 0;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it), ++index) {
            const xcb_randr_monitor_info_t* info = it.data;
            MonitorInfo monitor{info->x, info->y, info->width, info->height, index};
            (info->primary ? monitors : others).push_back(monitor);
        }
        monitors.insert(monitors.end(), others.begin(), others.end());
        return monitors;
    }

    // Bytes from one row to the next, rounded up to the server's scanline pad. 5 pixels of 24 bits
    // are 120 bits, which a pad of 32 turns into 128, or 16 bytes. A pad of 0 is taken as whole
    // bytes.
    std::size_t row_stride(std::uint32_t width) const {
        const std::size_t bits = static_cast<std::size_t>(width) * format_.bits_per_pixel;
        const std::size_t pad = scanline_pad_ == 0 ? 8 : scanline_pad_;
        return (bits + pad - 1) / pad * pad / 8;
    }

    bool shared_memory_usable() {
        if (shared_memory_ == SharedMemory::Never) return false;
        // Asked once per connection; read_root also sets this to false after a failed attach,
        // which stops further attempts.
        if (!shared_memory_offered_) {
            const xcb_query_extension_reply_t* shm =
                xcb_get_extension_data(connection_.get(), &xcb_shm_id);
            shared_memory_offered_ = shm && shm->present;
        }
        return *shared_memory_offered_;
    }

    // Reads the rectangle and hands its rows (in the server's format, `stride` bytes apart)
    // to `convert`.
    template <typename Convert>
    Status read_root(const Rectangle& wanted, const Convert& convert) {
        const std::size_t stride = row_stride(wanted.width);
        const std::size_t bytes = stride * wanted.height;
        if (shared_memory_usable()) {
            // The segment only grows: a smaller rectangle uses the front of a larger one. The old
            // one is released first, so the two never exist together.
            if (!segment_ || segment_->size() < bytes) {
                segment_.reset();
                segment_ = SharedSegment::attach(connection_.get(), bytes);
                // A server that cannot reach our memory (a remote one) keeps refusing.
                if (!segment_) shared_memory_offered_ = false;
            }
            if (segment_) {
                Reply<xcb_generic_error_t> error;
                xcb_generic_error_t* raw_error = nullptr;
                // The reply carries no pixels; when it arrives the server has already written them
                // to the segment, from offset 0.
                Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                    connection_.get(),
                    xcb_shm_get_image(
                        connection_.get(), screen_->root, static_cast<std::int16_t>(wanted.x),
                        static_cast<std::int16_t>(wanted.y), wanted.width, wanted.height, ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->server_id(), 0),
                    &raw_error));
                error.reset(raw_error);
                if (reply) {
                    convert(segment_->memory(), stride);
                    return {};
                }
                return make_error(fmt::format("画面の画像を取得できません (X エラー {})",
                                              error ? error->error_code : 0));
            }
        }
        // Reached when shared memory is off or no segment could be attached; the pixels then
        // travel through the socket inside the reply.
        xcb_generic_error_t* raw_error = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            connection_.get(),
            xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                          static_cast<std::int16_t>(wanted.x), static_cast<std::int16_t>(wanted.y),
                          wanted.width, wanted.height, ~0u),
            &raw_error));
        Reply<xcb_generic_error_t> error(raw_error);
        if (!reply) {
            return make_error(fmt::format("画面の画像を取得できません (X エラー {})",
                                          error ? error->error_code : 0));
        }
        // The callback reads up to stride times height bytes, so a shorter reply is refused before
        // it could run off the end.
        if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < bytes) {
            return make_error("画面の画像が短すぎます");
        }
        convert(xcb_get_image_data(reply.get()), stride);
        return {};
    }

    const std::string display_name_;
    const SharedMemory shared_memory_;
    std::mutex mutex_;
    Connection connection_;
    xcb_screen_t* screen_ = nullptr;
    PixelFormat format_;
    unsigned scanline_pad_ = 32;
    std::optional<bool> shared_memory_offered_;
    std::unique_ptr<SharedSegment> segment_;
    std::vector<std::uint8_t> converted_;
};

}  // namespace

// No connection is made here; the first call opens it, and connection errors surface there.
std::unique_ptr<CaptureLayer> make_x11_capture(std::string display_name,
                                               SharedMemory shared_memory) {
    return std::make_unique<X11Capture>(std::move(display_name), shared_memory);
}

}  // namespace dovrenik::capture
