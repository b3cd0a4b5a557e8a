/*
 * Hands stored templates to the page and cuts new ones out of a screen picture. The picture
 * travels through the page: capture_screen_base64 answers it as Base64, and save_image_region
 * takes a Base64 PNG back together with a rectangle and a name. save_png_region then decodes,
 * crops, encodes and stores it. Nothing is kept here between the two calls; the templates
 * themselves live in image_store.
 */
#include "commands/image_commands.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "commands/command_answer.hpp"
#include "common/base64.hpp"
#include "engine/image/png_image.hpp"
#include "service/screen_image.hpp"
#include "storage/image_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::image_commands {
Result<std::string> list_images(CommandContext&, const CommandArguments&) {
    auto images = TRY(image_store::list_images());
    return write_json(images, JsonStyle::Compact);
}

Result<std::string> delete_image(CommandContext&, const CommandArguments& arguments) {
    TRY_STATUS(image_store::delete_image(arguments.string("name")));
    return null_answer();
}

namespace {

// The application's own windows are taken off the screen for the capture: the user wants
// what lies under them. The other programs need a moment to draw what the windows
// uncover, and the window manager to take their frames away; nothing reports either.
class WindowsOutOfTheWay {
  public:
    static constexpr std::chrono::milliseconds desktop_redraw{300};

    // Hides the windows and sleeps on the calling thread, so the capture can begin as soon as the
    // constructor returns. With a null control there is nothing to hide and no wait.
    explicit WindowsOutOfTheWay(WindowControl* windows) : windows_(windows) {
        if (windows_ == nullptr) return;
        windows_->set_windows_hidden(true);
        std::this_thread::sleep_for(desktop_redraw);
    }
    // Brings the windows back however the scope is left, also when the capture fails.
    ~WindowsOutOfTheWay() {
        if (windows_ != nullptr) windows_->set_windows_hidden(false);
    }
    // A copy's destructor would show the windows again while the capture still needs them hidden.
    WindowsOutOfTheWay(const WindowsOutOfTheWay&) = delete;
    WindowsOutOfTheWay& operator=(const WindowsOutOfTheWay&) = delete;

  private:
    WindowControl* windows_;
};

}  // namespace

Result<std::string> capture_screen_base64(CommandContext& context, const CommandArguments&) {
    // Tested before the guard is built, so the windows do not vanish for a capture that cannot
    // happen.
    if (!context.state.screen_capture) {
        return make_error("画面キャプチャに使えるディスプレイがありません");
    }
    // The lambda limits the guard's life to the capture: the windows are back before the answer is
    // built.
    Result<std::string> text = [&] {
        WindowsOutOfTheWay hidden(context.app.windows());
        return capture_full_screen_png_base64(*context.state.screen_capture);
    }();
    if (!text) return text;
    return string_answer(*text);
}

Status save_png_region(std::string_view png_base64, std::uint32_t crop_x, std::uint32_t crop_y,
                       std::uint32_t crop_width, std::uint32_t crop_height, std::string_view name) {
    // The cheap checks come first, so an empty name or a zero-sized rectangle is refused before
    // the picture is decoded.
    if (name.empty()) return make_error("画像名を入力してください");
    if (crop_width == 0 || crop_height == 0) return make_error("切り抜き領域が無効です");
    const std::vector<std::uint8_t> bytes = TRY(base64_decode(png_base64));
    const RgbaImage image = TRY(decode_png(bytes));
    // 64-bit sums: a rectangle reaching beyond the image is refused, never wrapped round.
    if (std::uint64_t{crop_x} + crop_width > image.width ||
        std::uint64_t{crop_y} + crop_height > image.height) {
        // In an image 100 wide, x 90 with width 10 passes, as 100 is not above 100; width 11 is
        // refused. An x of 4294967295 with width 2 sums to 4294967297, where 32 bits would give 1.
        return make_error(
            fmt::format("切り抜き領域が画像の範囲外です: 画像 {}x{}, 切り抜き ({}, {}, {}, {})",
                        image.width, image.height, crop_x, crop_y, crop_width, crop_height));
    }
    const RgbaImage part = crop_rgba(image, crop_x, crop_y, crop_width, crop_height);
    // From here on the rectangle is known to lie inside the image and to hold at least one pixel.
    const std::vector<std::uint8_t> png =
        TRY(encode_png(part.pixels, part.width, part.height, PngCompression::Compact));
    TRY_STATUS(image_store::save_image(name, png));
    return {};
}

Result<std::string> save_image_region(CommandContext&, const CommandArguments& arguments) {
    TRY_STATUS(save_png_region(arguments.string("pngBase64"), arguments.u32("cropX"),
                               arguments.u32("cropY"), arguments.u32("cropW"),
                               arguments.u32("cropH"), arguments.string("name")));
    return null_answer();
}

Result<std::string> get_image_base64(CommandContext&, const CommandArguments& arguments) {
    auto bytes = TRY(image_store::load_image_sync(arguments.string("name")));
    return string_answer(base64_encode(bytes));
}

}  // namespace dovrenik::image_commands
