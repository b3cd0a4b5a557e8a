#pragma once
// The quick PNG encoding of large RGBA images: bands of rows filtered by "up" and
// deflated at the quickest level on several threads at once. Each band ends its part of
// the one zlib stream with a full flush, so the parts join into one valid stream and each
// band's IDAT chunk is written by its own thread; the checksums are joined afterwards.
// Rows in a display server's B, G, R, X order are reordered while they are filtered, so
// that a capture is encoded straight from where the server put it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/pixel_rows.hpp"

namespace dovrenik {

// An 8-bit RGBA PNG of `rows`; nothing when zlib cannot be set up or a band would not fit
// one chunk. `threads` 0: one per processor.
std::optional<std::vector<std::uint8_t>> encode_png_in_strips(const PixelRows& rows,
                                                              unsigned threads = 0);

// `pixels` holds width × height × 4 bytes of packed RGBA.
std::optional<std::vector<std::uint8_t>> encode_png_in_strips(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              unsigned threads = 0);

}  // namespace dovrenik
