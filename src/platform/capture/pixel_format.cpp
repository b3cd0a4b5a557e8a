/*
 * Turns pixel rows described by channel masks into RGBA or grey bytes. Each mask becomes a shift
 * and a width, each pixel is assembled into one integer in the format's byte order, and its
 * channels are then scaled to 8 bits. The BGRX layout skips these steps and goes to the row
 * converters directly. Neither converter checks its format, so a format has to pass is_supported
 * first: an empty mask would end in a division by zero.
 */
#include "platform/capture/pixel_format.hpp"

#include <bit>
#include <vector>

#include "common/parallel_loop.hpp"
#include "engine/image/bgrx_rows.hpp"
#include "engine/image/grey_conversion.hpp"

namespace dovrenik::capture {
namespace {

struct Channel {
    unsigned shift = 0;
    unsigned bits = 0;
};

// The set bits of a mask have to be adjacent, since their count is taken as the channel's width.
// The 16-bit mask 0xf800 gives shift 11 and 5 bits.
Channel channel_of(std::uint32_t mask) {
    if (mask == 0) return {};
    return Channel{static_cast<unsigned>(std::countr_zero(mask)),
                   static_cast<unsigned>(std::popcount(mask))};
}

// Narrows a channel to its top 8 bits, or stretches a narrower one over 0…255.
inline std::uint8_t to_byte(std::uint32_t value, const Channel& channel) {
    // With 5 bits `top` is 31, and a part of 16 becomes (16 * 255 + 15) / 31 = 132; adding half of
    // `top` rounds to the nearest value. With 10 bits a part of 1023 is shifted right by 2 and
    // gives 255.
    const std::uint32_t top = (1u << channel.bits) - 1;
    const std::uint32_t part = (value >> channel.shift) & top;
    if (channel.bits >= 8) return static_cast<std::uint8_t>(part >> (channel.bits - 8));
    // Masks are never empty here (is_supported), so `top` is at least 1.
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero)
    return static_cast<std::uint8_t>((part * 255 + top / 2) / top);
}

// Reading byte by byte needs no alignment and never touches the byte after a 24-bit pixel. The
// bytes 0x12 0x34 give 0x1234 when big-endian and 0x3412 otherwise.
inline std::uint32_t read_pixel(const std::uint8_t* at, unsigned bytes, bool big_endian) {
    std::uint32_t value = 0;
    if (big_endian) {
        for (unsigned i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    } else {
        for (unsigned i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

}  // namespace

bool is_bgrx(const PixelFormat& format) {
    return format.bits_per_pixel == 32 && !format.big_endian && format.red_mask == 0x00ff0000 &&
           format.green_mask == 0x0000ff00 && format.blue_mask == 0x000000ff;
}

bool is_supported(const PixelFormat& format) {
    if (format.bits_per_pixel != 16 && format.bits_per_pixel != 24 && format.bits_per_pixel != 32) {
        return false;
    }
    return format.red_mask != 0 && format.green_mask != 0 && format.blue_mask != 0;
}

void convert_to_rgba(const PixelFormat& format, const std::uint8_t* source,
                     std::size_t source_stride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* target) {
    const std::size_t target_stride = static_cast<std::size_t>(width) * 4;
    if (is_bgrx(format)) {
        for (std::uint32_t row = 0; row < height; ++row) {
            bgrx_row_to_rgba(source + row * source_stride, nullptr, width,
                             target + row * target_stride);
        }
        return;
    }
    const Channel red = channel_of(format.red_mask);
    const Channel green = channel_of(format.green_mask);
    const Channel blue = channel_of(format.blue_mask);
    const unsigned bytes = format.bits_per_pixel / 8;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from = source + row * source_stride;
        std::uint8_t* to = target + row * target_stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = read_pixel(from + x * bytes, bytes, format.big_endian);
            to[4 * x] = to_byte(value, red);
            to[4 * x + 1] = to_byte(value, green);
            to[4 * x + 2] = to_byte(value, blue);
            to[4 * x + 3] = 255;
        }
    }
}

void convert_to_grey(const PixelFormat& format, const std::uint8_t* source,
                     std::size_t source_stride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* target) {
    const bool direct = is_bgrx(format);
    constexpr std::uint32_t rows_per_group = 64;
    // The group count is rounded up so that a short last group is not lost: 130 rows make 3
    // groups, the last holding rows 128 and 129. Groups write separate rows of `target`, so they
    // need no lock.
    parallel_for((height + rows_per_group - 1) / rows_per_group, 0, [&](std::size_t group) {
        const std::uint32_t first = static_cast<std::uint32_t>(group * rows_per_group);
        const std::uint32_t end = std::min(height, first + rows_per_group);
        // One scratch row per group, reused for its rows and not shared between threads; the
        // direct path leaves it empty.
        std::vector<std::uint8_t> rgba(direct ? 0 : std::size_t{width} * 4);
        for (std::uint32_t row = first; row < end; ++row) {
            const std::uint8_t* from = source + row * source_stride;
            std::uint8_t* to = target + std::size_t{row} * width;
            if (direct) {
                dovrenik::convert_to_grey(from, width, to, PixelOrder::Bgrx);
            } else {
                // With a height of 1 only row 0 is read, so the stride has no effect here.
                convert_to_rgba(format, from, source_stride, width, 1, rgba.data());
                dovrenik::convert_to_grey(rgba.data(), width, to, PixelOrder::Rgba);
            }
        }
    });
}

}  // namespace dovrenik::capture
