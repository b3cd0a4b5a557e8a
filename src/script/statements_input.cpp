// WAIT, the key, typing, pointer, button and wheel statements. Input goes through the
// run's one injection session, which lets go of whatever the run still holds at its end.
// WAIT reads the flags while it waits and TYPE between its characters; the short fixed
// pauses are plain sleeps.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "common/saturating.hpp"
#include "engine/playback/macro_injection.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

constexpr std::uint64_t max_wait_ms = 3'600'000;
constexpr std::uint64_t key_hold_ms = 20;
constexpr std::uint64_t click_hold_ms = 30;
constexpr std::uint64_t double_click_gap_ms = 50;
constexpr std::uint64_t after_move_ms = 10;

constexpr std::uint8_t wheel_up = 4;
constexpr std::uint8_t wheel_down = 5;
constexpr std::uint8_t wheel_left = 6;
constexpr std::uint8_t wheel_right = 7;

PhysicalKey physical(InputKey key) { return PhysicalKey{key, 0}; }

std::uint64_t magnitude(std::int64_t value) {
    // -(INT64_MIN) does not fit; its magnitude does fit the unsigned type.
    return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1
                     : static_cast<std::uint64_t>(value);
}

// False when a stop arrived between two wheel steps.
bool scroll_steps(RunContext& context, std::uint8_t button, std::uint64_t count) {
    for (std::uint64_t step = 0; step < count; ++step) {
        if (step != 0 && context.stop.load()) return false;
        context.input.click_button(button);
    }
    return true;
}

// A run's stop and pause, as a text's typing obeys them: a pause holds the typing before
// its next character as it holds a WAIT, with the run's held keys let go of meanwhile.
class RunTypingControl final : public TypingControl {
  public:
    explicit RunTypingControl(RunContext& context) : context_(context) {}
    bool stopped() const override { return context_.stop.load(); }
    bool paused() const override { return context_.paused.load(); }
    bool hold_while_paused() override {
        return wait_while_paused(context_.stop, context_.paused, context_.sleeper, context_.input);
    }

  private:
    RunContext& context_;
};

ExecResult type_text(RunContext& context, std::string_view keyword, std::string_view text) {
    if (context.typer == nullptr) {
        return Error(fmt::format("{}: キーボード入力を利用できません", keyword));
    }
    RunTypingControl control(context);
    auto typed = context.typer->type_text(text, control);
    if (!typed.ok()) return Error(fmt::format("{}: {}", keyword, typed.error().message));
    return context.stop.load() ? ExecFlow::Stopped : ExecFlow::Normal;
}

// A press that would reach no window ends the statement instead of passing for sent. A
// release is always sent: it lets go of what the run holds.
Status check_keyboard_focus(RunContext& context, std::string_view keyword) {
    if (!context.input.keyboard_focus_is_none()) return {};
    return Error(fmt::format("{}: {}", keyword, keyboard_focus_nowhere));
}

void move_to(RunContext& context, double x, double y) {
    context.input.move_pointer(saturating_int32(x), saturating_int32(y));
    context.sleeper.sleep_ms(after_move_ms);
}

}  // namespace

ExecResult execute(const statement::Wait& wait, RunContext& context) {
    const std::uint64_t duration =
        scaled_duration_ms(std::min(wait.ms, max_wait_ms), context.speed);
    if (duration == 0) return ExecFlow::Normal;
    if (!sliced_sleep(duration, context.stop, context.paused, context.sleeper, context.input)) {
        return ExecFlow::Stopped;
    }
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Key& key, RunContext& context) {
    TRY_STATUS(check_keyboard_focus(context, "KEY"));
    context.input.press_key(physical(key.key));
    context.sleeper.sleep_ms(key_hold_ms);
    context.input.release_key(physical(key.key));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::KeyDown& key, RunContext& context) {
    TRY_STATUS(check_keyboard_focus(context, "KEY_DOWN"));
    context.input.press_key(physical(key.key));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::KeyUp& key, RunContext& context) {
    context.input.release_key(physical(key.key));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Type& type, RunContext& context) {
    return type_text(context, "TYPE", type.text);
}

ExecResult execute(const statement::TypeVar& type, RunContext& context) {
    auto found = context.text_vars.find(type.var);
    if (found == context.text_vars.end()) {
        return Error(fmt::format("TYPE_VAR: 変数 '{}' が見つかりません", type.var));
    }
    return type_text(context, "TYPE_VAR", found->second);
}

ExecResult execute(const statement::MouseMove& move, RunContext& context) {
    move_to(context, move.x, move.y);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::MouseMoveVar& move, RunContext& context) {
    auto value_of = [&context](const std::string& name) {
        auto found = context.num_vars.find(name);
        return found == context.num_vars.end() ? -1.0 : found->second;
    };
    const double x = value_of(move.x_var);
    const double y = value_of(move.y_var);
    // A search that found nothing leaves -1; NaN fails the test as well.
    if (x >= 0 && y >= 0) move_to(context, x, y);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Click& click, RunContext& context) {
    const std::uint8_t button = x11_button_of(click.button);
    context.input.press_button(button);
    context.sleeper.sleep_ms(click_hold_ms);
    context.input.release_button(button);
    if (click.double_click) {
        context.sleeper.sleep_ms(double_click_gap_ms);
        context.input.press_button(button);
        context.sleeper.sleep_ms(click_hold_ms);
        context.input.release_button(button);
    }
    return ExecFlow::Normal;
}

ExecResult execute(const statement::MouseDown& press, RunContext& context) {
    context.input.press_button(x11_button_of(press.button));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::MouseUp& release, RunContext& context) {
    context.input.release_button(x11_button_of(release.button));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Scroll& scroll, RunContext& context) {
    // An amount may be in the quintillions: every step looks at the stop flag first.
    if (!scroll_steps(context, scroll.dx > 0 ? wheel_right : wheel_left, magnitude(scroll.dx))) {
        return ExecFlow::Stopped;
    }
    if (scroll.dx != 0 && scroll.dy != 0 && context.stop.load()) return ExecFlow::Stopped;
    if (!scroll_steps(context, scroll.dy > 0 ? wheel_up : wheel_down, magnitude(scroll.dy))) {
        return ExecFlow::Stopped;
    }
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
