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
};

// The monitor that holds (x, y) (the first one when none does) and the rectangle's place in
// that monitor's image.
Result<ChosenArea> choose_area(CaptureLayer& layer, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return make_error("幅・高さは正の値が必要です");
    std::vector<MonitorInfo> monitors = TRY(layer.list_monitors());
    if (monitors.empty()) return make_error("モニターが見つかりません");
    const MonitorInfo* chosen = &monitors.front();
    for (const MonitorInfo& monitor : monitors) {
        if (holds_point(monitor, x, y)) {
            chosen = &monitor;
            break;
        }
    }
    // Offsets into the monitor's image; a corner above or left of it moves onto its edge.
    ChosenArea result{*chosen, {}};
    result.area.x = clamp_to_u32(std::int64_t{x} - value_or_zero(chosen->x));
    result.area.y = clamp_to_u32(std::int64_t{y} - value_or_zero(chosen->y));
    result.area.width = static_cast<std::uint32_t>(width);
    result.area.height = static_cast<std::uint32_t>(height);
    return result;
}

struct FullScreenRequest {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
};

// The first monitor's size (1920 × 1080 when the list or a size cannot be read).
FullScreenRequest full_screen_request(CaptureLayer& layer) {
    Result<std::vector<MonitorInfo>> monitors = layer.list_monitors();
    if (!monitors.ok() || monitors->empty()) return {};
    const MonitorInfo& first = monitors->front();
    // The request is a signed 32-bit size; a monitor wider than that cannot exist.
    const auto as_request = [](std::uint32_t value) {
        return static_cast<std::int32_t>(
            std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
    };
    return {as_request(first.width.value_or(1920)), as_request(first.height.value_or(1080))};
}

Result<ChosenArea> full_screen_area(CaptureLayer& layer) {
    const FullScreenRequest request = full_screen_request(layer);
    return choose_area(layer, 0, 0, request.width, request.height);
}

}  // namespace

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
    const FullScreenRequest request = full_screen_request(layer);
    return capture_region(layer, 0, 0, request.width, request.height);
}

Status capture_full_screen_grey(CaptureLayer& layer, GreyImage& out) {
    const ChosenArea chosen = TRY(full_screen_area(layer));
    return layer.capture_monitor_grey(chosen.monitor, chosen.area, out);
}

Status read_full_screen_rows(CaptureLayer& layer,
                             const std::function<void(const PixelRows&)>& use) {
    const ChosenArea chosen = TRY(full_screen_area(layer));
    return layer.read_monitor_rows(chosen.monitor, chosen.area, use);
}

}  // namespace dovrenik
