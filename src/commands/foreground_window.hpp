#pragma once
// Where the window in front sits: the screen position of its top-left corner, as
// `xdotool getactivewindow getwindowgeometry --shell` reports it. Relative-coordinate
// mode stores it with a recording and compares it when the macro is played.

#include <functional>
#include <optional>
#include <string_view>

#include "storage/schema.hpp"

namespace dovrenik {

// The origin from the tool's output: the last "X=" and the last "Y=" line, each a signed
// 32-bit decimal with an optional sign; none unless both read.
std::optional<CoordOrigin> parse_window_origin(std::string_view output);

// Runs xdotool and waits for it (at most a few seconds); none when it cannot be run or
// reports no origin.
std::optional<CoordOrigin> get_foreground_window_origin();

// What the recording and playback commands call, replaceable in tests.
using WindowOriginReader = std::function<std::optional<CoordOrigin>()>;

}  // namespace dovrenik
