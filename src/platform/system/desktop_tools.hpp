#pragma once
// The desktop as the outside tools report it: the title and the origin of the window in
// front, the pointer position and the windows of a name (xdotool), and whether a program
// is installed (which).
// Kept out of the engine and the commands so that only programs that read the real
// desktop link the child-process layer; their tests hand in readers of their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// The screen position of the front window's top-left corner, from the output of
// `xdotool getactivewindow getwindowgeometry --shell`: the last "X=" and the last "Y="
// line, each a signed 32-bit decimal with an optional sign; none unless both read.
std::optional<CoordOrigin> parse_window_origin(std::string_view output);

// Runs xdotool and waits for it (at most a few seconds); none when it cannot be run or
// reports no origin. Relative-coordinate mode stores it with a recording and compares it
// when the macro is played.
std::optional<CoordOrigin> get_foreground_window_origin();

// What the recording and playback commands call, replaceable in tests.
using WindowOriginReader = std::function<std::optional<CoordOrigin>()>;

struct CursorPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const CursorPos&) const = default;
};

// The pointer position from the output of `xdotool getmouselocation`: pieces split at
// white space, "x:" and "y:" pieces read as signed 32-bit decimals (0 when they are not),
// a later piece overwriting an earlier one.
CursorPos parse_cursor_position(std::string_view output);

// The pointer position as xdotool reports it, also after its failure or time-out;
// "xdotool が見つかりません。`sudo apt install xdotool` でインストールしてください" when
// it cannot be run.
Result<CursorPos> get_cursor_position();

// True when `xdotool search --name` lists a window for `name` (a pattern the tool matches
// against window names); false when it cannot be run, fails or lists nothing.
bool window_named_exists(std::string_view name);

// True when `which name` finds the program (exit status 0 within the time-out).
bool program_exists(std::string_view name);

}  // namespace dovrenik
