/*
 * Answers questions about the screen for script statements: where a stored image is, and what
 * colour a pixel has. Failures come back as ordinary values, the fallback threshold, (-1, -1) or
 * no colour, so callers get no error to handle. An image search runs from the cached template
 * through a grey capture to a match, whose centre is then turned into a desktop point.
 */
#include "script/screen_lookup.hpp"

#include "common/saturating.hpp"
#include "engine/image/template_match.hpp"
#include "script/number_reader.hpp"
#include "storage/settings_store.hpp"

namespace dovrenik::screen_lookup {

namespace {
constexpr double fallback_threshold = 0.85;
}  // namespace

double load_default_threshold() {
    Result<AppSettings> settings = settings_store::load_settings_sync();
    if (!settings.ok()) return fallback_threshold;
    return settings->find_image_threshold;
}

double resolve_threshold(const std::optional<std::string>& argument,
                         const VariableTable<double>& num_vars, double fallback) {
    if (!argument) return fallback;
    // Variables are tried first, so one whose name also reads as a number hides that number.
    if (auto variable = num_vars.find(*argument); variable != num_vars.end()) {
        return variable->second;
    }
    return number_reader::read_decimal(*argument).value_or(fallback);
}

ScreenPoint find_image_on_screen(CaptureLayer* screen, std::string_view name, double threshold,
                                 ImageSearchCache& cache) {
    const PreparedTemplate* templ = cache.template_for(name);
    // The template comes before the capture, so an image that cannot be loaded costs no screen
    // capture.
    if (templ == nullptr) return {};
    if (screen == nullptr) return {};
    // Fills cache.screen, which the search and the placement below both read; after a failed
    // capture neither may be used.
    if (!capture_full_screen_grey(*screen, cache.screen).ok()) return {};
    std::optional<TemplateMatch> match = cache.searcher.find(
        cache.screen.pixels, cache.screen.width, cache.screen.height, *templ, threshold);
    if (!match) return {};
    // The desktop point that shows the centre pixel, where MOUSE_MOVE and CLICK act.
    const CapturePlacement::Point point =
        cache.screen.placement.desktop_point(match->centre.x, match->centre.y);
    return {saturating_int32(point.x), saturating_int32(point.y)};
}

std::optional<std::array<std::uint8_t, 3>> pixel_colour(CaptureLayer* screen, std::int32_t x,
                                                        std::int32_t y) {
    if (screen == nullptr) return std::nullopt;
    // A 1×1 region: capture_region picks the same monitor and pixel a whole-monitor
    // capture would, and the layer reads only that pixel.
    Result<RgbaImage> capture = capture_region(*screen, x, y, 1, 1);
    // The size check guards the three reads below.
    if (!capture.ok() || capture->pixels.size() < 3) return std::nullopt;
    return std::array<std::uint8_t, 3>{capture->pixels[0], capture->pixels[1], capture->pixels[2]};
}

}  // namespace dovrenik::screen_lookup
