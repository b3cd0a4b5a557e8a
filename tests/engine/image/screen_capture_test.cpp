#include "engine/image/screen_capture.hpp"
#include "engine/image/template_match.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace dovrenik {
namespace {

// Monitors whose pixels tell where they come from: R = monitor, G = x % 256, B = y % 256.
class FakeLayer : public CaptureLayer {
  public:
    std::vector<MonitorInfo> monitors;
    bool list_fails = false;
    int list_calls = 0;
    std::vector<std::uint64_t> captured;

    Result<std::vector<MonitorInfo>> list_monitors() override {
        ++list_calls;
        if (list_fails) return make_error("list failed");
        return monitors;
    }
    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        captured.push_back(monitor.id);
        RgbaImage whole;
        whole.width = monitor.width.value_or(0);
        whole.height = monitor.height.value_or(0);
        whole.pixels.resize(static_cast<std::size_t>(whole.width) * whole.height * 4);
        for (std::uint32_t y = 0; y < whole.height; ++y)
            for (std::uint32_t x = 0; x < whole.width; ++x) {
                std::uint8_t* p =
                    &whole.pixels[(static_cast<std::size_t>(y) * whole.width + x) * 4];
                p[0] = static_cast<std::uint8_t>(monitor.id);
                p[1] = static_cast<std::uint8_t>(x);
                p[2] = static_cast<std::uint8_t>(y);
                p[3] = 255;
            }
        return cut_monitor_area(whole, area);
    }
};

MonitorInfo monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                    std::uint64_t id) {
    return MonitorInfo{x, y, w, h, id};
}

void expect_pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint8_t id,
                  std::uint32_t source_x, std::uint32_t source_y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    EXPECT_EQ(p[0], id);
    EXPECT_EQ(p[1], static_cast<std::uint8_t>(source_x));
    EXPECT_EQ(p[2], static_cast<std::uint8_t>(source_y));
    EXPECT_EQ(p[3], 255);
}

TEST(ScreenCaptureTest, RefusesEmptySizesWithoutListing) {
    FakeLayer layer;
    layer.monitors = {monitor(0, 0, 100, 100, 1)};
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}}) {
        auto image = capture_region(layer, 10, 10, w, h);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error().message, "幅・高さは正の値が必要です");
    }
    EXPECT_EQ(layer.list_calls, 0);
}

TEST(ScreenCaptureTest, RegionIsCutAtTheChosenMonitorsEdge) {
    FakeLayer layer;
    layer.monitors = {monitor(0, 0, 1920, 1080, 1), monitor(1920, 0, 1280, 1024, 2)};
    auto left = capture_region(layer, 1900, 100, 100, 50);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(left->width, 20u);
    EXPECT_EQ(left->height, 50u);
    EXPECT_EQ(left->pixels.size(), 20u * 50 * 4);
    expect_pixel(*left, 0, 0, 1, 1900, 100);
    expect_pixel(*left, 19, 49, 1, 1919, 149);

    auto right = capture_region(layer, 2000, 100, 100, 50);
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(right->width, 100u);
    EXPECT_EQ(right->height, 50u);
    expect_pixel(*right, 0, 0, 2, 80, 100);
    expect_pixel(*right, 99, 49, 2, 179, 149);

    // Below the right monitor's bottom edge only what it has is returned.
    auto bottom = capture_region(layer, 3000, 1000, 500, 500);
    ASSERT_TRUE(bottom.ok());
    EXPECT_EQ(bottom->width, 200u);
    EXPECT_EQ(bottom->height, 24u);
}

TEST(ScreenCaptureTest, PointsOutsideEveryMonitorUseTheFirst) {
    FakeLayer layer;
    layer.monitors = {monitor(0, 0, 1920, 1080, 1)};
    auto above_left = capture_region(layer, -50, -50, 10, 10);
    ASSERT_TRUE(above_left.ok());
    EXPECT_EQ(above_left->width, 10u);
    expect_pixel(*above_left, 0, 0, 1, 0, 0);

    auto beyond = capture_region(layer, 5000, 100, 10, 10);
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(beyond->width, 0u);
    EXPECT_TRUE(beyond->pixels.empty());

    auto one = capture_region(layer, 7, 9, 1, 1);
    ASSERT_TRUE(one.ok());
    ASSERT_EQ(one->pixels.size(), 4u);
    expect_pixel(*one, 0, 0, 1, 7, 9);
}

TEST(ScreenCaptureTest, ListingFailuresAndEmptyLists) {
    FakeLayer layer;
    auto empty = capture_region(layer, 0, 0, 5, 5);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "モニターが見つかりません");
    auto full_empty = capture_full_screen(layer);
    ASSERT_FALSE(full_empty.ok());
    EXPECT_EQ(full_empty.error().message, "モニターが見つかりません");

    layer.list_fails = true;
    auto failed = capture_full_screen(layer);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "list failed");
    EXPECT_EQ(layer.list_calls, 5);  // a full-screen capture lists twice
}

TEST(ScreenCaptureTest, FullScreenIsTheFirstMonitorsSizeAtTheOrigin) {
    FakeLayer layer;
    layer.monitors = {monitor(1920, 0, 1280, 1024, 1), monitor(0, 0, 1000, 700, 2)};
    auto image = capture_full_screen(layer);
    ASSERT_TRUE(image.ok());
    // The second monitor holds (0, 0); the request of 1280 × 1024 is trimmed to its size.
    EXPECT_EQ(layer.captured, std::vector<std::uint64_t>{2});
    EXPECT_EQ(image->width, 1000u);
    EXPECT_EQ(image->height, 700u);
    EXPECT_EQ(layer.list_calls, 2);

    // Unreadable sizes of the first monitor count as 1920 × 1080.
    FakeLayer unreadable;
    unreadable.monitors = {MonitorInfo{0, 0, std::nullopt, std::nullopt, 3},
                           monitor(0, 0, 2500, 1500, 4)};
    auto fallback = capture_full_screen(unreadable);
    ASSERT_TRUE(fallback.ok());
    // The first monitor's width counts as 0 when choosing, so the second holds (0, 0).
    EXPECT_EQ(unreadable.captured, std::vector<std::uint64_t>{4});
    EXPECT_EQ(fallback->width, 1920u);
    EXPECT_EQ(fallback->height, 1080u);
}

TEST(ScreenCaptureTest, GreyFullScreenComesFromTheSameMonitorAndRectangle) {
    FakeLayer layer;
    layer.monitors = {monitor(1920, 0, 1280, 1024, 1), monitor(0, 0, 1000, 700, 2)};
    auto colour = capture_full_screen(layer);
    ASSERT_TRUE(colour.ok());
    GreyImage grey;
    ASSERT_TRUE(capture_full_screen_grey(layer, grey).ok());
    EXPECT_EQ(layer.captured, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(grey.width, 1000u);
    EXPECT_EQ(grey.height, 700u);
    EXPECT_EQ(grey.pixels, to_grayscale(colour->pixels, colour->width, colour->height));

    FakeLayer broken;
    broken.list_fails = true;
    auto failed = capture_full_screen_grey(broken, grey);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "list failed");
    FakeLayer empty;
    auto none = capture_full_screen_grey(empty, grey);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "モニターが見つかりません");
}

TEST(ScreenCaptureTest, FullScreenRowsAreTheColourCapture) {
    FakeLayer layer;
    layer.monitors = {monitor(1920, 0, 1280, 1024, 1), monitor(0, 0, 1000, 700, 2)};
    auto colour = capture_full_screen(layer);
    ASSERT_TRUE(colour.ok());
    std::vector<std::uint8_t> seen;
    int calls = 0;
    ASSERT_TRUE(read_full_screen_rows(layer, [&](const PixelRows& rows) {
                    ++calls;
                    EXPECT_EQ(rows.width, 1000u);
                    EXPECT_EQ(rows.height, 700u);
                    EXPECT_EQ(rows.order, PixelOrder::Rgba);
                    for (std::uint32_t y = 0; y < rows.height; ++y)
                        seen.insert(seen.end(), rows.row(y), rows.row(y) + rows.width * 4);
                }).ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(layer.captured, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(seen, colour->pixels);

    FakeLayer broken;
    broken.list_fails = true;
    auto failed = read_full_screen_rows(broken, [&](const PixelRows&) { ++calls; });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "list failed");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace dovrenik
