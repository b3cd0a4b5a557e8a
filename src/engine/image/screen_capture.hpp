#pragma once
// Screen capture as the engine sees it: a rectangle of the desktop as 8-bit RGBA, cut out
// of the one monitor that holds its top-left corner. The monitors and their pixels come
// from a capture layer (X11, Wayland screen copy or the desktop portal), implemented in
// platform/capture and reached only through the interface below.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/image/rgba_image.hpp"

namespace dovrenik {

// Where a capture lies on the desktop, so that a pixel found in it can be named in the
// desktop's coordinates, where pointer positions live. A monitor shown at a scale has
// more pixels than desktop units: its capture holds every pixel.
struct CapturePlacement {
    std::int64_t monitor_x = 0;  // the monitor's top-left corner on the desktop
    std::int64_t monitor_y = 0;
    std::uint32_t area_x = 0;  // the capture's first pixel in the monitor's whole image
    std::uint32_t area_y = 0;
    std::uint32_t desktop_width = 0;  // the monitor's size on the desktop; 0: unknown
    std::uint32_t desktop_height = 0;
    std::uint32_t pixel_width = 0;  // and in its image
    std::uint32_t pixel_height = 0;

    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    // The desktop point that shows pixel (x, y) of the capture.
    Point desktop_point(std::uint32_t x, std::uint32_t y) const;
};

// One grey byte per pixel (see grey_conversion), rows top to bottom; the buffer is kept
// by the caller and reused from one capture to the next.
struct GreyImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    CapturePlacement placement;  // set by capture_full_screen_grey
};

// A monitor as the layer reports it. Each of the four values can be unreadable on its
// own; `id` is the layer's own handle for capturing it. Position and size are in desktop
// units; a layer whose monitor images have another size (an output shown at a scale)
// gives that size in pixels as well.
struct MonitorInfo {
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::uint64_t id = 0;
    std::optional<std::uint32_t> pixel_width;  // none: one pixel per desktop unit
    std::optional<std::uint32_t> pixel_height;
};

// A rectangle in the pixels of one monitor's whole image.
struct MonitorArea {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class CaptureLayer {
  public:
    virtual ~CaptureLayer() = default;

    // The monitors in the layer's own stable order.
    virtual Result<std::vector<MonitorInfo>> list_monitors() = 0;

    // The part of the monitor's whole image (iw × ih pixels) that starts at (area.x, area.y)
    // and is min(iw − area.x, area.width) × min(ih − area.y, area.height) large, 0 where the
    // start lies at or beyond the edge: exactly what cutting that area out of a capture of
    // the whole monitor gives. A layer may read only the pixels it needs.
    virtual Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                              const MonitorArea& area) = 0;

    // The same part in grey, into `out` (its buffer reused when large enough). The default
    // converts what capture_monitor gives; a layer that reads pixels in a format of its
    // own converts them to grey in one pass instead.
    virtual Status capture_monitor_grey(const MonitorInfo& monitor, const MonitorArea& area,
                                        GreyImage& out);

    // The same part handed to `use` as rows where the layer holds them, valid only during
    // the call, which keeps other captures of this layer waiting. The default hands over
    // what capture_monitor gives; a layer that reads pixels in a format of its own hands
    // over its buffer, so that a large capture is neither copied nor allocated anew.
    virtual Status read_monitor_rows(const MonitorInfo& monitor, const MonitorArea& area,
                                     const std::function<void(const PixelRows&)>& use);

    // The layer as one caller sees it, whose waits on the desktop also end, with an
    // error, soon after `stop` is set: a script run stops while a capture waits. The
    // layer must outlive what it answers. The default answers a view of this layer that
    // does not look at `stop`, for a layer whose waits are short anyway.
    virtual std::unique_ptr<CaptureLayer> stopped_by(const std::atomic<bool>& stop);
};

// Forwards every call to another layer: the base of views of a layer.
class ForwardingCaptureLayer : public CaptureLayer {
  public:
    explicit ForwardingCaptureLayer(CaptureLayer& inner) : inner_(inner) {}
    Result<std::vector<MonitorInfo>> list_monitors() override { return inner_.list_monitors(); }
    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        return inner_.capture_monitor(monitor, area);
    }
    Status capture_monitor_grey(const MonitorInfo& monitor, const MonitorArea& area,
                                GreyImage& out) override {
        return inner_.capture_monitor_grey(monitor, area, out);
    }
    Status read_monitor_rows(const MonitorInfo& monitor, const MonitorArea& area,
                             const std::function<void(const PixelRows&)>& use) override {
        return inner_.read_monitor_rows(monitor, area, use);
    }
    std::unique_ptr<CaptureLayer> stopped_by(const std::atomic<bool>& stop) override {
        return inner_.stopped_by(stop);
    }

  private:
    CaptureLayer& inner_;
};

// Cuts `area` out of a whole-monitor image as capture_monitor describes it: one buffer of
// the final size, one copy per row.
RgbaImage cut_monitor_area(const RgbaImage& whole, const MonitorArea& area);

// The rectangle (x, y, width, height) in desktop coordinates, taken from the first monitor
// that holds (x, y) (the first monitor when none does) and cut at that monitor's edges;
// on a monitor shown at a scale, every pixel that shows the rectangle (so a 1 × 1
// rectangle at scale 2 gives 2 × 2 pixels, the point's own first). Fails with
// "幅・高さは正の値が必要です" for a width or height ≤ 0 (before listing),
// "モニターが見つかりません" for an empty list, or the layer's text.
Result<RgbaImage> capture_region(CaptureLayer& layer, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height);

// The monitor that holds the desktop origin (the first monitor when none does), from the
// origin to its edges: the whole monitor when it starts at the origin. 1920 × 1080 from
// the origin when the list or that monitor's size cannot be read.
Result<RgbaImage> capture_full_screen(CaptureLayer& layer);

// The same rectangle as capture_full_screen, in grey, into `out`, with its placement.
Status capture_full_screen_grey(CaptureLayer& layer, GreyImage& out);

// The same rectangle as capture_full_screen, handed to `use` as read_monitor_rows does.
Status read_full_screen_rows(CaptureLayer& layer, const std::function<void(const PixelRows&)>& use);

}  // namespace dovrenik
