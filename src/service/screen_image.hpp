#pragma once
// A screen capture as the page and the capture_screen tool receive it: a PNG file in
// standard Base64.

#include <string>

#include "common/result.hpp"
#include "engine/image/screen_capture.hpp"

namespace dovrenik {

// The rectangle of capture_full_screen, encoded from the rows where the layer holds them;
// the layer's text when the capture fails, the PNG encoder's when encoding does.
Result<std::string> capture_full_screen_png_base64(CaptureLayer& layer);

}  // namespace dovrenik
