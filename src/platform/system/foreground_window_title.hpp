#pragma once
// The foreground-title reader the scheduler's window-focus task is started with.

#include <string>

namespace dovrenik {

// The title of the window in front, from `xdotool getactivewindow getwindowname`: its
// output as UTF-8 (invalid bytes replaced) without blanks at both ends, or empty when the
// program cannot be run, fails or hangs.
std::string get_foreground_window_title();

}  // namespace dovrenik
