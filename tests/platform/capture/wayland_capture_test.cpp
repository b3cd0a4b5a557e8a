// Capture through the wlroots screen-copy path against a headless sway with two outputs,
// every capture and colour read compared pixel by pixel with what grim captures of each
// output, in several layouts: side by side with the origin listed second, scaled,
// turned and flipped. Skipped when sway, swaybg or grim is not installed.

#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "headless_sway.hpp"
#include "platform/capture/session_capture.hpp"
#include "platform/capture/wayland_capture.hpp"
#include "script/script_desktop.hpp"
#include "script/script_run_support.hpp"
#include "storage/image_store.hpp"

namespace dovrenik::capture {
namespace {

using testing::HeadlessSway;
using namespace std::chrono_literals;

struct Rectangle {
    std::int32_t x, y;
    std::uint32_t width, height;
    bool operator==(const Rectangle&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rectangle& area) {
    return out << area.width << "x" << area.height << "+" << area.x << "+" << area.y;
}

std::optional<Rectangle> rectangle_of(const MonitorInfo& monitor) {
    if (!monitor.x || !monitor.y || !monitor.width || !monitor.height) return std::nullopt;
    return Rectangle{*monitor.x, *monitor.y, *monitor.width, *monitor.height};
}

const std::uint8_t* pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return &image.pixels[(std::size_t{y} * image.width + x) * 4];
}

// One layout of the two outputs: what swaymsg is told, and where each output then lies on
// the desktop.
struct Layout {
    std::string name;
    std::vector<std::string> outputs;  // "output HEADLESS-1 ..." commands
    Rectangle first, second;           // HEADLESS-1, HEADLESS-2
    std::string origin;                // the output that holds (0, 0)
};

const std::string first_output = "HEADLESS-1";
const std::string second_output = "HEADLESS-2";

std::vector<Layout> layouts() {
    const std::string first = "output HEADLESS-1 mode 1920x1080 position 1366 0 ";
    const std::string second = "output HEADLESS-2 mode 1366x768 position 0 0 ";
    return {
        {"side by side, the origin listed second",
         {first + "scale 1 transform normal", second + "scale 1 transform normal"},
         {1366, 0, 1920, 1080},
         {0, 0, 1366, 768},
         second_output},
        {"the origin at scale 2",
         {first + "scale 1 transform normal", second + "scale 2 transform normal"},
         {1366, 0, 1920, 1080},
         {0, 0, 683, 384},
         second_output},
        {"the origin turned by 90 degrees",
         {first + "scale 1 transform normal", second + "scale 1 transform 90"},
         {1366, 0, 1920, 1080},
         {0, 0, 768, 1366},
         second_output},
        {"the other output flipped, turned by 270 degrees and at scale 2",
         {first + "scale 2 transform flipped-270", second + "scale 1 transform normal"},
         {1366, 0, 540, 960},
         {0, 0, 1366, 768},
         second_output},
    };
}

class WaylandCaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!HeadlessSway::installed()) return;
        sway_ = new HeadlessSway();
        if (!sway_->start("")) {
            delete sway_;
            sway_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete sway_;
        sway_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(HeadlessSway::installed()) << "sway, swaybg, swaymsg or grim is not installed "
                                                  "(scripts/install-deps installs them)";
        ASSERT_NE(sway_, nullptr) << "headless sway did not start";
        layer_ = make_wayland_capture(sway_->socket().string());
    }

    // Lays the outputs out and waits until the capture lists them there.
    void apply(const Layout& layout) {
        for (const std::string& output : layout.outputs)
            ASSERT_TRUE(sway_->message({output})) << output;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::vector<std::optional<Rectangle>> listed;
        while (std::chrono::steady_clock::now() < deadline) {
            auto monitors = layer_->list_monitors();
            ASSERT_TRUE(monitors.ok()) << monitors.error().message;
            listed.clear();
            for (const MonitorInfo& monitor : *monitors) listed.push_back(rectangle_of(monitor));
            if (listed == std::vector<std::optional<Rectangle>>{layout.first, layout.second})
                return;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << layout.name << ": the outputs are not listed where sway puts them";
    }

    // grim's picture of `output` and `capture()` taken while the output shows the picture
    // and does not change: grim before and after it give the same picture.
    template <typename Capture>
    std::pair<RgbaImage, RgbaImage> steady(const std::string& output, Capture capture) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<RgbaImage> before = sway_->grim(output);
            Result<RgbaImage> ours = capture();
            std::optional<RgbaImage> after = sway_->grim(output);
            // The frame's colour a little inside the edge, where the stretching blends none.
            const bool drawn = before && before->width > 4 && before->height > 4 &&
                               pixel_at(*before, 4, 4)[0] == testing::frame_red &&
                               pixel_at(*before, 4, 4)[1] == testing::frame_green &&
                               pixel_at(*before, 4, 4)[2] == testing::frame_blue;
            if (drawn && ours.ok() && after && before->pixels == after->pixels &&
                before->width == after->width) {
                return {std::move(*before), std::move(ours).value()};
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << output << " never showed a steady picture";
        return {};
    }

    static inline HeadlessSway* sway_ = nullptr;
    std::unique_ptr<CaptureLayer> layer_;
};

void expect_same_picture(const RgbaImage& ours, const RgbaImage& grim, const std::string& what) {
    EXPECT_EQ(ours.width, grim.width) << what;
    EXPECT_EQ(ours.height, grim.height) << what;
    EXPECT_TRUE(ours.pixels == grim.pixels) << what << ": the pixels differ from grim's";
}

TEST_F(WaylandCaptureTest, EveryCaptureAndColourMatchesGrimOnEachOutputInEveryLayout) {
    script_testing::TemporaryConfigHome config;
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        apply(layout);
        std::map<std::string, Rectangle> places = {{first_output, layout.first},
                                                   {second_output, layout.second}};
        ScriptDesktop desktop;
        desktop.screen = std::shared_ptr<CaptureLayer>(layer_.get(), [](CaptureLayer*) {});
        for (const auto& [output, place] : places) {
            auto [grim, ours] = steady(output, [&, place = place] {
                return capture_region(*layer_, place.x, place.y,
                                      static_cast<std::int32_t>(place.width),
                                      static_cast<std::int32_t>(place.height));
            });
            expect_same_picture(ours, grim, output);
            if (grim.width == 0) continue;
            // GET_COLOR at the corners, the middle and a point between, in desktop units:
            // the pixel that shows the point's top-left corner.
            script_testing::DirectRun run;
            run.context->desktop = &desktop;
            const std::uint32_t right = place.width - 1, bottom = place.height - 1;
            for (auto [dx, dy] : {std::pair{0u, 0u},
                                  {right, 0u},
                                  {0u, bottom},
                                  {right, bottom},
                                  {place.width / 2, place.height / 2},
                                  {place.width / 3, place.height / 5}}) {
                const std::int64_t x = place.x + std::int64_t{dx}, y = place.y + std::int64_t{dy};
                ASSERT_TRUE(run.run(fmt::format("GET_COLOR r g b {} {}", x, y)).ok());
                const std::uint8_t* expected =
                    pixel_at(grim, dx * grim.width / place.width, dy * grim.height / place.height);
                EXPECT_EQ(run.number("r"), int{expected[0]}) << output << " at " << x << "," << y;
                EXPECT_EQ(run.number("g"), int{expected[1]}) << output << " at " << x << "," << y;
                EXPECT_EQ(run.number("b"), int{expected[2]}) << output << " at " << x << "," << y;
            }
        }

        // The full screen is the whole output at the origin, though it is listed second.
        const Rectangle origin = places.at(layout.origin);
        auto [grim, full] = steady(layout.origin, [&] { return capture_full_screen(*layer_); });
        expect_same_picture(full, grim, "the full screen");
        if (grim.width == 0) continue;

        // A template cut from grim's picture of the origin, in its pixels as one cut from
        // a capture in the window: FIND_IMAGE answers its centre in desktop coordinates.
        const std::uint32_t left = grim.width / 3, top = grim.height / 3, width = 48, height = 32;
        const RgbaImage cut = crop_rgba(grim, left, top, width, height);
        auto png = encode_png(cut.pixels, cut.width, cut.height, PngCompression::Fast);
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(image_store::save_image("cut", *png).ok());
        script_testing::DirectRun run;
        run.context->desktop = &desktop;
        ASSERT_TRUE(run.run("FIND_IMAGE cut fx fy").ok());
        EXPECT_EQ(run.number("fx"), origin.x + (left + width / 2) * origin.width / grim.width);
        EXPECT_EQ(run.number("fy"), origin.y + (top + height / 2) * origin.height / grim.height);
    }
}

// A session that names an X display beside the compositor captures the compositor's
// outputs while it takes connections (the X display here is the test's Xvfb).
TEST_F(WaylandCaptureTest, ASessionWithAnXDisplayBesideTheCompositorCapturesTheCompositor) {
    const Layout layout = layouts().front();
    apply(layout);
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    auto session = open_session_capture({sway_->socket().string(), display, "wayland"});
    auto [grim, full] = steady(layout.origin, [&] { return capture_full_screen(*session); });
    expect_same_picture(full, grim, "the full screen");
}

TEST_F(WaylandCaptureTest, MissingCompositorFailsWithText) {
    auto layer = make_wayland_capture((sway_->socket().parent_path() / "no-such-socket").string());
    auto image = capture_full_screen(*layer);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().message, "Wayland コンポジターに接続できません");
}

TEST_F(WaylandCaptureTest,
       AStoppedCompositorEndsTheCaptureWithATextAndIsCapturedAgainOnceItGoesOn) {
    ASSERT_EQ(kill(sway_->pid(), SIGSTOP), 0);
    auto stopped = capture_full_screen(*layer_);
    ASSERT_EQ(kill(sway_->pid(), SIGCONT), 0);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message, "コンポジターからの応答がありません");
    auto again = capture_full_screen(*layer_);
    EXPECT_TRUE(again.ok()) << again.error().message;
}

// A socket that takes connections and never answers, as a compositor that has stopped.
class SilentCompositor {
  public:
    SilentCompositor() {
        char pattern[] = "/tmp/dovrenik-silent-XXXXXX";
        folder_ = mkdtemp(pattern);
        path_ = folder_ / "wayland-silent";
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path_.c_str());
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 8);
    }
    ~SilentCompositor() {
        for (int client : clients_) close(client);
        close(listener_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // Waits for the next client to connect.
    void accept_client() { clients_.push_back(accept(listener_, nullptr, nullptr)); }

  private:
    std::filesystem::path folder_, path_;
    int listener_ = -1;
    std::vector<int> clients_;
};

TEST(WaylandCaptureWaits, ACompositorThatNeverAnswersEndsTheCaptureAfterItsTimeOutOrAtAStop) {
    SilentCompositor compositor;
    auto layer = make_wayland_capture(compositor.path().string());

    auto timed_out = std::async(std::launch::async, [&] { return capture_full_screen(*layer); });
    compositor.accept_client();
    Result<RgbaImage> ended = timed_out.get();
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().message, "コンポジターからの応答がありません");

    // Stopped while it waits: the stop ends it, long before the time-out would.
    std::atomic<bool> stop{false};
    std::unique_ptr<CaptureLayer> stoppable = layer->stopped_by(stop);
    auto stopped =
        std::async(std::launch::async, [&] { return capture_region(*stoppable, 5, 5, 1, 1); });
    compositor.accept_client();
    stop.store(true);
    Result<RgbaImage> interrupted = stopped.get();
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error().message, "画面キャプチャは停止の指示で中断されました");
}

}  // namespace
}  // namespace dovrenik::capture
