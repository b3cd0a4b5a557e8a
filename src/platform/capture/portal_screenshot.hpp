#pragma once
// The desktop portal's Screenshot interface over D-Bus, the last resort of capture: one
// non-interactive screenshot of the whole desktop, read from the file the portal writes
// and then removed.

#include <memory>

#include "engine/image/screen_capture.hpp"

namespace dovrenik::capture {

Result<RgbaImage> take_portal_screenshot();

// A layer of one monitor at the origin whose size is not known in advance; every capture
// is a portal screenshot.
std::unique_ptr<CaptureLayer> make_portal_capture();

}  // namespace dovrenik::capture
