#include "platform/capture/output_transform.hpp"

#include <algorithm>
#include <cstring>

namespace dovrenik::capture {
namespace {

void flip_rows(RgbaImage& image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    if (image.height < 2) return;
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        const auto at = [&](std::size_t line) {
            return image.pixels.begin() + static_cast<std::ptrdiff_t>(line * row);
        };
        std::swap_ranges(at(top), at(top + 1), at(bottom));
    }
}

// Where the buffer holds the upright pixel (x, y), as steps: the buffer position of the
// upright top-left pixel and how far one step right and one step down move in it.
struct Walk {
    std::int64_t start = 0;
    std::int64_t right = 0;
    std::int64_t down = 0;
};

Walk walk_for(std::int32_t transform, std::int64_t width, std::int64_t height) {
    // In pixels of the buffer (width × height): the last column and the last row.
    const std::int64_t last_column = width - 1;
    const std::int64_t last_row = (height - 1) * width;
    switch (transform) {
        case 1:  // turned by 90 degrees: the buffer's left column is the top row
            return {last_row, -width, 1};
        case 2:
            return {last_row + last_column, -1, -width};
        case 3:
            return {last_column, width, -1};
        case 4:  // flipped: mirrored left to right
            return {last_column, -1, width};
        case 5:  // flipped and turned: the buffer's top row is the left column
            return {0, width, 1};
        case 6:
            return {last_row, 1, -width};
        case 7:
            return {last_row + last_column, -width, -1};
        default:
            return {0, 1, width};
    }
}

}  // namespace

RgbaImage upright_frame(RgbaImage buffer, bool y_inverted, std::int32_t transform) {
    if (y_inverted) flip_rows(buffer);
    if (transform <= 0 || transform > 7 || buffer.pixels.empty()) return buffer;
    const bool swaps = transform_swaps_sides(transform);
    RgbaImage upright;
    upright.width = swaps ? buffer.height : buffer.width;
    upright.height = swaps ? buffer.width : buffer.height;
    upright.pixels.resize(buffer.pixels.size());
    const Walk walk = walk_for(transform, buffer.width, buffer.height);
    const auto* source = reinterpret_cast<const std::uint32_t*>(buffer.pixels.data());
    auto* target = upright.pixels.data();
    for (std::uint32_t y = 0; y < upright.height; ++y) {
        std::int64_t at = walk.start + walk.down * y;
        for (std::uint32_t x = 0; x < upright.width; ++x, at += walk.right) {
            std::memcpy(target, source + at, 4);
            target += 4;
        }
    }
    return upright;
}

}  // namespace dovrenik::capture
