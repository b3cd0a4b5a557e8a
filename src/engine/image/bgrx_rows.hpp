#pragma once
// Rows of B, G, R, X pixels, as display servers hand out X8R8G8B8, turned into R, G, B, A
// bytes: for a capture in RGBA, and for the PNG "up" filter straight from the server's
// rows. The unused fourth byte stands for alpha 255.

#include <cstdint>

namespace dovrenik {

// `width` pixels of `current` into `out` as R, G, B, 255; with `above` (the row before,
// or nullptr for none) their difference from it instead, byte by byte, alpha's being 0.
void bgrx_row_to_rgba(const std::uint8_t* current, const std::uint8_t* above, std::uint32_t width,
                      std::uint8_t* out);

}  // namespace dovrenik
