#include "platform/capture/pixel_format.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/image/template_match.hpp"

namespace dovrenik::capture {
namespace {

// Grey straight from the server's rows must equal grey of the RGBA rows, for every layout
// the capture accepts, with rows padded beyond their pixels.
TEST(PixelFormatTest, GreyRowsEqualTheGreyOfTheRgbaRows) {
    struct Case {
        std::string label;
        PixelFormat format;
    };
    const Case cases[] = {
        {"x8r8g8b8", {32, 0x00ff0000, 0x0000ff00, 0x000000ff, false}},
        {"x8b8g8r8", {32, 0x000000ff, 0x0000ff00, 0x00ff0000, false}},
        {"x8r8g8b8 big-endian", {32, 0x00ff0000, 0x0000ff00, 0x000000ff, true}},
        {"r8g8b8 packed", {24, 0xff0000, 0x00ff00, 0x0000ff, false}},
        {"r5g6b5", {16, 0xf800, 0x07e0, 0x001f, false}},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Widths around the vector paths' steps, several rows.
        for (std::uint32_t width : {1u, 7u, 8u, 9u, 33u, 130u}) {
            const std::uint32_t height = 5;
            const std::size_t stride = width * (c.format.bits_per_pixel / 8) + 13;
            std::vector<std::uint8_t> source(stride * height);
            for (std::uint8_t& byte : source) byte = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
            convert_to_rgba(c.format, source.data(), stride, width, height, rgba.data());
            std::vector<std::uint8_t> grey(std::size_t{width} * height);
            convert_to_grey(c.format, source.data(), stride, width, height, grey.data());
            EXPECT_EQ(grey, to_grayscale(rgba, width, height)) << "width " << width;
        }
    }
}

}  // namespace
}  // namespace dovrenik::capture
