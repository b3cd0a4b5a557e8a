#include "engine/image/screen_capture.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/image/grey_conversion.hpp"

namespace dovrenik {
namespace {

// An unreadable value counts as 0 when a monitor is chosen.
std::int64_t value_or_zero(const std::optional<std::int32_t>& value) { return value.value_or(0); }
std::int64_t value_or_zero(const std::optional<std::uint32_t>& value) { return value.value_or(0); }

bool holds_point(const MonitorInfo& monitor, std::int64_t x, std::int64_t y) {
    const std::int64_t left = value_or_zero(monitor.x);
    const std::int64_t top = value_or_zero(monitor.y);
    return left <= x && x < left + value_or_zero(monitor.width) && top <= y &&
           y < top + value_or_zero(monitor.height);
}

std::uint32_t clamp_to_u32(std::int64_t value) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

RgbaImage cut_monitor_area(const RgbaImage& whole, const MonitorArea& area) {
    const std::uint32_t out_width =
        area.x >= whole.width ? 0 : std::min(whole.width - area.x, area.width);
    const std::uint32_t out_height =
        area.y >= whole.height ? 0 : std::min(whole.height - area.y, area.height);
    return crop_rgba(whole, area.x, area.y, out_width, out_height);
}

namespace {

struct ChosenArea {
    MonitorInfo monitor;
    MonitorArea area;
    CapturePlacement placement;
};

// Desktop units → pixels of a monitor's image: `scaled_floor` for a first pixel,
// `scaled_ceil` for the end of a run of pixels, so that every pixel that shows part of
// the rectangle is in it.
std::int64_t scaled_floor(std::int64_t value, std::uint32_t pixels, std::uint32_t units) {
    return value * pixels / units;
}
std::int64_t scaled_ceil(std::int64_t value, std::uint32_t pixels, std::uint32_t units) {
    return (value * pixels + units - 1) / units;
}

// The monitor's sizes for mapping: desktop units and pixels per axis, equal when the
// layer reports no pixel size or a size is unreadable.
struct Scale {
    std::uint32_t units_x = 1, pixels_x = 1, units_y = 1, pixels_y = 1;
};

// No monitor is this large; the bound keeps the products of the mapping in 64 bits.
constexpr std::uint32_t largest_mapped_size = 1U << 20;

bool mappable(const std::optional<std::uint32_t>& units,
              const std::optional<std::uint32_t>& pixels) {
    return units.value_or(0) > 0 && pixels.value_or(0) > 0 && *units <= largest_mapped_size &&
           *pixels <= largest_mapped_size;
}

Scale scale_of(const MonitorInfo& monitor) {
    Scale scale;
    if (mappable(monitor.width, monitor.pixel_width)) {
        scale.units_x = *monitor.width;
        scale.pixels_x = *monitor.pixel_width;
    }
    if (mappable(monitor.height, monitor.pixel_height)) {
        scale.units_y = *monitor.height;
        scale.pixels_y = *monitor.pixel_height;
    }
    return scale;
}

const MonitorInfo& monitor_holding(const std::vector<MonitorInfo>& monitors, std::int32_t x,
                                   std::int32_t y) {
    for (const MonitorInfo& monitor : monitors) {
        if (holds_point(monitor, x, y)) return monitor;
    }
    return monitors.front();
}

// The monitor that holds (x, y) (the first one when none does) and the rectangle's place in
// that monitor's image.
Result<ChosenArea> choose_area(const std::vector<MonitorInfo>& monitors, std::int32_t x,
                               std::int32_t y, std::int32_t width, std::int32_t height) {
    if (monitors.empty()) return make_error("モニターが見つかりません");
    const MonitorInfo& chosen = monitor_holding(monitors, x, y);
    // Offsets on the desktop; a corner above or left of the monitor moves onto its edge.
    const std::int64_t left = std::max<std::int64_t>(std::int64_t{x} - value_or_zero(chosen.x), 0);
    const std::int64_t top = std::max<std::int64_t>(std::int64_t{y} - value_or_zero(chosen.y), 0);
    const Scale scale = scale_of(chosen);
    ChosenArea result{chosen, {}, {}};
    const std::int64_t first_x = scaled_floor(left, scale.pixels_x, scale.units_x);
    const std::int64_t first_y = scaled_floor(top, scale.pixels_y, scale.units_y);
    result.area.x = clamp_to_u32(first_x);
    result.area.y = clamp_to_u32(first_y);
    result.area.width =
        clamp_to_u32(scaled_ceil(left + width, scale.pixels_x, scale.units_x) - first_x);
    result.area.height =
        clamp_to_u32(scaled_ceil(top + height, scale.pixels_y, scale.units_y) - first_y);
    result.placement = CapturePlacement{
        value_or_zero(chosen.x), value_or_zero(chosen.y), result.area.x,  result.area.y,
        scale.units_x,           scale.units_y,           scale.pixels_x, scale.pixels_y};
    return result;
}

Result<ChosenArea> choose_area(CaptureLayer& layer, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return make_error("幅・高さは正の値が必要です");
    const std::vector<MonitorInfo> monitors = TRY(layer.list_monitors());
    return choose_area(monitors, x, y, width, height);
}

constexpr std::int32_t fallback_width = 1920;
constexpr std::int32_t fallback_height = 1080;

// The monitor at the origin from the origin on, as far as its size reaches; 1920 × 1080
// when its size cannot be read. The list is read once.
Result<ChosenArea> full_screen_area(CaptureLayer& layer) {
    const std::vector<MonitorInfo> monitors = TRY(layer.list_monitors());
    if (monitors.empty()) return make_error("モニターが見つかりません");
    const MonitorInfo& origin = monitor_holding(monitors, 0, 0);
    // The request is a signed 32-bit size; a monitor wider than that cannot exist.
    const auto as_request = [](std::optional<std::uint32_t> value, std::int32_t fallback) {
        if (!value) return fallback;
        return static_cast<std::int32_t>(
            std::min<std::uint32_t>(*value, std::numeric_limits<std::int32_t>::max()));
    };
    const std::int32_t width = as_request(origin.width, fallback_width);
    const std::int32_t height = as_request(origin.height, fallback_height);
    if (width <= 0 || height <= 0) return make_error("幅・高さは正の値が必要です");
    return choose_area(monitors, 0, 0, width, height);
}

}  // namespace

CapturePlacement::Point CapturePlacement::desktop_point(std::uint32_t x, std::uint32_t y) const {
    const auto along = [](std::int64_t origin, std::uint32_t first, std::uint32_t pixel,
                          std::uint32_t units, std::uint32_t pixels) {
        const std::int64_t in_image = std::int64_t{first} + pixel;
        if (units == 0 || pixels == 0) return origin + in_image;
        return origin + in_image * units / pixels;
    };
    return {along(monitor_x, area_x, x, desktop_width, pixel_width),
            along(monitor_y, area_y, y, desktop_height, pixel_height)};
}

std::unique_ptr<CaptureLayer> CaptureLayer::stopped_by(const std::atomic<bool>&) {
    return std::make_unique<ForwardingCaptureLayer>(*this);
}

Status CaptureLayer::capture_monitor_grey(const MonitorInfo& monitor, const MonitorArea& area,
                                          GreyImage& out) {
    const RgbaImage image = TRY(capture_monitor(monitor, area));
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(image.pixels.size() / 4);
    convert_to_grey_parallel(image.pixels.data(), out.pixels.size(), out.pixels.data(), 0);
    return {};
}

Status CaptureLayer::read_monitor_rows(const MonitorInfo& monitor, const MonitorArea& area,
                                       const std::function<void(const PixelRows&)>& use) {
    const RgbaImage image = TRY(capture_monitor(monitor, area));
    if (image.pixels.size() < std::uint64_t{image.width} * 4 * image.height) {
        return make_error("画像データの構築に失敗しました");
    }
    use(PixelRows::packed_rgba(image.pixels, image.width, image.height));
    return {};
}

Result<RgbaImage> capture_region(CaptureLayer& layer, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height) {
    const ChosenArea chosen = TRY(choose_area(layer, x, y, width, height));
    return layer.capture_monitor(chosen.monitor, chosen.area);
}

Result<RgbaImage> capture_full_screen(CaptureLayer& layer) {
    const ChosenArea chosen = TRY(full_screen_area(layer));
    return layer.capture_monitor(chosen.monitor, chosen.area);
}

Status capture_full_screen_grey(CaptureLayer& layer, GreyImage& out) {
    const ChosenArea chosen = TRY(full_screen_area(layer));
    TRY_STATUS(layer.capture_monitor_grey(chosen.monitor, chosen.area, out));
    out.placement = chosen.placement;
    return {};
}

Status read_full_screen_rows(CaptureLayer& layer,
                             const std::function<void(const PixelRows&)>& use) {
    const ChosenArea chosen = TRY(full_screen_area(layer));
    return layer.read_monitor_rows(chosen.monitor, chosen.area, use);
}

}  // namespace dovrenik
