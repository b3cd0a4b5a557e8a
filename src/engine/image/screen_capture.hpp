#pragma once
// Screen capture as the engine sees it: a rectangle of the desktop as 8-bit RGBA, cut out
// of the one monitor that holds its top-left corner. The monitors and their pixels come
// from a capture layer (X11, Wayland screen copy or the desktop portal), implemented in
// platform/capture and reached only through the interface below.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/image/rgba_image.hpp"

namespace dovrenik {

// One grey byte per pixel (see grey_conversion), rows top to bottom; the buffer is kept
// by the caller and reused from one capture to the next.
struct GreyImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A monitor as the layer reports it. Each of the four values can be unreadable on its
// own; `id` is the layer's own handle for capturing it.
struct MonitorInfo {
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::uint64_t id = 0;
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
};

// Cuts `area` out of a whole-monitor image as capture_monitor describes it: one buffer of
// the final size, one copy per row.
RgbaImage cut_monitor_area(const RgbaImage& whole, const MonitorArea& area);

// The rectangle (x, y, width, height) in desktop coordinates, taken from the first monitor
// that holds (x, y) (the first monitor when none does) and cut at that monitor's edges.
// Fails with "幅・高さは正の値が必要です" for a width or height ≤ 0 (before listing),
// "モニターが見つかりません" for an empty list, or the layer's text.
Result<RgbaImage> capture_region(CaptureLayer& layer, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height);

// A rectangle of the first monitor's size at the desktop origin (1920 × 1080 when the list
// or a size cannot be read).
Result<RgbaImage> capture_full_screen(CaptureLayer& layer);

// The same rectangle as capture_full_screen, in grey, into `out`.
Status capture_full_screen_grey(CaptureLayer& layer, GreyImage& out);

// The same rectangle as capture_full_screen, handed to `use` as read_monitor_rows does.
Status read_full_screen_rows(CaptureLayer& layer, const std::function<void(const PixelRows&)>& use);

}  // namespace dovrenik
