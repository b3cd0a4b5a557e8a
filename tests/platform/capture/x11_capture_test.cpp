// Capture against the private Xvfb of tests/platform/x11/run-with-x: known pixels drawn into a
// window of our own and onto the root window, captured through both the shared-memory and
// the plain path, and monitor lists made up with RandR.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "engine/image/png_image.hpp"
#include "engine/image/screen_capture.hpp"
#include "engine/image/template_match.hpp"
#include "platform/capture/session_capture.hpp"
#include "platform/capture/x11_capture.hpp"
#include "service/screen_image.hpp"

namespace dovrenik::capture {
namespace {

// Checks screen captures against a picture whose colours can be computed for each position. The
// suite's setup paints the root and one window over a single connection and waits until the server
// has drawn them; the tests then build capture layers of their own and compare what they return
// with the same colour functions. Connection and window are shared by the whole suite, so a test
// must leave the picture as it found it. Monitors belong to the server and outlive a test, so each
// fixture deletes those it added.
constexpr std::int32_t kWindowX = 100, kWindowY = 50;
constexpr std::uint32_t kWindowWidth = 200, kWindowHeight = 100;

// The colour drawn at (x, y) of the test window.
std::uint8_t red_at(std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x); }
// Doubling stays in range: the last row, 99, gives 198.
std::uint8_t green_at(std::uint32_t, std::uint32_t y) { return static_cast<std::uint8_t>(y * 2); }
// The product wraps modulo 256: at (199, 99) it is 19701, stored as 245. Drawing and checking both
// call this function, so they wrap alike.
std::uint8_t blue_at(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * y); }

// Waits for a round trip. The server handles one connection's requests in order, so once this
// reply is back, everything sent before it has been carried out. The reply itself is of no
// interest and is freed.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Holds the painted screen for the suite and the made-up monitors for a single test. GoogleTest
// builds a new fixture object per test, so the static members persist while the monitor list
// starts empty.
class X11CaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        connection_ = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for; a
        // null test would not notice it.
        ASSERT_FALSE(xcb_connection_has_error(connection_)) << "no X server (run under run-with-x)";
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // The image upload below states depth 24 and packs four bytes per pixel, which a root of
        // another depth would not accept.
        ASSERT_EQ(screen_->root_depth, 24);
        // The server ignores monitor requests of clients that have not asked for RandR 1.5.
        std::free(xcb_randr_query_version_reply(
            connection_, xcb_randr_query_version(connection_, 1, 6), nullptr));

        // A flat root colour outside the window.
        const std::uint32_t background = 0x123456;
        // A new background pixel does not repaint what is already on screen; the clear that
        // follows does. Its width and height of 0 mean up to the far edges, so the whole root is
        // filled.
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &background);
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);

        // A window the window manager leaves alone, with a gradient in it.
        window_ = xcb_generate_id(connection_);
        // Values are read in ascending order of the mask bits, not in the order the mask is
        // written: background pixel 0, override-redirect 1, then the event mask.
        const std::uint32_t values[] = {0, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, kWindowX,
                          kWindowY, kWindowWidth, kWindowHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        // Drawing into a window that is not yet visible can be lost, so the picture waits for the
        // first Expose. Other events are freed and skipped, and a null event means the connection
        // broke.
        for (;;) {
            xcb_generic_event_t* event = xcb_wait_for_event(connection_);
            ASSERT_NE(event, nullptr);
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            const bool exposed = (event->response_type & 0x7f) == XCB_EXPOSE;
            std::free(event);
            if (exposed) break;
        }
        std::vector<std::uint8_t> rows(std::size_t{kWindowWidth} * kWindowHeight * 4);
        for (std::uint32_t y = 0; y < kWindowHeight; ++y)
            for (std::uint32_t x = 0; x < kWindowWidth; ++x) {
                // Rows are packed without padding. Pixel (7, 9) starts at (9 * 200 + 7) * 4 = 7228
                // and holds 63, 18, 7, 0.
                std::uint8_t* p = &rows[(y * kWindowWidth + x) * 4];
                // The bytes go blue, green, red, and a filler the depth-24 window ignores.
                // Captures come back as red, green, blue, 255, so the checks use the opposite
                // order.
                p[0] = blue_at(x, y), p[1] = green_at(x, y), p[2] = red_at(x, y), p[3] = 0;
            }
        const xcb_gcontext_t context = xcb_generate_id(connection_);
        xcb_create_gc(connection_, context, window_, 0, nullptr);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context, kWindowWidth,
                      kWindowHeight, 0, 0, 0, 24, static_cast<std::uint32_t>(rows.size()),
                      rows.data());
        xcb_free_gc(connection_, context);
        // The capture layers are not given this connection, and requests on separate connections
        // have no fixed order. Without the wait a capture could run before the gradient is there.
        sync(connection_);
    }

    static void TearDownTestSuite() {
        // Closing the connection also makes the server destroy the window, so it needs no destroy
        // request.
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    void TearDown() override {
        // Runs after a failed assertion too. A monitor left behind would change the monitor count
        // and the full-screen size that later tests expect.
        for (const std::string& name : added_monitors_) {
            (void)!std::system(fmt::format("xrandr --delmonitor {}", name).c_str());
        }
    }

    // With xrandr, as a user would: the server keeps a monitor made up so until it is
    // deleted.
    void add_monitor(const std::string& name, std::int16_t x, std::int16_t y, std::uint16_t width,
                     std::uint16_t height, bool primary = false) {
        // xrandr wants pixels/millimetres for each side, then the offset: 960 by 1080 at (960, 0)
        // becomes 960/240x1080/270+960+0.
        const std::string geometry =
            fmt::format("{}/{}x{}/{}+{}+{}", width, width / 4, height, height / 4, x, y);
        // A leading * makes the monitor primary, and "none" ties it to no output. A failed
        // assertion here leaves this helper but not the calling test, which then stops at its own
        // check of the monitor count.
        ASSERT_EQ(std::system(fmt::format("xrandr --setmonitor {}{} {} none", primary ? "*" : "",
                                          name, geometry)
                                  .c_str()),
                  0)
            << name;
        // Reached only when xrandr succeeded, so the teardown deletes just what exists.
        added_monitors_.push_back(name);
    }

    // The expected count includes the server's own monitor: two added ones make three. A failed
    // listing counts as not visible.
    bool made_up_monitors_visible(std::size_t expected) {
        auto monitors = make_x11_capture()->list_monitors();
        return monitors.ok() && monitors->size() == expected;
    }

    // The origin is the screen position of the image's first pixel. Each pixel is moved into
    // window coordinates and must hold the gradient inside the window, the root colour outside.
    // The first mismatch ends the helper, not the test; an empty image has nothing to compare and
    // passes.
    static void expect_window_pixels(const RgbaImage& image, std::int32_t origin_x,
                                     std::int32_t origin_y) {
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                // Signed 64-bit arithmetic keeps positions left of or above the window negative
                // instead of wrapping. With origin (95, 47), pixel (0, 0) gives (-5, -3), which is
                // root, and pixel (12, 12) gives (7, 9), which is 7, 18, 63.
                const std::int64_t wx = origin_x + std::int64_t{x} - kWindowX;
                const std::int64_t wy = origin_y + std::int64_t{y} - kWindowY;
                const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
                const bool inside = wx >= 0 && wy >= 0 && wx < kWindowWidth && wy < kWindowHeight;
                const std::uint8_t expected[4] = {inside ? red_at(wx, wy) : std::uint8_t{0x12},
                                                  inside ? green_at(wx, wy) : std::uint8_t{0x34},
                                                  inside ? blue_at(wx, wy) : std::uint8_t{0x56},
                                                  255};
                ASSERT_EQ(std::vector<std::uint8_t>(p, p + 4),
                          std::vector<std::uint8_t>(expected, expected + 4))
                    << "at " << x << "," << y;
            }
    }

    static inline xcb_connection_t* connection_ = nullptr;
    static inline xcb_screen_t* screen_ = nullptr;
    static inline xcb_window_t window_ = 0;
    std::vector<std::string> added_monitors_;
};

TEST_F(X11CaptureTest, XvfbListsOneMonitorThatIsNotPrimary) {
    auto layer = make_x11_capture();
    auto monitors = layer->list_monitors();
    ASSERT_TRUE(monitors.ok()) << monitors.error().message;
    // Holds only while no made-up monitor remains on the server. The size matters elsewhere too:
    // the edge and full-screen checks count on 1920 by 1080.
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_EQ((*monitors)[0].x, 0);
    EXPECT_EQ((*monitors)[0].y, 0);
    EXPECT_EQ((*monitors)[0].width, 1920u);
    EXPECT_EQ((*monitors)[0].height, 1080u);
}

TEST_F(X11CaptureTest, RegionsHoldTheDrawnPixelsThroughBothPaths) {
    for (SharedMemory mode : {SharedMemory::UseWhenOffered, SharedMemory::Never}) {
        auto layer = make_x11_capture({}, mode);
        // The window with a margin of root around it.
        auto image = capture_region(*layer, kWindowX - 5, kWindowY - 3, kWindowWidth + 10,
                                    kWindowHeight + 6);
        ASSERT_TRUE(image.ok()) << image.error().message;
        // The margin is 5 columns on either side and 3 rows above and below, so an image shifted
        // by one pixel shows up at the window's border.
        EXPECT_EQ(image->width, kWindowWidth + 10);
        EXPECT_EQ(image->height, kWindowHeight + 6);
        expect_window_pixels(*image, kWindowX - 5, kWindowY - 3);

        auto one = capture_region(*layer, kWindowX + 7, kWindowY + 9, 1, 1);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(one->pixels,
                  (std::vector<std::uint8_t>{red_at(7, 9), green_at(7, 9), blue_at(7, 9), 255}));

        // Beyond the right edge: cut, not an error.
        auto edge = capture_region(*layer, 1900, 1000, 100, 100);
        ASSERT_TRUE(edge.ok());
        // 1920 - 1900 leaves 20 columns and 1080 - 1000 leaves 80 rows.
        EXPECT_EQ(edge->width, 20u);
        EXPECT_EQ(edge->height, 80u);
        auto outside = capture_region(*layer, 5000, 100, 10, 10);
        // A region wholly off the screen succeeds with an empty image, so callers have to look at
        // the size as well as at ok().
        ASSERT_TRUE(outside.ok());
        EXPECT_EQ(outside->width, 0u);
        EXPECT_TRUE(outside->pixels.empty());
    }
}

TEST_F(X11CaptureTest, SharedMemoryAndPlainCapturesAreIdentical) {
    auto shared = capture_full_screen(*make_x11_capture({}, SharedMemory::UseWhenOffered));
    auto plain = capture_full_screen(*make_x11_capture({}, SharedMemory::Never));
    // The captures are taken one after the other; they can match byte for byte because nothing on
    // the screen changes in between.
    ASSERT_TRUE(shared.ok() && plain.ok());
    EXPECT_EQ(shared->width, 1920u);
    EXPECT_EQ(shared->height, 1080u);
    EXPECT_EQ(shared->pixels.size(), 1920u * 1080 * 4);
    EXPECT_TRUE(shared->pixels == plain->pixels);
    // The cut starts 10 pixels left of and above the window, so root colour and gradient are both
    // compared.
    expect_window_pixels(cut_monitor_area(*shared, {90, 40, 230, 130}), 90, 40);
}

TEST_F(X11CaptureTest, GreyCapturesAreTheGreyOfTheColourCaptures) {
    for (SharedMemory mode : {SharedMemory::UseWhenOffered, SharedMemory::Never}) {
        auto layer = make_x11_capture({}, mode);
        auto colour = capture_full_screen(*layer);
        ASSERT_TRUE(colour.ok());
        GreyImage grey;
        grey.pixels.assign(7, 0);  // a stale buffer of the wrong size is resized
        ASSERT_TRUE(capture_full_screen_grey(*layer, grey).ok());
        EXPECT_EQ(grey.width, colour->width);
        EXPECT_EQ(grey.height, colour->height);
        // The colour capture serves as the reference, so the grey path has to round exactly as
        // to_grayscale does.
        EXPECT_TRUE(grey.pixels == to_grayscale(colour->pixels, colour->width, colour->height));
    }
}

// The PNG is encoded from the server's own rows; it must hold the colour capture's pixels.
TEST_F(X11CaptureTest, PngCapturesDecodeToTheColourCapturesPixels) {
    for (SharedMemory mode : {SharedMemory::UseWhenOffered, SharedMemory::Never}) {
        auto layer = make_x11_capture({}, mode);
        auto colour = capture_full_screen(*layer);
        ASSERT_TRUE(colour.ok());
        for (int round = 0; round < 2; ++round) {  // the second one reuses the segment
            auto text = capture_full_screen_png_base64(*layer);
            ASSERT_TRUE(text.ok()) << text.error().message;
            auto bytes = base64_decode(*text);
            ASSERT_TRUE(bytes.ok());
            auto decoded = decode_png(*bytes);
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            EXPECT_EQ(decoded->width, colour->width);
            EXPECT_EQ(decoded->height, colour->height);
            EXPECT_TRUE(decoded->pixels == colour->pixels);
        }
    }
    // Making the layer succeeds even for a display that cannot be reached; the capture call is
    // what reports the failure, naming the display.
    auto refused = capture_full_screen_png_base64(*make_x11_capture(":987"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "X サーバーに接続できません (:987)");
}

TEST_F(X11CaptureTest, RegionAcrossAMonitorEdgeIsCut) {
    add_monitor("dovrenik-left", 0, 0, 960, 1080);
    add_monitor("dovrenik-right", 960, 0, 960, 1080);
    ASSERT_TRUE(made_up_monitors_visible(3)) << "the X server did not keep the made-up monitors";
    auto layer = make_x11_capture();
    auto monitors = layer->list_monitors();
    ASSERT_TRUE(monitors.ok());
    ASSERT_EQ(monitors->size(), 3u);  // ours, then the server's own "screen"
    EXPECT_EQ((*monitors)[0].width, 960u);
    EXPECT_EQ((*monitors)[1].x, 960);

    auto left = capture_region(*layer, 950, 10, 40, 20);
    ASSERT_TRUE(left.ok());
    // The region spans columns 950 to 989 and the left monitor ends at 959, so 10 columns remain.
    // The part on the right monitor is dropped, not joined on.
    EXPECT_EQ(left->width, 10u);
    EXPECT_EQ(left->height, 20u);

    // Draw-free check of the right monitor: its pixels are the root colour, and the cut
    // starts at its own column 40.
    auto right = capture_region(*layer, 1000, 10, 40, 20);
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(right->width, 40u);
    EXPECT_EQ(std::vector<std::uint8_t>(right->pixels.begin(), right->pixels.begin() + 4),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 255}));

    // The window straddles nothing here; a region over it from the left monitor keeps it.
    auto window = capture_region(*layer, kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window.ok());
    expect_window_pixels(*window, kWindowX, kWindowY);

    // The full screen is the first monitor's size at the origin.
    auto full = capture_full_screen(*layer);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->width, 960u);
    EXPECT_EQ(full->height, 1080u);
}

TEST_F(X11CaptureTest, PrimaryMonitorComesFirst) {
    add_monitor("dovrenik-a", 0, 0, 960, 1080);
    add_monitor("dovrenik-b", 960, 540, 960, 540, /*primary=*/true);
    ASSERT_TRUE(made_up_monitors_visible(3)) << "the X server did not keep the made-up monitors";
    auto monitors = make_x11_capture()->list_monitors();
    ASSERT_TRUE(monitors.ok());
    ASSERT_EQ(monitors->size(), 3u);
    // The primary monitor was added second, so its place at the front comes from the flag and not
    // from the order of creation.
    EXPECT_EQ((*monitors)[0].x, 960);
    EXPECT_EQ((*monitors)[0].y, 540);
    EXPECT_EQ((*monitors)[1].x, 0);
    // Full screen: the whole monitor holding (0, 0), although the primary one comes first.
    auto full = capture_full_screen(*make_x11_capture());
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->width, 960u);
    EXPECT_EQ(full->height, 1080u);
    expect_window_pixels(*full, 0, 0);
}

TEST_F(X11CaptureTest, SessionChoosesTheBackendFromTheEnvironment) {
    struct Case {
        SessionEnvironment environment;
        CaptureBackend backend;
    };
    // A compositor name decides first, whatever the session type says, and an X display beside it
    // adds the fallback. Without that name, the type "wayland" means the portal even when an X
    // display is set. Otherwise the X display is used, and with neither there is no backend.
    const Case cases[] = {
        {{"wayland-1", ":0", "wayland"}, CaptureBackend::WaylandElseX11},
        {{"wayland-1", ":0", "x11"}, CaptureBackend::WaylandElseX11},
        {{"wayland-1", "", ""}, CaptureBackend::Wayland},
        {{"", ":0", "wayland"}, CaptureBackend::Portal},
        {{"", "", "wayland"}, CaptureBackend::Portal},
        {{"", ":0", "x11"}, CaptureBackend::X11},
        {{"", ":5", ""}, CaptureBackend::X11},
        {{"", "", "tty"}, CaptureBackend::None},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_backend(c.environment), c.backend);

    // With no backend the result is still a layer that can be called; its captures fail with a
    // message.
    auto none = open_session_capture({"", "", ""});
    auto refused = capture_full_screen(*none);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "画面キャプチャに使えるディスプレイがありません");

    // This process runs on the test's X server; a compositor named beside it that does
    // not exist (a variable left over from another session) leaves the capture to it.
    const std::string display = std::getenv("DISPLAY");
    for (const SessionEnvironment& environment :
         {SessionEnvironment::from_process(),
          SessionEnvironment{"dovrenik-no-such-compositor", display, "x11"}}) {
        auto layer = open_session_capture(environment);
        auto session = capture_region(*layer, kWindowX, kWindowY, 3, 3);
        ASSERT_TRUE(session.ok()) << session.error().message;
        expect_window_pixels(*session, kWindowX, kWindowY);
        // The view refers to a flag that stays false here, so it must capture just as the layer
        // does. The flag is declared first and outlives the temporary view.
        std::atomic<bool> stop{false};
        auto view = capture_region(*layer->stopped_by(stop), kWindowX, kWindowY, 3, 3);
        ASSERT_TRUE(view.ok()) << view.error().message;
        expect_window_pixels(*view, kWindowX, kWindowY);
    }
}

TEST_F(X11CaptureTest, UnreachableServersFailWithText) {
    auto layer = make_x11_capture(":987");
    auto image = capture_full_screen(*layer);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().message, "X サーバーに接続できません (:987)");
}

}  // namespace
}  // namespace dovrenik::capture
