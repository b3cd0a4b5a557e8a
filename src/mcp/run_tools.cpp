// The tools that start, stop, watch and capture: run_script, run_macro, stop_playback,
// get_status, wait_for_completion and capture_screen.

#include <chrono>

#include <fmt/format.h>

#include "mcp/tool_arguments.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tools.hpp"
#include "script/parser.hpp"
#include "service/screen_image.hpp"

namespace dovrenik::mcp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kBusyText =
    "スクリプト/マクロが既に実行中です。wait_for_completion で完了を待つか stop_playback "
    "で停止してから実行してください。";

Error fail(std::string_view text) { return Error(std::string(text)); }

bool something_runs(ToolEnvironment& environment) {
    return environment.script_runner.is_running.load() || environment.player.is_running.load();
}

// The busy test and the start are one step: of two racing run tools at most one starts,
// and the other answers the busy text.
template <typename Start>
Status start_when_idle(ToolEnvironment& environment, Start start) {
    std::lock_guard lock(environment.run_start_mutex);
    if (something_runs(environment)) return fail(kBusyText);
    if (TRY(start()) != StartOutcome::Started) return fail(kBusyText);
    return {};
}

// The speed and passes a run tool was given; the busy text while something plays or runs,
// before the tool looks its target up.
struct RunPace {
    double speed = 1.0;
    std::uint32_t loop_count = 1;
};

Result<RunPace> pace_when_idle(ToolEnvironment& environment, const ToolCall& call) {
    const RunPace pace{speed_argument(call.arguments()), loop_count_argument(call.arguments())};
    if (something_runs(environment)) return fail(kBusyText);
    return pace;
}

const char* yes_no(bool flag) { return flag ? "はい" : "いいえ"; }

// One pause of a wait between its looks at the flags; false when nobody waits for its
// answer any more.
bool pause(ToolEnvironment& environment, const RequestLife& request,
           std::chrono::milliseconds duration) {
    if (environment.wait_observer) environment.wait_observer->pausing();
    return request.wait(duration);
}

// Never sent: the request it would answer was abandoned.
Error abandoned() { return Error("the request was abandoned"); }

}  // namespace

ToolResult tool_run_script(ToolEnvironment& environment, const ToolCall& call) {
    const RunPace pace = TRY(pace_when_idle(environment, call));
    auto script = TRY(call.script());
    auto parsed = parse(script.content);
    if (!parsed.ok()) return fail(format_parse_errors(parsed.errors()));

    TRY_STATUS(start_when_idle(environment, [&] {
        return environment.launcher.start_script(script.name, parsed.take_statements(), pace.speed,
                                                 pace.loop_count);
    }));
    return text_result(fmt::format(
        "スクリプト \"{}\" の実行を開始しました。完了後はget_execution_logで結果を確認できます。",
        script.name));
}

ToolResult tool_run_macro(ToolEnvironment& environment, const ToolCall& call) {
    const RunPace pace = TRY(pace_when_idle(environment, call));
    auto macro = TRY(call.macro());
    TRY_STATUS(require_display_for_runs(environment.input_display));

    TRY_STATUS(start_when_idle(environment, [&]() -> Result<StartOutcome> {
        return environment.launcher.start_macro(macro, pace.speed, pace.loop_count);
    }));
    return text_result(fmt::format("マクロ \"{}\" の再生を開始しました。", macro.name));
}

ToolResult tool_stop_playback(ToolEnvironment& environment, const ToolCall&) {
    environment.player.request_stop();
    environment.script_runner.request_stop();
    return text_result("実行を停止しました。");
}

ToolResult tool_get_status(ToolEnvironment& environment, const ToolCall&) {
    bool recording = environment.recorder.is_recording.load();
    bool playing = environment.player.is_running.load();
    bool running = environment.script_runner.is_running.load();
    const char* state = recording ? "recording"
                        : playing ? "playing_macro"
                        : running ? "running_script"
                                  : "idle";
    return text_result(
        fmt::format("状態: {}\n- 記録中: {}\n- マクロ再生中: {}\n- スクリプト実行中: {}", state,
                    yes_no(recording), yes_no(playing), yes_no(running)));
}

ToolResult tool_wait_for_completion(ToolEnvironment& environment, const ToolCall& call) {
    auto timeout = std::chrono::milliseconds(timeout_ms_argument(call.arguments()));
    const RequestLife& request = call.request();

    // Phase 1: give a run that was just asked for up to three seconds to show up.
    auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!something_runs(environment)) {
        if (Clock::now() >= deadline) {
            return text_result("実行中のスクリプト・マクロはありません（アイドル状態）");
        }
        if (!pause(environment, request, std::chrono::milliseconds(100))) return abandoned();
    }

    // Phase 2: wait for it to end; nothing is stopped when the time-out passes.
    auto start = Clock::now();
    for (;;) {
        auto elapsed = Clock::now() - start;
        if (!something_runs(environment)) {
            return text_result(fmt::format(
                "実行完了（経過: {}ms）",
                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        if (elapsed >= timeout) {
            return text_result(fmt::format("タイムアウト（{}ms）。stop_playbackで停止できます。",
                                           timeout.count()));
        }
        if (!pause(environment, request, std::chrono::milliseconds(500))) return abandoned();
    }
}

ToolResult tool_capture_screen(ToolEnvironment& environment, const ToolCall&) {
    auto encoded = TRY([&environment] {
        std::lock_guard lock(environment.capture_mutex);
        return capture_full_screen_png_base64(environment.capture);
    }());
    nlohmann::json item = {
        {"data", std::move(encoded)}, {"mimeType", "image/png"}, {"type", "image"}};
    return nlohmann::json{{"content", nlohmann::json::array({std::move(item)})}};
}

}  // namespace dovrenik::mcp
