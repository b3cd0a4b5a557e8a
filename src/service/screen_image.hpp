#pragma once
// A screen capture as the page and the capture_screen tool receive it: a PNG file in
// standard Base64.

#include <string>

#include "common/result.hpp"
#include "engine/image/screen_capture.hpp"

namespace dovrenik {

// "画像データの構築に失敗しました" when the pixel buffer is shorter than width × height × 4
// (or that product overflows); the PNG encoder's text when encoding fails.
Result<std::string> encode_capture_as_png_base64(const CapturedImage& image);

}  // namespace dovrenik
