#pragma once
// PNG in memory: decoding any PNG to 8-bit RGBA and encoding 8-bit RGBA. Error texts are
// the codec's own.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/image/rgba_image.hpp"

namespace dovrenik {

enum class PngCompression {
    Fast,     // full-screen captures: the quickest deflate level, rows filtered by "up", in
              // bands on several threads
    Compact,  // small images that are stored: default level, adaptive filters
};

// Any colour type and bit depth, transparency applied, as 8-bit RGBA. Content that is not
// PNG is refused with the decoder's text. Images whose pixels would take more than
// 1 GiB, or more than the file's compressed data could hold, are refused before anything
// is allocated.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes);

// `pixels` must hold width × height × 4 bytes.
Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             PngCompression compression);

// Rows where they lie, in either order; an RGBA PNG all the same.
Result<std::vector<std::uint8_t>> encode_png(const PixelRows& rows, PngCompression compression);

}  // namespace dovrenik
