#include "service/screen_image.hpp"

#include "common/base64.hpp"
#include "engine/image/png_image.hpp"

namespace dovrenik {

Result<std::string> capture_full_screen_png_base64(CaptureLayer& layer) {
    // Encoded while the layer hands its rows out; the Base64 text is made after the layer
    // is free for the next capture.
    Result<std::vector<std::uint8_t>> png = make_error("画像データの構築に失敗しました");
    TRY_STATUS(read_full_screen_rows(
        layer, [&png](const PixelRows& rows) { png = encode_png(rows, PngCompression::Fast); }));
    return base64_encode(TRY(std::move(png)));
}

}  // namespace dovrenik
