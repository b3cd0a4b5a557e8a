// The window statements through `wmctrl` and WIN_WAIT through the desktop's window search.
// They never fail: a missing program or a non-zero status leaves the desktop as it was.

#include <chrono>

#include "common/text.hpp"
#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t window_poll_ms = 200;

ProgramRunner* programs_of(const RunContext& context) {
    return context.desktop != nullptr ? context.desktop->programs.get() : nullptr;
}

// The title is an option's argument of `wmctrl`, so one that begins with "-" is still
// read as the title.
ExecResult window_action(RunContext& context, const std::vector<std::string>& arguments) {
    if (ProgramRunner* programs = programs_of(context)) {
        (void)programs->run("wmctrl", arguments, ProgramOutput::Inherit);
    }
    return ExecFlow::Normal;
}

WindowSearch* windows_of(const RunContext& context) {
    return context.desktop != nullptr ? context.desktop->windows.get() : nullptr;
}

}  // namespace

ExecResult execute(const statement::WinFocus& window, RunContext& context) {
    return window_action(context, {"-a", window.title});
}

ExecResult execute(const statement::WinClose& window, RunContext& context) {
    return window_action(context, {"-c", window.title});
}

ExecResult execute(const statement::WinRestore& window, RunContext& context) {
    // `wmctrl -b` changes at most two properties per call (a third is silently dropped),
    // so un-maximising and un-minimising are two calls.
    (void)window_action(context,
                        {"-r", window.title, "-b", "remove,maximized_vert,maximized_horz"});
    return window_action(context, {"-r", window.title, "-b", "remove,hidden"});
}

ExecResult execute(const statement::WinMaximize& window, RunContext& context) {
    return window_action(context, {"-r", window.title, "-b", "add,maximized_vert,maximized_horz"});
}

ExecResult execute(const statement::WinMinimize& window, RunContext& context) {
    return window_action(context, {"-r", window.title, "-b", "add,hidden"});
}

ExecResult execute(const statement::WinWait& wait, RunContext& context) {
    const Clock::time_point start = Clock::now();
    const std::string lower_title = text::to_lower(wait.title);
    // Stops and time-outs both end normally; the enclosing list sees a stop next.
    if (context.stop.load()) return ExecFlow::Normal;
    while (true) {
        WindowSearch* windows = windows_of(context);
        if (windows != nullptr && windows->window_exists(lower_title)) return ExecFlow::Normal;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (static_cast<std::uint64_t>(elapsed) >= wait.timeout_ms) return ExecFlow::Normal;
        context.sleeper.sleep_ms(window_poll_ms);
        if (context.stop.load()) return ExecFlow::Normal;
    }
}

}  // namespace dovrenik::statements
