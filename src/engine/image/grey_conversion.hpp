#pragma once
// The grey value of a pixel as the template search defines it: (R·0.299 + G·0.587) + B·0.114
// in single precision, clamped to 0…255 and truncated. The vector paths perform the same
// operations in the same order, so every path gives the same bytes.

#include <cstddef>
#include <cstdint>

namespace dovrenik {

// Where red, green and blue sit in a 4-byte pixel.
enum class PixelOrder {
    Rgba,  // R, G, B, A: decoded images and captures
    Bgrx,  // B, G, R, unused: little-endian X8R8G8B8 as display servers hand it out
};

// Converts `count` 4-byte pixels of `pixels` into `count` grey bytes.
void convert_to_grey(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey,
                     PixelOrder order = PixelOrder::Rgba);

// The same conversion for pixel groups spread over `threads` threads (0: every core).
void convert_to_grey_parallel(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey,
                              unsigned threads, PixelOrder order = PixelOrder::Rgba);

}  // namespace dovrenik
