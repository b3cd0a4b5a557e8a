#pragma once
// Rows of 4-byte pixels where they already lie (a capture layer's shared segment, a
// decoded image), so that an encoder reads them without a packed RGBA copy first.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/image/grey_conversion.hpp"

namespace dovrenik {

// `height` rows of `width` pixels, `stride` bytes apart (at least width × 4). A Bgrx
// pixel's fourth byte is ignored: it stands for alpha 255.
struct PixelRows {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelOrder order = PixelOrder::Rgba;

    // Tightly packed RGBA of width × height pixels.
    static PixelRows packed_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                 std::uint32_t height) {
        return {pixels.data(), std::size_t{width} * 4, width, height, PixelOrder::Rgba};
    }
    const std::uint8_t* row(std::size_t index) const { return data + index * stride; }
};

}  // namespace dovrenik
