// The template image commands against the real image folder (run-with-x gives this
// process private configuration folders) and the test's X server.

#include "commands/image_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "engine/image/png_image.hpp"
#include "platform/capture/x11_capture.hpp"
#include "storage/image_store.hpp"

namespace dovrenik {
namespace {

namespace fs = std::filesystem;

// Stands in for the application around the commands: events are dropped, there are no windows to
// control, and a task meant for the main thread runs at once on the calling one, so nothing here
// waits for an event loop.
class NoWindows : public AppHandle {
  public:
    void emit(std::string_view, std::string) override {}
    WindowControl* windows() override { return nullptr; }
    void run_on_main(std::function<void()> task) override { task(); }
};

// Takes the quotes off a JSON string and decodes no escapes. That is enough for base64, whose
// alphabet holds neither quotes nor backslashes.
std::string unquote(const std::string& json) {
    EXPECT_GE(json.size(), 2u);
    EXPECT_EQ(json.front(), '"');
    return json.substr(1, json.size() - 2);
}

// Each pixel carries its own position, red as x and green as y, so the first pixel of a crop tells
// where it was cut. The casts wrap at 256, so positions stay distinct only in pictures up to 256
// pixels a side.
std::vector<std::uint8_t> picture_png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Four bytes a pixel, row by row: in a picture 100 wide, x = 2, y = 1 starts at byte
            // (100 + 2) * 4 = 408.
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 7,
            p[3] = 255;
        }
    return *encode_png(pixels, width, height, PngCompression::Compact);
}

class ImageCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        // Must come before the removal below, which would otherwise delete the images in a user's
        // real configuration. A fatal failure here also keeps the test body from running.
        ASSERT_NE(std::string(config).find("tmp"), std::string::npos) << "needs private folders";
        images_ = *image_store::images_dir();
        // Every test starts without the folder, whatever an earlier one saved.
        fs::remove_all(images_);
        state_ = std::move(AppState::create(AppSettings{}).state);
        state_->screen_capture = capture::make_x11_capture();
    }

    CommandContext context() { return CommandContext{*state_, app_, pool_}; }

    Result<std::string> save(const std::string& base64, std::uint64_t x, std::uint64_t y,
                             std::uint64_t w, std::uint64_t h, const std::string& name) {
        CommandArguments arguments("save_image_region");
        arguments.add("pngBase64", base64);
        arguments.add("cropX", x);
        arguments.add("cropY", y);
        arguments.add("cropW", w);
        arguments.add("cropH", h);
        arguments.add("name", name);
        auto ctx = context();
        return image_commands::save_image_region(ctx, arguments);
    }
    // `body` alone decides which command runs; `command` only labels the arguments, so a caller
    // has to keep the two in step.
    Result<std::string> named(Result<std::string> (*body)(CommandContext&, const CommandArguments&),
                              const std::string& command, const std::string& name) {
        CommandArguments arguments(command);
        arguments.add("name", name);
        auto ctx = context();
        return body(ctx, arguments);
    }
    Result<std::string> list() {
        auto ctx = context();
        return image_commands::list_images(ctx, CommandArguments("list_images"));
    }

    // Members are destroyed in reverse order: the pool goes first, then the app handle and the
    // state, which a context hands out beside it.
    fs::path images_;
    std::unique_ptr<AppState> state_;
    NoWindows app_;
    TaskPool pool_{1};
};

TEST_F(ImageCommandsTest, WithoutAnImagesFolder) {
    EXPECT_EQ(*list(), "[]");
    // Deleting an image that does not exist succeeds, while reading one is an error that names it.
    EXPECT_EQ(*named(image_commands::delete_image, "delete_image", "nothing"), "null");
    auto missing = named(image_commands::get_image_base64, "get_image_base64", "nothing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "画像 'nothing' が見つかりません");
}

TEST_F(ImageCommandsTest, SaveRefusesInOrder) {
    const std::string picture = base64_encode(picture_png(100, 50));
    ASSERT_EQ(picture.back(), '=');  // so that dropping the padding is a case below
    const std::string range = "切り抜き領域が画像の範囲外です: 画像 100x50, 切り抜き ";
    struct Case {
        std::string base64;
        std::uint64_t x, y, w, h;
        std::string name;
        std::string message;
    };
    // The first row has several faults at once, and the empty name is the one reported. In the
    // range rows 91 + 10 = 101 passes the width of 100 and 46 + 5 = 51 the height of 50. 10 +
    // 4294967295 would wrap to 9 in 32 bits and seem to fit, so the sum must not be taken that
    // narrowly.
    const Case cases[] = {
        {"not base64", 0, 0, 0, 0, "", "画像名を入力してください"},
        {picture, 0, 0, 0, 5, "a", "切り抜き領域が無効です"},
        {picture, 0, 0, 5, 0, "a", "切り抜き領域が無効です"},
        {picture.substr(0, picture.find('=')), 0, 0, 1, 1, "a", "Invalid padding"},
        {"Zg", 0, 0, 1, 1, "a", "Invalid padding"},
        {base64_encode(std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 0xe0, 0, 16}), 0, 0, 1, 1, "a",
         ""},
        {picture, 91, 0, 10, 5, "a", range + "(91, 0, 10, 5)"},
        {picture, 10, 0, 4294967295u, 5, "a", range + "(10, 0, 4294967295, 5)"},
        {picture, 0, 46, 5, 5, "a", range + "(0, 46, 5, 5)"},
        {picture, 0, 0, 1, 1, "a/b",
         "無効な画像名: 'a/b' （パス区切り文字や '..' は使用できません）"},
        {picture, 0, 0, 1, 1, "../x",
         "無効な画像名: '../x' （パス区切り文字や '..' は使用できません）"},
        {picture, 0, 0, 1, 1, "a..b",
         "無効な画像名: 'a..b' （パス区切り文字や '..' は使用できません）"},
    };
    for (const Case& c : cases) {
        auto answer = save(c.base64, c.x, c.y, c.w, c.h, c.name);
        ASSERT_FALSE(answer.ok()) << c.name << " " << c.x;
        // An empty expected message accepts whatever text the failure has, as long as there is
        // one.
        if (!c.message.empty())
            EXPECT_EQ(answer.error().message, c.message);
        else
            EXPECT_FALSE(answer.error().message.empty());
    }
    // The name rule comes last: the folder exists by then, holding nothing.
    EXPECT_EQ(*list(), "[]");
}

// Counterpart of the refused ranges: 90 + 10 = 100 and 45 + 5 = 50 just reach the edges and are
// allowed.
TEST_F(ImageCommandsTest, SavedRegionsAreCroppedAndListed) {
    const std::string picture = base64_encode(picture_png(100, 50));
    ASSERT_TRUE(save(picture, 90, 0, 10, 5, "edge").ok());  // ends on the right edge
    ASSERT_TRUE(save(picture, 0, 45, 3, 5, "b").ok());      // ends on the bottom edge
    ASSERT_TRUE(save(picture, 1, 1, 2, 2, " ").ok());       // a blank is a name
    // A single dot is allowed in a name; only two in a row are refused.
    ASSERT_TRUE(save(picture, 1, 1, 2, 2, "a.b").ok());

    auto stored = named(image_commands::get_image_base64, "get_image_base64", "edge");
    ASSERT_TRUE(stored.ok());
    auto bytes = base64_decode(unquote(*stored));
    ASSERT_TRUE(bytes.ok());
    auto image = decode_png(*bytes);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 10u);
    EXPECT_EQ(image->height, 5u);
    EXPECT_EQ(image->pixels[0], 90);  // R = x of the source
    EXPECT_EQ(image->pixels[1], 0);   // G = y of the source
    EXPECT_TRUE(fs::exists(images_ / " .png"));

    // Files the store did not write: capital extension, other files, a folder named .png.
    std::ofstream(images_ / "c.PNG") << "x";
    std::ofstream(images_ / "notes.txt") << "x";
    fs::create_directory(images_ / "d.png");
    std::ofstream(images_ / "a-b.png") << "x";
    // The list goes by the exact ending .png, so c.PNG and notes.txt are left out but the folder
    // d.png is in. The order is by character code: the blank first, then "a-b" before "a.b", since
    // '-' is 0x2d and '.' 0x2e.
    EXPECT_EQ(*list(), R"([{"name":" ","filename":" .png"},{"name":"a-b","filename":"a-b.png"},)"
                       R"({"name":"a.b","filename":"a.b.png"},{"name":"b","filename":"b.png"},)"
                       R"({"name":"d","filename":"d.png"},{"name":"edge","filename":"edge.png"}])");

    // Replacing and deleting.
    ASSERT_TRUE(save(picture, 0, 0, 4, 4, "edge").ok());
    auto replaced = decode_png(*base64_decode(
        unquote(*named(image_commands::get_image_base64, "get_image_base64", "edge"))));
    // The width went from 10 to 4: saving under an existing name overwrites it.
    EXPECT_EQ(replaced->width, 4u);
    EXPECT_EQ(*named(image_commands::delete_image, "delete_image", "edge"), "null");
    // "null" is also the answer for an image that never existed, so only the missing file proves
    // the deletion.
    EXPECT_FALSE(fs::exists(images_ / "edge.png"));
    auto refused = named(image_commands::delete_image, "delete_image", "x/y");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "無効な画像名: 'x/y' （パス区切り文字や '..' は使用できません）");
}

// Needs an X server with a 1920x1080 screen. The region saved below ends exactly in its bottom
// right corner: 1900 + 20 = 1920 and 1070 + 10 = 1080.
TEST_F(ImageCommandsTest, FullScreenCaptureDecodesToTheScreensSize) {
    auto ctx = context();
    auto answer =
        image_commands::capture_screen_base64(ctx, CommandArguments("capture_screen_base64"));
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    auto bytes = base64_decode(unquote(*answer));
    ASSERT_TRUE(bytes.ok());
    auto image = decode_png(*bytes);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 1920u);
    EXPECT_EQ(image->height, 1080u);
    // Looks at the alpha bytes only. ASSERT stops at the first wrong one, where EXPECT could
    // report up to 2073600 of them.
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) ASSERT_EQ(image->pixels[i], 255);

    // The same picture stored as a template region, round trip through save.
    ASSERT_TRUE(save(unquote(*answer), 1900, 1070, 20, 10, "corner").ok());

    // `ctx` was built before this swap and is used again, so the command has to look the capture
    // up in the state at each call. No X server may be running on display :987.
    state_->screen_capture = capture::make_x11_capture(":987");
    auto failed =
        image_commands::capture_screen_base64(ctx, CommandArguments("capture_screen_base64"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "X サーバーに接続できません (:987)");
}

}  // namespace
}  // namespace dovrenik
