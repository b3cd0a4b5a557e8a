#include "platform/system/desktop_tools.hpp"

#include <chrono>

#include "common/text.hpp"
#include "platform/system/process.hpp"
#include "script/number_reader.hpp"

namespace dovrenik {
namespace {

// The origin is asked while the settings lock is held (stop_recording): a tool that hangs
// must not stop it for good.
constexpr auto xdotool_timeout = std::chrono::milliseconds(3000);
// The probes of the settings page hold the main thread.
constexpr auto probe_timeout = std::chrono::milliseconds(2000);

ProcessRequest xdotool_request(std::vector<std::string> arguments,
                               std::optional<std::chrono::milliseconds> timeout) {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = std::move(arguments);
    request.standard_output = OutputMode::Capture;
    // Captured or dropped: the tool's complaints are no business of the page's.
    request.standard_error = OutputMode::Capture;
    request.timeout = timeout;
    return request;
}

}  // namespace

std::optional<CoordOrigin> parse_window_origin(std::string_view output) {
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("X=")) x = number_reader::read_i32(line.substr(2));
        if (line.starts_with("Y=")) y = number_reader::read_i32(line.substr(2));
    }
    if (!x || !y) return std::nullopt;
    return CoordOrigin{*x, *y};
}

std::optional<CoordOrigin> get_foreground_window_origin() {
    ProcessRequest request =
        xdotool_request({"getactivewindow", "getwindowgeometry", "--shell"}, xdotool_timeout);
    request.standard_error = OutputMode::Discard;
    auto outcome = run_process(request);
    if (!outcome.ok() || outcome->ending == ProcessEnding::TimedOut) return std::nullopt;
    // The exit status is not looked at: the output decides. Invalid UTF-8 cannot make a
    // line that starts with "X=" or "Y=" read differently, so the bytes are read as they are.
    return parse_window_origin(outcome->standard_output);
}

CursorPos parse_cursor_position(std::string_view output) {
    CursorPos position;
    std::size_t offset = 0;
    while (offset < output.size()) {
        if (std::size_t blank = text::white_space_length_at(output, offset)) {
            offset += blank;
            continue;
        }
        std::size_t end = offset;
        while (end < output.size() && text::white_space_length_at(output, end) == 0) {
            end += text::code_point_length_at(output, end);
        }
        std::string_view piece = output.substr(offset, end - offset);
        if (piece.starts_with("x:")) {
            position.x = number_reader::read_i32(piece.substr(2)).value_or(0);
        }
        if (piece.starts_with("y:")) {
            position.y = number_reader::read_i32(piece.substr(2)).value_or(0);
        }
        offset = end;
    }
    return position;
}

Result<CursorPos> get_cursor_position() {
    auto outcome = run_process(xdotool_request({"getmouselocation"}, probe_timeout));
    if (!outcome.ok()) {
        return make_error(
            "xdotool が見つかりません。`sudo apt install xdotool` でインストールしてください");
    }
    // The exit status is not looked at: whatever the tool wrote is read, also after a
    // failure or a time-out.
    return parse_cursor_position(outcome->standard_output);
}

bool window_named_exists(std::string_view name) {
    // "--" ends the options, so a name that begins with "-" is the pattern.
    // No time-out of its own: the caller polls and looks at its stop between the polls.
    ProcessRequest request =
        xdotool_request({"search", "--name", "--", std::string(name)}, std::nullopt);
    request.standard_error = OutputMode::Discard;
    auto outcome = run_process(request);
    // Exit 0 with nothing listed is no window.
    return outcome.ok() && outcome->succeeded() && !outcome->standard_output.empty();
}

bool program_exists(std::string_view name) {
    ProcessRequest request;
    request.program = "which";
    request.arguments = {std::string(name)};
    request.standard_output = OutputMode::Discard;
    request.standard_error = OutputMode::Discard;
    request.timeout = probe_timeout;
    auto outcome = run_process(request);
    return outcome.ok() && outcome->succeeded();
}

}  // namespace dovrenik
