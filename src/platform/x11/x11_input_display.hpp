#pragma once
// The session's X display as recording, playback and input need it: there when
// $DISPLAY names a server that can be opened now.

#include <memory>

#include "engine/input/input_display.hpp"

namespace dovrenik {

std::shared_ptr<InputDisplay> make_x11_input_display();

}  // namespace dovrenik
