#pragma once
// Screen capture under a Wayland compositor: the outputs as monitors at their places in
// the desktop's layout (xdg-output), their pixels through the wlroots screen-copy
// protocol, upright and whole (every pixel of a scaled output, a turned output turned
// back), or through the desktop portal's Screenshot interface when the compositor does
// not offer screen copy. Each call waits on the compositor for at most 5 s; the view that
// stopped_by answers also gives up soon after its stop flag is set.

#include <memory>
#include <string>

#include "engine/image/screen_capture.hpp"

namespace dovrenik::capture {

// `socket_name` as for wl_display_connect (empty: $WAYLAND_DISPLAY, then "wayland-0").
// Each call opens its own connection, so the layer holds no compositor state. A
// compositor that does not answer in time gives "コンポジターからの応答がありません".
std::unique_ptr<CaptureLayer> make_wayland_capture(std::string socket_name = {});

}  // namespace dovrenik::capture
