#include "commands/foreground_window.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/system/process.hpp"

namespace dovrenik {
namespace {

// A hung tool must not hold the settings lock (stop_recording) or a command for good.
constexpr auto xdotool_timeout = std::chrono::milliseconds(3000);

// An optional sign, then one or more digits, in the signed 32-bit range.
std::optional<std::int32_t> read_signed_decimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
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
        if (line.starts_with("X=")) x = read_signed_decimal(line.substr(2));
        if (line.starts_with("Y=")) y = read_signed_decimal(line.substr(2));
    }
    if (!x || !y) return std::nullopt;
    return CoordOrigin{*x, *y};
}

std::optional<CoordOrigin> get_foreground_window_origin() {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = {"getactivewindow", "getwindowgeometry", "--shell"};
    request.standard_output = OutputMode::Capture;
    request.standard_error = OutputMode::Discard;
    request.timeout = xdotool_timeout;
    auto outcome = run_process(request);
    if (!outcome.ok() || outcome->ending == ProcessEnding::TimedOut) return std::nullopt;
    // The exit status is not looked at: the output decides. Invalid UTF-8 cannot make a
    // line that starts with "X=" or "Y=" read differently, so the bytes are read as they are.
    return parse_window_origin(outcome->standard_output);
}

}  // namespace dovrenik
