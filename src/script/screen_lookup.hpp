#pragma once
// The screen reading that the image and colour statements share: the threshold as a
// statement names it, a stored template image searched on the whole screen, and the
// colour of one pixel.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image/screen_capture.hpp"
#include "script/image_search_cache.hpp"
#include "script/run_context.hpp"

namespace dovrenik::screen_lookup {

// `find_image_threshold` of settings.json, read at every call; 0.85 when the read fails.
double load_default_threshold();

// No argument: the default; the name of a numeric variable: its value; otherwise the
// argument read as a decimal number, and the default when that fails too.
double resolve_threshold(const std::optional<std::string>& argument,
                         const VariableTable<double>& num_vars, double fallback);

struct ScreenPoint {
    std::int32_t x = -1;
    std::int32_t y = -1;
};

// The desktop point at the centre of the best match of the stored image `name` on the
// full screen, or
// (-1, -1) when the image cannot be read or decoded, the capture fails or nothing
// matches. Never reports anything. `cache` keeps the decoded image and the buffers for
// the next search.
ScreenPoint find_image_on_screen(CaptureLayer* screen, std::string_view name, double threshold,
                                 ImageSearchCache& cache);

// Red, green and blue of the pixel at (x, y); none when the capture fails or is empty.
std::optional<std::array<std::uint8_t, 3>> pixel_colour(CaptureLayer* screen, std::int32_t x,
                                                        std::int32_t y);

}  // namespace dovrenik::screen_lookup
