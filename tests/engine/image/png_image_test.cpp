#include "engine/image/png_image.hpp"
#include "engine/image/png_strips.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

// Writes raw samples (no filter bytes) of any colour type with libspng itself, to feed the decoder
// PNGs that the application never writes.
std::vector<std::uint8_t> raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t type,
                                  std::uint8_t depth, const std::vector<std::uint8_t>& rows,
                                  const spng_plte* palette = nullptr,
                                  const spng_trns* transparency = nullptr) {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{width, height, depth, type, 0, 0, 0};
    EXPECT_EQ(spng_set_ihdr(context, &header), 0);
    if (palette) spng_set_plte(context, const_cast<spng_plte*>(palette));
    if (transparency) spng_set_trns(context, const_cast<spng_trns*>(transparency));
    EXPECT_EQ(
        spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
        0);
    std::size_t length = 0;
    int error = 0;
    auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(context, &length, &error));
    std::vector<std::uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    spng_ctx_free(context);
    return out;
}

std::vector<std::uint8_t> random_rgba(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
    return pixels;
}

// Like a desktop: flat panels, a gradient, and a noisy photo in one corner.
std::vector<std::uint8_t> screen_like_rgba(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels = random_rgba(width, height, width + height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (x < width / 2 && y < height / 2) continue;
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool panel = (x / 97 + y / 61) % 3 == 0;
            pixel[0] = panel ? 240 : static_cast<std::uint8_t>(x);
            pixel[1] = panel ? 240 : static_cast<std::uint8_t>(y);
            pixel[2] = panel ? 245 : static_cast<std::uint8_t>(x ^ y);
            pixel[3] = 255;
        }
    }
    return pixels;
}

// The pixels made opaque, as a capture of them decodes.
std::vector<std::uint8_t> opaque(std::vector<std::uint8_t> pixels) {
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// The pixels as a display server hands them out: B, G, R and a byte of noise, each row
// followed by a few bytes that belong to no pixel.
class ServerRows {
  public:
    ServerRows(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height)
        : stride_(std::size_t{width} * 4 + 12), bytes_(stride_ * height) {
        std::mt19937 random(width * 7 + height);
        for (auto& byte : bytes_) byte = static_cast<std::uint8_t>(random());
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* from = &rgba[(std::size_t{y} * width + x) * 4];
                std::uint8_t* to = &bytes_[y * stride_ + std::size_t{x} * 4];
                to[0] = from[2], to[1] = from[1], to[2] = from[0];
            }
        rows_ = PixelRows{bytes_.data(), stride_, width, height, PixelOrder::Bgrx};
    }
    const PixelRows& rows() const { return rows_; }

  private:
    std::size_t stride_;
    std::vector<std::uint8_t> bytes_;
    PixelRows rows_;
};

TEST(PngImageTest, BandedEncodingDecodesToTheSamePixels) {
    struct Row {
        std::uint32_t width, height;
        unsigned threads;
    };
    // One band and many; more bands than threads; rows that do not split evenly; very
    // wide rows in bands of a few rows; an image too small to split; rows whose pixels do
    // not fill the last group of eight.
    const Row rows[] = {{640, 480, 1},  {640, 480, 3}, {1000, 999, 8}, {1920, 1080, 0},
                        {20000, 41, 8}, {3, 7, 8},     {1003, 257, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.width << "x" << row.height << " on " << row.threads << " threads");
        const std::vector<std::uint8_t> pixels = screen_like_rgba(row.width, row.height);
        const auto png = encode_png_in_strips(pixels, row.width, row.height, row.threads);
        ASSERT_TRUE(png.has_value());
        const auto decoded = decode_png(*png);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->width, row.width);
        EXPECT_EQ(decoded->height, row.height);
        EXPECT_TRUE(decoded->pixels == pixels);

        // The same picture read where a display server put it.
        const auto server_png =
            encode_png_in_strips(ServerRows(pixels, row.width, row.height).rows(), row.threads);
        ASSERT_TRUE(server_png.has_value());
        const auto server_decoded = decode_png(*server_png);
        ASSERT_TRUE(server_decoded.ok()) << server_decoded.error().message;
        EXPECT_TRUE(server_decoded->pixels == opaque(pixels));
    }
}

TEST(PngImageTest, EncodedImagesDecodeToTheSamePixels) {
    for (PngCompression compression : {PngCompression::Fast, PngCompression::Compact}) {
        for (auto [w, h] : {std::pair{1u, 1u}, {3u, 7u}, {64u, 33u}}) {
            const std::vector<std::uint8_t> pixels = random_rgba(w, h, w * 31 + h);
            const auto png = encode_png(pixels, w, h, compression);
            ASSERT_TRUE(png.ok()) << png.error().message;
            ASSERT_GE(png->size(), 8u);
            EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
            const auto decoded = decode_png(*png);
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            EXPECT_EQ(decoded->width, w);
            EXPECT_EQ(decoded->height, h);
            EXPECT_EQ(decoded->pixels, pixels);

            const auto server_png = encode_png(ServerRows(pixels, w, h).rows(), compression);
            ASSERT_TRUE(server_png.ok()) << server_png.error().message;
            const auto server_decoded = decode_png(*server_png);
            ASSERT_TRUE(server_decoded.ok()) << server_decoded.error().message;
            EXPECT_EQ(server_decoded->pixels, opaque(pixels));
        }
    }
}

TEST(PngImageTest, OtherColourTypesBecomeRgba) {
    // Grey 8-bit: 2×1 pixels 0 and 200.
    auto grey = decode_png(raw_png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {0, 200}));
    ASSERT_TRUE(grey.ok()) << grey.error().message;
    EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 200, 200, 255}));

    // RGB 16-bit (samples given in host order, which the encoder expects): the high byte of
    // each sample is kept.
    auto deep = decode_png(
        raw_png(1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16, {0x34, 0x12, 0xff, 0xff, 0x00, 0x80}));
    ASSERT_TRUE(deep.ok()) << deep.error().message;
    EXPECT_EQ(deep->pixels, (std::vector<std::uint8_t>{0x12, 0xff, 0x80, 255}));

    // Palette with a transparent entry.
    spng_plte palette{};
    palette.n_entries = 2;
    palette.entries[0] = {10, 20, 30, 0};
    palette.entries[1] = {40, 50, 60, 0};
    spng_trns transparency{};
    transparency.n_type3_entries = 1;
    transparency.type3_alpha[0] = 0;
    auto indexed =
        decode_png(raw_png(2, 1, SPNG_COLOR_TYPE_INDEXED, 8, {0, 1}, &palette, &transparency));
    ASSERT_TRUE(indexed.ok()) << indexed.error().message;
    EXPECT_EQ(indexed->pixels, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 255}));

    // Grey with alpha.
    auto grey_alpha = decode_png(raw_png(1, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {90, 7}));
    ASSERT_TRUE(grey_alpha.ok());
    EXPECT_EQ(grey_alpha->pixels, (std::vector<std::uint8_t>{90, 90, 90, 7}));
}

TEST(PngImageTest, RefusesWhatIsNotAWholePng) {
    const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0};
    const std::string text = "hello, this is not an image";
    std::vector<std::uint8_t> truncated =
        *encode_png(random_rgba(20, 20, 1), 20, 20, PngCompression::Compact);
    truncated.resize(truncated.size() / 2);
    for (const auto& bytes : {jpeg, std::vector<std::uint8_t>(text.begin(), text.end()), truncated,
                              std::vector<std::uint8_t>{}}) {
        const auto decoded = decode_png(bytes);
        ASSERT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().message.empty());
    }
    EXPECT_FALSE(encode_png({}, 0, 0, PngCompression::Fast).ok());
}

// Files whose header promises far more samples than their data could hold, as a fuzzer
// found them: refused by their size before 600 MB of RGBA is set aside, while a real image
// that compresses as well as deflate allows still decodes.
TEST(PngImageTest, RefusesAHeaderPromisingMoreThanItsDataCanHold) {
    const std::vector<std::vector<std::uint8_t>> promising_too_much = {
        // 70 bytes: 3 × 50,331,649 samples of 8-bit grey.
        {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
         0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
         0x00, 0x3e, 0x8b, 0x4b, 0x68, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
         0x9c, 0x63, 0x60, 0x68, 0xf8, 0x0f, 0x00, 0x02, 0x03, 0x01, 0x80, 0x24, 0x61, 0xf5,
         0x97, 0x00, 0x00, 0x9c, 0x63, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
        // 42 bytes: 3 × 50,356,225 samples of 1-bit grey, rows of less than a byte.
        {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
         0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00, 0x60, 0x01, 0x01, 0x00, 0x00, 0x00,
         0x00, 0x3e, 0x8b, 0x61, 0xf5, 0x97, 0x00, 0x00, 0x9c, 0x63, 0x49, 0x45, 0x60, 0x82},
    };
    for (const auto& file : promising_too_much) {
        const auto refused = decode_png(file);
        ASSERT_FALSE(refused.ok()) << file.size() << " bytes";
        EXPECT_EQ(refused.error().message, "PNG データが画像の大きさに足りません");
    }

    const std::uint32_t side = 2000;
    const std::vector<std::uint8_t> flat(static_cast<std::size_t>(side) * side * 4, 0);
    const auto png = encode_png(flat, side, side, PngCompression::Compact);
    ASSERT_TRUE(png.ok());
    const auto decoded = decode_png(*png);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded->width, side);

    // A tall 1-bit column compresses close to deflate's limit, filter bytes and all.
    const std::uint32_t tall = 200000;
    const auto column =
        decode_png(raw_png(1, tall, SPNG_COLOR_TYPE_GRAYSCALE, 1, std::vector<std::uint8_t>(tall)));
    ASSERT_TRUE(column.ok()) << column.error().message;
    EXPECT_EQ(column->height, tall);
}

TEST(PngImageTest, CropCopiesTheRectangle) {
    RgbaImage image{random_rgba(5, 4, 9), 5, 4};
    const RgbaImage part = crop_rgba(image, 3, 1, 2, 3);
    ASSERT_EQ(part.pixels.size(), 2u * 3 * 4);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(part.pixels[(y * 2 + x) * 4 + c],
                          image.pixels[((y + 1) * 5 + x + 3) * 4 + c]);
}

}  // namespace
}  // namespace dovrenik
