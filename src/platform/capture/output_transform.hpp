#pragma once
// An output's frame as the user sees it: a compositor copies the frame as the output's
// buffer holds it, which for a rotated or flipped output is the picture turned the
// other way, and may copy it upside down.

#include <cstdint>

#include "engine/image/rgba_image.hpp"

namespace dovrenik::capture {

// The eight transforms of wl_output, in its numbering: 0 normal, 1 to 3 turned by 90, 180
// and 270 degrees, 4 flipped, 5 to 7 flipped and turned.
inline bool transform_swaps_sides(std::int32_t transform) { return (transform & 1) != 0; }

// The frame `buffer` (packed RGBA as the buffer holds it, rows flipped first when
// `y_inverted`) turned upright for an output with `transform`; a transform outside 0 to 7
// counts as normal.
RgbaImage upright_frame(RgbaImage buffer, bool y_inverted, std::int32_t transform);

}  // namespace dovrenik::capture
