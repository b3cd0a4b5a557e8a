#pragma once
// An image as 8-bit RGBA in memory: what a PNG decodes to and what a capture delivers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dovrenik {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The width × height rectangle at (x, y), packed again; it must lie inside the image (the
// caller checks).
inline RgbaImage crop_rgba(const RgbaImage& image, std::uint32_t x, std::uint32_t y,
                           std::uint32_t width, std::uint32_t height) {
    RgbaImage part{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), width,
                   height};
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* first =
            image.pixels.data() + ((static_cast<std::size_t>(y) + row) * image.width + x) * 4;
        std::memcpy(part.pixels.data() + row * row_bytes, first, row_bytes);
    }
    return part;
}

}  // namespace dovrenik
