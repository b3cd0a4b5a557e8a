#pragma once
// The statements that reach the desktop through its X display: keys, the pointer, the
// wheel, typing, macro replays, window control and the clipboard. In a session without
// one (a Wayland compositor without XWayland) they end the run with an error that names
// them, rather than doing nothing as if it had worked; every other statement, screen
// capture included, runs as anywhere.

#include <type_traits>

#include "script/script_command.hpp"

namespace dovrenik {

template <typename Kind>
struct NeedsXDisplay : std::false_type {};

#define DOVRENIK_NEEDS_X_DISPLAY(Kind) \
    template <>                        \
    struct NeedsXDisplay<statement::Kind> : std::true_type {}
DOVRENIK_NEEDS_X_DISPLAY(Key);
DOVRENIK_NEEDS_X_DISPLAY(KeyDown);
DOVRENIK_NEEDS_X_DISPLAY(KeyUp);
DOVRENIK_NEEDS_X_DISPLAY(Type);
DOVRENIK_NEEDS_X_DISPLAY(TypeVar);
DOVRENIK_NEEDS_X_DISPLAY(MouseMove);
DOVRENIK_NEEDS_X_DISPLAY(MouseMoveVar);
DOVRENIK_NEEDS_X_DISPLAY(Click);
DOVRENIK_NEEDS_X_DISPLAY(MouseDown);
DOVRENIK_NEEDS_X_DISPLAY(MouseUp);
DOVRENIK_NEEDS_X_DISPLAY(Scroll);
DOVRENIK_NEEDS_X_DISPLAY(Play);
DOVRENIK_NEEDS_X_DISPLAY(WinFocus);
DOVRENIK_NEEDS_X_DISPLAY(WinMinimize);
DOVRENIK_NEEDS_X_DISPLAY(WinMaximize);
DOVRENIK_NEEDS_X_DISPLAY(WinRestore);
DOVRENIK_NEEDS_X_DISPLAY(WinClose);
DOVRENIK_NEEDS_X_DISPLAY(WinWait);
DOVRENIK_NEEDS_X_DISPLAY(ClipSet);
DOVRENIK_NEEDS_X_DISPLAY(ClipGet);
#undef DOVRENIK_NEEDS_X_DISPLAY

template <typename Kind>
inline constexpr bool needs_x_display = NeedsXDisplay<Kind>::value;

}  // namespace dovrenik
