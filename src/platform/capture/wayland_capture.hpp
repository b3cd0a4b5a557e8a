#pragma once
// Screen capture under a Wayland compositor: the outputs as monitors, their pixels through
// the wlroots screen-copy protocol, or through the desktop portal's Screenshot interface
// when the compositor does not offer screen copy.

#include <memory>
#include <string>

#include "engine/image/screen_capture.hpp"

namespace dovrenik::capture {

// `socket_name` as for wl_display_connect (empty: $WAYLAND_DISPLAY, then "wayland-0").
// Each call opens its own connection, so the layer holds no compositor state.
std::unique_ptr<CaptureLayer> make_wayland_capture(std::string socket_name = {});

}  // namespace dovrenik::capture
