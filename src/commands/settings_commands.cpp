#include "commands/settings_commands.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "commands/command_answer.hpp"
#include "commands/hotkey_code.hpp"
#include "common/app_origin.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"
#include "platform/system/process.hpp"
#include "storage/schema_json.hpp"
#include "storage/settings_store.hpp"

namespace dovrenik::settings_commands {
namespace {

using namespace std::chrono_literals;

// The probes hold the main thread; a tool that hangs is given up after this long.
constexpr auto probe_timeout = 2000ms;

// Changes the record and writes settings.json while holding the settings mutex, so a
// second setter waits and then writes a record that already holds this change.
template <typename Change>
Status change_and_save(AppState& state, Change change) {
    auto settings = state.settings.lock();
    change(*settings);
    TRY(settings_store::save_settings(*settings));
    return {};
}

Result<std::string> set_hotkey(CommandContext& context, const std::string& key,
                               std::string AppSettings::*field,
                               std::atomic<std::uint32_t> RecorderShared::*cell) {
    auto code = hotkey_code_from_name(key);
    if (!code) return make_error(fmt::format("不明なキー: {}", key));
    if (*code == 0) return make_error(fmt::format("このキーはホットキーに使用できません: {}", key));
    TRY_STATUS(
        change_and_save(context.state, [&](AppSettings& settings) { settings.*field = key; }));
    (context.state.recorder->shared().*cell).store(*code);
    return null_answer();
}

// Window operations belong to the main thread; a pool body hands them over and waits.
// A task the main loop drops (it is ending) breaks the promise, which the router answers.
template <typename Work>
auto on_main_thread(AppHandle& app, Work work) -> decltype(work()) {
    using Answer = decltype(work());
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    app.run_on_main([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    return answer.get();
}

WindowOptions mini_player_options() {
    WindowOptions options;
    options.label = std::string(mini_player_label);
    options.title = "dovrenik";
    options.url = std::string(app_start_url);
    options.width = 300;
    options.height = 56;
    options.resizable = false;
    options.decorated = false;
    options.always_on_top = true;
    return options;
}

// An optional sign, then at least one ASCII digit and nothing else, within 32 bits.
std::int32_t signed_32_or_zero(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    std::int64_t magnitude = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return 0;
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > std::int64_t{1} << 31) return 0;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<std::int32_t>(value);
}

}  // namespace

Result<std::string> get_settings(CommandContext& context, const CommandArguments&) {
    AppSettings copy = context.state.settings.copy();
    return write_json(copy, JsonStyle::Compact);
}

Result<std::string> set_record_hotkey(CommandContext& context, const CommandArguments& arguments) {
    return set_hotkey(context, arguments.string("key"), &AppSettings::record_hotkey,
                      &RecorderShared::record_hotkey_vk);
}

Result<std::string> set_play_hotkey(CommandContext& context, const CommandArguments& arguments) {
    return set_hotkey(context, arguments.string("key"), &AppSettings::play_hotkey,
                      &RecorderShared::play_hotkey_vk);
}

Result<std::string> set_pause_hotkey(CommandContext& context, const CommandArguments& arguments) {
    return set_hotkey(context, arguments.string("key"), &AppSettings::pause_hotkey,
                      &RecorderShared::pause_hotkey_vk);
}

Result<std::string> set_mouse_move_interval(CommandContext& context,
                                            const CommandArguments& arguments) {
    std::uint64_t milliseconds = arguments.unsigned_integer("ms");
    TRY_STATUS(change_and_save(context.state, [&](AppSettings& settings) {
        settings.mouse_move_interval_ms = milliseconds;
    }));
    context.state.recorder->shared().mouse_move_interval.store(
        capped_mouse_move_interval(milliseconds));
    return null_answer();
}

Result<std::string> set_find_image_threshold(CommandContext& context,
                                             const CommandArguments& arguments) {
    double threshold = arguments.number("threshold");
    // Written so that a value that is not a number fails the test too.
    if (!(threshold >= 0.0 && threshold <= 1.0)) {
        return make_error("閾値は 0.0〜1.0 の範囲で指定してください");
    }
    TRY_STATUS(change_and_save(
        context.state, [&](AppSettings& settings) { settings.find_image_threshold = threshold; }));
    return null_answer();
}

Result<std::string> set_relative_coords_mode(CommandContext& context,
                                             const CommandArguments& arguments) {
    bool enabled = arguments.boolean("enabled");
    TRY_STATUS(change_and_save(
        context.state, [&](AppSettings& settings) { settings.use_relative_coords = enabled; }));
    return null_answer();
}

Result<std::string> set_mcp_port(CommandContext& context, const CommandArguments& arguments) {
    std::uint16_t port = arguments.u16("port");
    if (port <= 1023) return make_error("ポート番号は 1024 以上を指定してください");
    TRY_STATUS(
        change_and_save(context.state, [&](AppSettings& settings) { settings.mcp_port = port; }));
    return null_answer();
}

Result<std::string> open_mini_player(CommandContext& context, const CommandArguments&) {
    // The existence test and the build happen in one step on the main thread, so two
    // overlapping calls give one window: the second finds it and focuses it.
    Status opened = on_main_thread(context.app, [&context]() -> Status {
        WindowControl* windows = context.app.windows();
        if (windows == nullptr) return make_error("ウィンドウを作成できません: 画面がありません");
        if (windows->has_window(mini_player_label)) {
            (void)windows->focus_window(mini_player_label);
            return {};
        }
        return windows->create_window(mini_player_options());
    });
    TRY_STATUS(opened);
    return null_answer();
}

Result<std::string> close_mini_player(CommandContext& context, const CommandArguments&) {
    on_main_thread(context.app, [&context] {
        WindowControl* windows = context.app.windows();
        if (windows != nullptr && windows->has_window(mini_player_label)) {
            (void)windows->close_window(mini_player_label);
        }
        return 0;
    });
    return null_answer();
}

Result<std::string> start_mini_player_drag(CommandContext& context, const CommandArguments&) {
    Status dragged = on_main_thread(context.app, [&context]() -> Status {
        WindowControl* windows = context.app.windows();
        if (windows == nullptr || !windows->has_window(mini_player_label)) return {};
        return windows->start_drag(mini_player_label);
    });
    TRY_STATUS(dragged);
    return null_answer();
}

bool command_exists(std::string_view name) {
    ProcessRequest request;
    request.program = "which";
    request.arguments = {std::string(name)};
    request.standard_output = OutputMode::Discard;
    request.standard_error = OutputMode::Discard;
    request.timeout = probe_timeout;
    auto outcome = run_process(request);
    return outcome.ok() && outcome->succeeded();
}

std::string write_platform_setup_status(const PlatformSetupStatus& status) {
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_object();
    writer.key("os");
    writer.string("linux");
    writer.key("xdotool");
    writer.boolean(status.xdotool);
    writer.key("wmctrl");
    writer.boolean(status.wmctrl);
    writer.key("notify_send");
    writer.boolean(status.notify_send);
    writer.key("zenity_or_kdialog");
    writer.boolean(status.zenity_or_kdialog);
    writer.key("accessibility_granted");
    writer.boolean(true);
    writer.key("needs_setup");
    writer.boolean(
        !(status.xdotool && status.wmctrl && status.notify_send && status.zenity_or_kdialog));
    writer.end_object();
    return writer.take();
}

Result<std::string> check_platform_setup(CommandContext&, const CommandArguments&) {
    PlatformSetupStatus status;
    status.xdotool = command_exists("xdotool");
    status.wmctrl = command_exists("wmctrl");
    status.notify_send = command_exists("notify-send");
    status.zenity_or_kdialog = command_exists("zenity");
    if (!status.zenity_or_kdialog) status.zenity_or_kdialog = command_exists("kdialog");
    return write_platform_setup_status(status);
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
        if (piece.starts_with("x:")) position.x = signed_32_or_zero(piece.substr(2));
        if (piece.starts_with("y:")) position.y = signed_32_or_zero(piece.substr(2));
        offset = end;
    }
    return position;
}

Result<std::string> get_cursor_pos(CommandContext&, const CommandArguments&) {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = {"getmouselocation"};
    request.standard_output = OutputMode::Capture;
    request.standard_error = OutputMode::Capture;
    request.timeout = probe_timeout;
    auto outcome = run_process(request);
    if (!outcome.ok()) {
        return make_error(
            "xdotool が見つかりません。`sudo apt install xdotool` でインストールしてください");
    }
    // The exit status is not looked at: whatever the tool wrote is read, also after a
    // failure or a time-out.
    CursorPos position = parse_cursor_position(outcome->standard_output);
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_object();
    writer.key("x");
    writer.integer(position.x);
    writer.key("y");
    writer.integer(position.y);
    writer.end_object();
    return writer.take();
}

Result<std::string> open_accessibility_settings(CommandContext&, const CommandArguments&) {
    // This platform asks for no accessibility permission, so there is nothing to open.
    return null_answer();
}

}  // namespace dovrenik::settings_commands
