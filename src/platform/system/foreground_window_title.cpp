// Kept out of the scheduler so that only programs that read the real desktop link the
// child-process layer; tests of the scheduler hand in titles of their own.

#include "platform/system/foreground_window_title.hpp"

#include <chrono>

#include "common/text.hpp"
#include "platform/system/process.hpp"

namespace dovrenik {
namespace {

// Asked twice a second: a tool that hangs must not stop the window-focus task for good.
constexpr auto xdotool_timeout = std::chrono::milliseconds(3000);

}  // namespace

std::string get_foreground_window_title() {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = {"getactivewindow", "getwindowname"};
    request.standard_output = OutputMode::Capture;
    // Captured and dropped: the tool's complaints are no business of the page's.
    request.standard_error = OutputMode::Capture;
    request.timeout = xdotool_timeout;
    auto outcome = run_process(request);
    if (!outcome.ok() || !outcome->succeeded()) return {};
    const std::string title = text::to_valid_utf8(outcome->standard_output);
    return std::string(text::trim_white_space(title));
}

}  // namespace dovrenik
