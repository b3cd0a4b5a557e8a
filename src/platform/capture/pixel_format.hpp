#pragma once
// Turning the pixel rows that a display server hands out into 8-bit RGBA with alpha 255.

#include <cstddef>
#include <cstdint>

namespace dovrenik::capture {

// How one pixel is laid out in memory: bits per pixel (16, 24 or 32), the masks of its
// colour channels in the pixel's value, and whether the value is stored most significant
// byte first.
struct PixelFormat {
    unsigned bits_per_pixel = 32;
    std::uint32_t red_mask = 0x00ff0000;
    std::uint32_t green_mask = 0x0000ff00;
    std::uint32_t blue_mask = 0x000000ff;
    bool big_endian = false;
};

bool is_supported(const PixelFormat& format);

// Little-endian X8R8G8B8, the common layout: B, G, R and an unused byte in memory.
bool is_bgrx(const PixelFormat& format);

// Converts `height` rows of `width` pixels, `source_stride` bytes apart, into tightly
// packed RGBA at `target`. The common little-endian X8R8G8B8 layout takes a vector path.
void convert_to_rgba(const PixelFormat& format, const std::uint8_t* source,
                     std::size_t source_stride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* target);

// The same rows straight to grey bytes (see engine/grey_conversion), one per pixel: in one
// pass for X8R8G8B8, through an RGBA row otherwise.
void convert_to_grey(const PixelFormat& format, const std::uint8_t* source,
                     std::size_t source_stride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* target);

}  // namespace dovrenik::capture
