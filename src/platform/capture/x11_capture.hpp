#pragma once
// Screen capture on an X11 display through xcb: the RandR monitor list and the root
// window's pixels, read through a MIT-SHM segment when the server offers one (local
// servers) and through a plain GetImage reply otherwise.

#include <memory>
#include <string>

#include "engine/image/screen_capture.hpp"

namespace dovrenik::capture {

enum class SharedMemory { UseWhenOffered, Never };

// `display_name` as for xcb_connect (empty: $DISPLAY). The connection is opened at the
// first call and opened again after it broke.
std::unique_ptr<CaptureLayer> make_x11_capture(
    std::string display_name = {}, SharedMemory shared_memory = SharedMemory::UseWhenOffered);

}  // namespace dovrenik::capture
