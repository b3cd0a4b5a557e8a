/*
 * Changes the application's settings, opens and steers the mini player window, and answers
 * questions about the desktop. A setter checks its value, then change_and_save alters the shared
 * record and the file under one mutex, and the hot keys and the mouse interval go on to the
 * recorder's atomic cells after a successful save. Window work is passed to the main thread while
 * the calling thread waits for its result. The platform answers are written through field tables
 * that are compared with the declared records at compile time.
 */
#include "commands/settings_commands.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "bridge/app_origin.hpp"
#include "commands/command_answer.hpp"
#include "commands/hotkey_code.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"
#include "platform/system/desktop_tools.hpp"
#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"
#include "storage/schema_json.hpp"
#include "storage/settings_store.hpp"

namespace dovrenik::settings_commands {
namespace {

using json_fields::required;
constexpr json_fields::Boolean flag;

constexpr auto platform_setup_table = json_fields::table<PlatformSetupStatus>(
    "struct PlatformSetupStatus", required("os", &PlatformSetupStatus::os, json_fields::Text{}),
    required("xdotool", &PlatformSetupStatus::xdotool, flag),
    required("wmctrl", &PlatformSetupStatus::wmctrl, flag),
    required("notify_send", &PlatformSetupStatus::notify_send, flag),
    required("zenity_or_kdialog", &PlatformSetupStatus::zenity_or_kdialog, flag),
    required("accessibility_granted", &PlatformSetupStatus::accessibility_granted, flag),
    required("needs_setup", &PlatformSetupStatus::needs_setup, flag));
constexpr auto cursor_pos_table = json_fields::table<CursorPos>(
    "struct CursorPos", required("x", &CursorPos::x, json_fields::I32{}),
    required("y", &CursorPos::y, json_fields::I32{}));
// Ties the table to the declared record: if the two stop agreeing, the build fails here instead of
// the page receiving a different shape. A field added to the struct therefore needs its table
// entry and its declaration too.
static_assert(record_check::holds<record_check::Described<platform_setup_table,
                                                          declared::records::PlatformSetupStatus>>);
static_assert(
    record_check::holds<record_check::Described<cursor_pos_table, declared::records::CursorPos>>);

// Changes the record and saves only this change (with any earlier one whose save failed)
// into settings.json while holding the settings mutex, so a second setter here waits, and
// a setting that another process saved meanwhile is kept in the file.
template <typename Change>
Status change_and_save(AppState& state, Change change) {
    // The lock is held until the function returns, so it also guards the list of unsaved changes,
    // which every setter shares.
    auto settings = state.settings.lock();
    change(*settings);
    auto& unsaved = state.unsaved_setting_changes;
    // The change is queued before the save and leaves the list only after a success. If saving a
    // hot key fails and a port is then saved, both are written; they are replayed in the order
    // they were made, so the later of two changes to one field wins. A queued change outlives this
    // call, so it must hold its values by copy, never by reference to the caller's locals.
    unsaved.emplace_back(change);
    TRY_STATUS(settings_store::save_settings_change(*settings, [&unsaved](AppSettings& stored) {
        for (const auto& each : unsaved) each(stored);
    }));
    unsaved.clear();
    return {};
}

Result<std::string> set_hotkey(CommandContext& context, const std::string& key,
                               std::string AppSettings::*field,
                               std::atomic<std::uint32_t> RecorderShared::*cell) {
    auto code = hotkey_code_from_name(key);
    // No code means that the name is unknown, while code 0 marks a name that is known but may not
    // serve as a hot key. Each has its own text, and both are refused before the settings change.
    if (!code) return make_error(fmt::format("不明なキー: {}", key));
    if (*code == 0) return make_error(fmt::format("このキーはホットキーに使用できません: {}", key));
    // The capture by value copies the key's text although the parameter is a reference, which the
    // queue of unsaved changes depends on. A failed save returns here, so the recorder's cell
    // keeps its former code.
    TRY_STATUS(
        change_and_save(context.state, [=](AppSettings& settings) { settings.*field = key; }));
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

// The label is the one that the open, close and drag commands look the window up by. With another
// label here, has_window would not find the window and a second open would try to build it again.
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
}  // namespace

Result<std::string> get_settings(CommandContext& context, const CommandArguments&) {
    // Works on a copy, so the JSON is written without keeping the setters waiting for the mutex.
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

Result<std::string> suspend_hotkeys(CommandContext& context, const CommandArguments& arguments) {
    HotkeySuspension& suspension = context.state.recorder->shared().hotkey_suspension;
    if (arguments.boolean("suspended")) {
        // The hold is taken in the name of the calling window, and the release below passes the
        // same label.
        suspension.hold(context.caller_label);
        return null_answer();
    }
    // Stays empty both when the page names no ending key and when the name is not in the key
    // table.
    std::optional<std::uint32_t> ending_key;
    if (auto name = arguments.optional_string("endingKey"))
        ending_key = hotkey_code_from_name(*name);
    suspension.release(context.caller_label, ending_key);
    return null_answer();
}

Result<std::string> set_mouse_move_interval(CommandContext& context,
                                            const CommandArguments& arguments) {
    std::uint64_t milliseconds = arguments.unsigned_integer("ms");
    TRY_STATUS(change_and_save(context.state, [=](AppSettings& settings) {
        settings.mouse_move_interval_ms = milliseconds;
    }));
    // The recorder gets the capped interval, while the settings record and the file keep the
    // number exactly as the page sent it. get_settings therefore shows the uncapped value.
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
        context.state, [=](AppSettings& settings) { settings.find_image_threshold = threshold; }));
    return null_answer();
}

Result<std::string> set_relative_coords_mode(CommandContext& context,
                                             const CommandArguments& arguments) {
    bool enabled = arguments.boolean("enabled");
    TRY_STATUS(change_and_save(
        context.state, [=](AppSettings& settings) { settings.use_relative_coords = enabled; }));
    return null_answer();
}

Result<std::string> set_mcp_port(CommandContext& context, const CommandArguments& arguments) {
    std::uint16_t port = arguments.u16("port");
    // 1023 is refused and 1024 is the lowest port accepted. This body only stores the number; it
    // starts or restarts nothing.
    if (port <= 1023) return make_error("ポート番号は 1024 以上を指定してください");
    TRY_STATUS(
        change_and_save(context.state, [=](AppSettings& settings) { settings.mcp_port = port; }));
    return null_answer();
}

Result<std::string> open_mini_player(CommandContext& context, const CommandArguments&) {
    // The existence test and the build happen in one step on the main thread, so two
    // overlapping calls give one window: the second finds it and focuses it.
    Status opened = on_main_thread(context.app, [&context]() -> Status {
        WindowControl* windows = context.app.windows();
        // Opening without a screen is an error, because the caller asked for a window that cannot
        // appear. Closing and dragging treat the same case as nothing to do.
        if (windows == nullptr) return make_error("ウィンドウを作成できません: 画面がありません");
        if (windows->has_window(mini_player_label)) {
            (void)windows->focus_window(mini_player_label);
            // An existing window counts as opened whether or not the focus request succeeded.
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
        // on_main_thread passes the work's result to a promise through set_value, so the work must
        // return something; this number is not read.
        return 0;
    });
    return null_answer();
}

Result<std::string> start_mini_player_drag(CommandContext& context, const CommandArguments&) {
    Status dragged = on_main_thread(context.app, [&context]() -> Status {
        WindowControl* windows = context.app.windows();
        // A drag can arrive after the window has been closed, so a missing window is a quiet
        // success. Only a failure of start_drag itself becomes an error.
        if (windows == nullptr || !windows->has_window(mini_player_label)) return {};
        return windows->start_drag(mini_player_label);
    });
    TRY_STATUS(dragged);
    return null_answer();
}

std::string write_platform_setup_status(const PlatformSetupStatus& status) {
    return json_fields::to_text(platform_setup_table, status, JsonStyle::Compact);
}

Result<std::string> check_platform_setup(CommandContext&, const CommandArguments&) {
    PlatformSetupStatus status;
    status.xdotool = program_exists("xdotool");
    status.wmctrl = program_exists("wmctrl");
    status.notify_send = program_exists("notify-send");
    status.zenity_or_kdialog = program_exists("zenity");
    // One of the two dialog tools is enough, so kdialog is looked for only when zenity was not
    // found. With kdialog and the other three tools present, needs_setup is false; without wmctrl
    // it is true whatever else is there.
    if (!status.zenity_or_kdialog) status.zenity_or_kdialog = program_exists("kdialog");
    status.needs_setup =
        !(status.xdotool && status.wmctrl && status.notify_send && status.zenity_or_kdialog);
    return write_platform_setup_status(status);
}

Result<std::string> get_cursor_pos(CommandContext&, const CommandArguments&) {
    // A failed position query returns its own error text, so the page is never given a made-up
    // position such as 0, 0.
    const CursorPos position = TRY(get_cursor_position());
    return json_fields::to_text(cursor_pos_table, position, JsonStyle::Compact);
}

Result<std::string> open_accessibility_settings(CommandContext&, const CommandArguments&) {
    // This platform asks for no accessibility permission, so there is nothing to open.
    return null_answer();
}

}  // namespace dovrenik::settings_commands
