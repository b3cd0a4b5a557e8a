/*
 * Tests region and full-screen capture without a real display. A fake layer hands out a chosen
 * monitor list and paints pictures whose pixels encode monitor and position, so a test can tell
 * from a returned pixel where it was cut. A test fills the list, calls a capture function and
 * compares sizes, pixels, error messages or the calls that the layer recorded. Source coordinates
 * given to expect_pixel are pixels of the monitor, not points of the desktop. The grey and
 * row-reading forms are held against the colour capture of the same monitors.
 */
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
    // Ids in the order of the captures; comparing the whole list also proves how many captures
    // were made.
    std::vector<std::uint64_t> captured;
    // The area as the code under test asked for it, before it is cut to the picture.
    std::vector<MonitorArea> areas;

    Result<std::vector<MonitorInfo>> list_monitors() override {
        // Counted before the failure branch, so a failed listing counts as well.
        ++list_calls;
        if (list_fails) return make_error("list failed");
        return monitors;
    }
    Result<RgbaImage> capture_monitor(const MonitorInfo& monitor,
                                      const MonitorArea& area) override {
        captured.push_back(monitor.id);
        areas.push_back(area);
        RgbaImage whole;
        // Pixel size wins over desktop size: a monitor 960 wide with pixel_width 1920 is painted
        // 1920 columns wide. With neither known the picture is 0 × 0, so a test of unknown sizes
        // has to look at the recorded area instead of the image.
        whole.width = monitor.pixel_width.value_or(monitor.width.value_or(0));
        whole.height = monitor.pixel_height.value_or(monitor.height.value_or(0));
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
        // The cut is left to the engine's helper, so the rule for areas that reach past the
        // picture is not repeated here.
        return cut_monitor_area(whole, area);
    }
};

MonitorInfo monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                    std::uint64_t id) {
    // The pixel sizes stay at their defaults, so FakeLayer paints one pixel per desktop unit.
    return MonitorInfo{x, y, w, h, id};
}

// Source positions wrap as in the fake: 1900 is compared as 1900 - 7 × 256 = 108. Sources a
// multiple of 256 apart look alike, which is why the tests check sizes as well. The caller must
// make sure that (x, y) lies inside the image.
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
    // The first element names the pair type that the bare braces after it take. Each side is tried
    // with zero and with a negative value.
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
    // The region's start chooses the monitor: column 1900 lies on the first, whose right edge is
    // 1920, so 20 of the 100 columns remain and nothing is added from the second.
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
    // 2000 - 1920 = 80 is the column within the second monitor; the row is unchanged because both
    // monitors start at 0.
    expect_pixel(*right, 0, 0, 2, 80, 100);
    expect_pixel(*right, 99, 49, 2, 179, 149);

    // Below the right monitor's bottom edge only what it has is returned.
    auto bottom = capture_region(layer, 3000, 1000, 500, 500);
    ASSERT_TRUE(bottom.ok());
    // The monitor ends at 1920 + 1280 = 3200 and 1024, which leaves 3200 - 3000 = 200 columns and
    // 1024 - 1000 = 24 rows.
    EXPECT_EQ(bottom->width, 200u);
    EXPECT_EQ(bottom->height, 24u);
}

TEST(ScreenCaptureTest, PointsOutsideEveryMonitorUseTheFirst) {
    FakeLayer layer;
    layer.monitors = {monitor(0, 0, 1920, 1080, 1)};
    // The start moves to the monitor's corner while the size stays 10: the region is not shortened
    // by the part that lies outside.
    auto above_left = capture_region(layer, -50, -50, 10, 10);
    ASSERT_TRUE(above_left.ok());
    EXPECT_EQ(above_left->width, 10u);
    expect_pixel(*above_left, 0, 0, 1, 0, 0);

    // To the right of the only monitor there is nothing to cut, which gives an empty image and not
    // an error.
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
    // The list is empty but the listing succeeds; this has its own message, while a failed listing
    // passes the layer's message through.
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
    EXPECT_EQ(layer.list_calls, 3);  // a full-screen capture lists once
}

TEST(ScreenCaptureTest, FullScreenIsTheWholeMonitorAtTheOriginWhereverItIsListed) {
    // [monitors], the one captured, the capture's size.
    struct Case {
        std::vector<MonitorInfo> monitors;
        std::uint64_t captured;
        std::uint32_t width, height;
    };
    // For the monitor at (-100, -50) the visible part ends at -100 + 1920 = 1820 and -50 + 1080 =
    // 1030.
    const std::vector<Case> cases = {
        // The origin listed second, smaller or larger than the first: all of it.
        {{monitor(1920, 0, 1280, 1024, 1), monitor(0, 0, 1000, 700, 2)}, 2, 1000, 700},
        {{monitor(1920, 0, 1366, 768, 1), monitor(0, 0, 1920, 1080, 2)}, 2, 1920, 1080},
        // Above and left of the origin: from the origin to the monitor's edges.
        {{monitor(-100, -50, 1920, 1080, 3)}, 3, 1820, 1030},
        // Unreadable sizes: the first counts as 0 wide when choosing, so the second holds
        // the origin; a lone monitor of unknown size is asked for 1920 × 1080.
        {{MonitorInfo{0, 0, std::nullopt, std::nullopt, 4}, monitor(0, 0, 2500, 1500, 5)},
         5,
         2500,
         1500},
    };
    for (const Case& test : cases) {
        FakeLayer layer;
        layer.monitors = test.monitors;
        auto image = capture_full_screen(layer);
        ASSERT_TRUE(image.ok());
        // A single entry means that the chosen monitor was captured once and no other was touched.
        EXPECT_EQ(layer.captured, std::vector<std::uint64_t>{test.captured});
        EXPECT_EQ(image->width, test.width);
        EXPECT_EQ(image->height, test.height);
        EXPECT_EQ(layer.list_calls, 1);
    }
    FakeLayer unknown;
    unknown.monitors = {MonitorInfo{0, 0, std::nullopt, std::nullopt, 6}};
    ASSERT_TRUE(capture_full_screen(unknown).ok());
    // The fake paints this monitor 0 × 0, so the assumed size shows only in the requested area.
    ASSERT_EQ(unknown.areas.size(), 1u);
    EXPECT_EQ(unknown.areas[0].width, 1920u);
    EXPECT_EQ(unknown.areas[0].height, 1080u);
}

// A monitor at (1000, 0) shown at scale 2: 960 × 540 on the desktop, 1920 × 1080 pixels.
MonitorInfo scaled_monitor(std::uint64_t id) {
    MonitorInfo scaled = monitor(1000, 0, 960, 540, id);
    scaled.pixel_width = 1920;
    scaled.pixel_height = 1080;
    return scaled;
}

TEST(ScreenCaptureTest, AScaledMonitorGivesEveryPixelOfTheDesktopRectangle) {
    FakeLayer layer;
    layer.monitors = {monitor(0, 0, 1000, 700, 1), scaled_monitor(2)};
    // One desktop point is 2 × 2 pixels, the point's own first.
    auto point = capture_region(layer, 1010, 20, 1, 1);
    ASSERT_TRUE(point.ok());
    EXPECT_EQ(point->width, 2u);
    EXPECT_EQ(point->height, 2u);
    // (1010 - 1000) × 2 = 20 and 20 × 2 = 40: the offset is taken in desktop units first and
    // scaled afterwards.
    expect_pixel(*point, 0, 0, 2, 20, 40);
    expect_pixel(*point, 1, 1, 2, 21, 41);
    // The lower right quarter is there, up to the last pixel.
    auto corner = capture_region(layer, 1480, 270, 1000, 1000);
    ASSERT_TRUE(corner.ok());
    // The start is (480, 270) within the monitor, which is pixel (960, 540); 1920 - 960 columns
    // and 1080 - 540 rows remain.
    EXPECT_EQ(corner->width, 960u);
    EXPECT_EQ(corner->height, 540u);
    expect_pixel(*corner, 959, 539, 2, 1919, 1079);

    // At the origin the whole picture, every pixel a desktop point of half a unit.
    FakeLayer origin;
    MonitorInfo at_origin = scaled_monitor(3);
    at_origin.x = 0;
    origin.monitors = {at_origin};
    GreyImage grey;
    ASSERT_TRUE(capture_full_screen_grey(origin, grey).ok());
    EXPECT_EQ(grey.width, 1920u);
    EXPECT_EQ(grey.height, 1080u);
    // Holds grey by reference, so after the next capture the same lambda answers with the new
    // placement.
    const auto point_of = [&](std::uint32_t x, std::uint32_t y) {
        const CapturePlacement::Point desktop = grey.placement.desktop_point(x, y);
        return std::pair{desktop.x, desktop.y};
    };
    EXPECT_EQ(point_of(0, 0), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // 1919 / 2 and 1079 / 2 are rounded down, so both pixels of a pair name the same desktop
    // point.
    EXPECT_EQ(point_of(1919, 1079), (std::pair<std::int64_t, std::int64_t>{959, 539}));
    EXPECT_EQ(point_of(101, 50), (std::pair<std::int64_t, std::int64_t>{50, 25}));

    // A monitor that starts above and left of the origin: pixels name desktop points
    // from the origin on.
    FakeLayer shifted;
    shifted.monitors = {monitor(-100, -50, 1920, 1080, 4)};
    ASSERT_TRUE(capture_full_screen_grey(shifted, grey).ok());
    // This is pixel (100, 50) of the monitor; the placement must count from the cut, not from the
    // monitor's corner at (-100, -50).
    EXPECT_EQ(point_of(0, 0), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    EXPECT_EQ(point_of(30, 40), (std::pair<std::int64_t, std::int64_t>{30, 40}));
}

TEST(ScreenCaptureTest, GreyFullScreenComesFromTheSameMonitorAndRectangle) {
    FakeLayer layer;
    layer.monitors = {monitor(1920, 0, 1280, 1024, 1), monitor(0, 0, 1000, 700, 2)};
    auto colour = capture_full_screen(layer);
    ASSERT_TRUE(colour.ok());
    GreyImage grey;
    ASSERT_TRUE(capture_full_screen_grey(layer, grey).ok());
    // One entry comes from the colour capture, the other from the grey one.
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
    // The callback copies the bytes while it runs; nothing reads the rows after the call has
    // returned.
    ASSERT_TRUE(read_full_screen_rows(layer, [&](const PixelRows& rows) {
                    ++calls;
                    EXPECT_EQ(rows.width, 1000u);
                    EXPECT_EQ(rows.height, 700u);
                    EXPECT_EQ(rows.order, PixelOrder::Rgba);
                    // Going through row(y) keeps the comparison independent of whether the rows
                    // lie back to back in memory.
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
    // Still 1 from the first layer: when listing fails the callback is not run.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace dovrenik
