#pragma once
// Whether this session has the X display that recording, playback, the hot keys and the
// script's input statements work through (an X server, or XWayland beside a Wayland
// compositor). Screen capture does not need one. The X11 layer implements it in
// platform/x11; without one set, every caller takes the display to be there.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/result.hpp"

namespace dovrenik {

class InputDisplay {
  public:
    virtual ~InputDisplay() = default;
    // An error, with the reason, when no X display can be opened now.
    virtual Status check() = 0;
};

// The answer of start_recording, start_playback and the MCP tool that plays a macro in a
// session without an X display.
inline constexpr std::string_view no_x_display_for_runs =
    "X ディスプレイを開けません。記録と再生には X11 セッション (XWayland) が必要です";

// What a script statement that sends input, drives windows or uses the clipboard ends
// its run with there: its keyword first, as every statement's failure.
inline std::string no_x_display_for_statement(std::string_view keyword) {
    return fmt::format(
        "{}: X ディスプレイを開けません。この文には X11 セッション (XWayland) が必要です", keyword);
}

// Ok when `display` is null or can be opened; the text for runs otherwise.
inline Status require_display_for_runs(InputDisplay* display) {
    if (display == nullptr || display->check().ok()) return {};
    return Error(std::string(no_x_display_for_runs));
}

}  // namespace dovrenik
