/*
 * Compares the tile-wise correlation of a grey screen and template with sums computed directly in
 * integers. For each pair of pictures one TileCorrelator is prepared, its tiles are correlated in
 * turn, and each window position is recomputed by brute force. Both sides subtract the same
 * offsets, one fixed for the template and one reported with each tile, which is what makes them
 * comparable. The error found is then measured against the bound the tile itself states.
 */
#include "engine/image/frequency_correlation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

// One byte per pixel, rows packed without padding; at() does no range check.
struct Grey {
    std::uint32_t width, height;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

// Pixels are asked for row by row from the left, so a value function that draws random numbers
// fills the picture in that order.
Grey make(std::uint32_t width, std::uint32_t height,
          const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value) {
    Grey grey{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) grey.pixels[y * width + x] = value(x, y);
    return grey;
}

// Every value of every tile against the exact integer sum, and the largest error found as
// a share of the stated bound.
double worst_share_of_bound(const Grey& screen, const Grey& templ) {
    TileCorrelator correlator;
    EXPECT_TRUE(correlator.prepare(screen.width, screen.height, templ.pixels, templ.width,
                                   templ.height, 4));
    const std::int64_t b = correlator.template_offset();
    std::int64_t offset_sum = 0;
    for (std::uint8_t t : templ.pixels) offset_sum += t - b;
    EXPECT_EQ(offset_sum, correlator.template_offset_sum());
    double worst = 0;
    // Counted over all tiles: a 300x200 screen with a 64x64 template must give 237 * 137 = 32469
    // windows, and a template as large as the screen just one.
    std::uint64_t windows = 0;
    for (std::size_t index = 0; index < correlator.tile_count(); ++index) {
        // Taken anew for each tile and held until the comparisons with terms.values are done.
        const TileCorrelator::Lease lease(correlator);
        const TileCrossTerms terms = correlator.correlate(screen.pixels.data(), index, lease);
        const WindowTile tile = correlator.tile(index);
        for (std::uint32_t v = 0; v < tile.height; ++v) {
            for (std::uint32_t u = 0; u < tile.width; ++u) {
                // The screen offset and the bound come with each tile's terms, so the exact sum
                // has to use those of the current tile.
                std::int64_t exact = 0;
                for (std::uint32_t j = 0; j < templ.height; ++j)
                    for (std::uint32_t i = 0; i < templ.width; ++i)
                        exact += (screen.at(tile.x + u + i, tile.y + v + j) - terms.screen_offset) *
                                 (templ.at(i, j) - b);
                // Rows of values lie stride apart, which need not equal the tile's width.
                const double error =
                    std::abs(terms.values[v * terms.stride + u] - static_cast<double>(exact));
                EXPECT_LE(error, terms.error_bound) << "window " << tile.x + u << "," << tile.y + v;
                // A bound of zero cannot be divided by; the check above has then already demanded
                // an error of exactly zero.
                if (terms.error_bound > 0) worst = std::max(worst, error / terms.error_bound);
                ++windows;
            }
        }
    }
    // The tiles cover every window once.
    EXPECT_EQ(windows,
              std::uint64_t{screen.width - templ.width + 1} * (screen.height - templ.height + 1));
    return worst;
}

TEST(FrequencyCorrelationTest, EveryValueLiesWithinItsTilesBound) {
    // The seed is fixed and the cases share this generator, so inserting or reordering a random
    // picture changes the ones built after it.
    std::mt19937 random(21);
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 1);
    auto noise = [&](std::uint32_t, std::uint32_t) { return std::uint8_t(byte(random)); };
    auto extremes = [&](std::uint32_t, std::uint32_t) { return std::uint8_t(coin(random) * 255); };
    auto checker = [](std::uint32_t x, std::uint32_t y) { return std::uint8_t((x + y) % 2 * 255); };
    auto gradient = [](std::uint32_t x, std::uint32_t y) {
        // Wraps from 255 back to 0, for example at x = 85, y = 1, so the ramp also has sharp
        // edges.
        return std::uint8_t((x * 3 + y) % 256);
    };
    auto flat = [](std::uint32_t, std::uint32_t) { return std::uint8_t(200); };
    struct Case {
        std::string name;
        Grey screen, templ;
    };
    const Case cases[] = {
        {"noise 64x64", make(300, 200, noise), make(64, 64, noise)},
        {"extremes 64x64", make(300, 200, extremes), make(64, 64, extremes)},
        {"checkerboard, extreme template", make(260, 150, checker), make(33, 47, extremes)},
        {"gradient, 1x1", make(90, 40, gradient), make(1, 1, noise)},
        {"flat screen", make(120, 80, flat), make(16, 9, noise)},
        {"extremes, wide template", make(400, 160, extremes), make(130, 70, extremes)},
        {"template as large as the screen", make(70, 50, noise), make(70, 50, noise)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double share = worst_share_of_bound(c.screen, c.templ);
        // Stricter than the check on each window, which also accepts an error equal to the bound.
        EXPECT_LT(share, 1.0);
    }
}

}  // namespace
}  // namespace dovrenik
