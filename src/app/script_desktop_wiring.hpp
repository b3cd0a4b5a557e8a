#pragma once
// The real layers behind the script statements that reach the desktop: the session's
// screen capture, its X display, child processes, the X11 clipboard, the guarded HTTP client, the
// home-bounded file access and the desktop tools' window search.

#include <memory>

#include "engine/image/screen_capture.hpp"
#include "script/script_desktop.hpp"

namespace dovrenik {

std::shared_ptr<const ScriptDesktop> make_platform_script_desktop(
    std::shared_ptr<CaptureLayer> screen, std::shared_ptr<InputDisplay> input_display);

}  // namespace dovrenik
