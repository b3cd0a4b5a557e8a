#include "service/screen_image.hpp"

#include "common/base64.hpp"
#include "engine/image/png_image.hpp"

namespace dovrenik {

Result<std::string> encode_capture_as_png_base64(const CapturedImage& image) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(image.width), image.height, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes) || bytes > image.pixels.size()) {
        return Error("画像データの構築に失敗しました");
    }
    std::span<const std::uint8_t> pixels(image.pixels.data(), static_cast<std::size_t>(bytes));
    auto png = TRY(encode_png(pixels, image.width, image.height, PngCompression::Fast));
    return base64_encode(png);
}

}  // namespace dovrenik
