#pragma once
// PNG in memory: decoding any PNG to 8-bit RGBA, cutting a rectangle out of an RGBA image,
// and encoding 8-bit RGBA. Error texts are the codec's own.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "engine/image/pixel_rows.hpp"

namespace dovrenik {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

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

// The rectangle must lie inside the image (the caller checks).
RgbaImage crop_rgba(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                    std::uint32_t height);

}  // namespace dovrenik
