// FIND_IMAGE, WAIT_IMAGE, WAIT_COLOR, GET_COLOR and OCR. None of them fails: a missing
// image, a failed capture or an unreadable setting ends in -1, 0 or the empty text.

#include <chrono>

#include "script/screen_lookup.hpp"
#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t image_poll_ms = 200;
constexpr std::uint64_t colour_poll_ms = 100;

CaptureLayer* screen_of(RunContext& context) {
    if (context.desktop == nullptr || !context.desktop->screen) return nullptr;
    if (!context.run_screen) context.run_screen = context.desktop->screen->stopped_by(context.stop);
    return context.run_screen.get();
}

bool timed_out(Clock::time_point start, std::uint64_t timeout_ms) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return static_cast<std::uint64_t>(elapsed) >= timeout_ms;
}

void store_point(RunContext& context, const std::string& x_var, const std::string& y_var,
                 screen_lookup::ScreenPoint point) {
    context.num_vars[x_var] = point.x;
    context.num_vars[y_var] = point.y;
}

double statement_threshold(const std::optional<std::string>& argument, const RunContext& context) {
    // The setting is read every time, also when the statement names its own threshold, so
    // a changed setting reaches a running script at its next search.
    const double fallback = screen_lookup::load_default_threshold();
    return screen_lookup::resolve_threshold(argument, context.num_vars, fallback);
}

}  // namespace

ExecResult execute(const statement::FindImage& find, RunContext& context) {
    const double threshold = statement_threshold(find.threshold, context);
    store_point(context, find.x_var, find.y_var,
                screen_lookup::find_image_on_screen(screen_of(context), find.image, threshold,
                                                    context.image_search));
    return ExecFlow::Normal;
}

ExecResult execute(const statement::WaitImage& wait, RunContext& context) {
    const double threshold = statement_threshold(wait.threshold, context);
    const Clock::time_point start = Clock::now();
    if (context.stop.load()) return ExecFlow::Stopped;
    while (true) {
        const screen_lookup::ScreenPoint point = screen_lookup::find_image_on_screen(
            screen_of(context), wait.image, threshold, context.image_search);
        if (point.x >= 0) {
            store_point(context, wait.x_var, wait.y_var, point);
            return ExecFlow::Normal;
        }
        if (timed_out(start, wait.timeout_ms)) {
            store_point(context, wait.x_var, wait.y_var, {});
            return ExecFlow::Normal;
        }
        context.sleeper.sleep_ms(image_poll_ms);
        if (context.stop.load()) return ExecFlow::Stopped;
    }
}

ExecResult execute(const statement::WaitColor& wait, RunContext& context) {
    const Clock::time_point start = Clock::now();
    // A stop lets the statement end normally; the enclosing list then sees the flag.
    if (context.stop.load()) return ExecFlow::Normal;
    while (true) {
        const auto colour = screen_lookup::pixel_colour(screen_of(context), wait.x, wait.y);
        if (colour && (*colour)[0] == wait.r && (*colour)[1] == wait.g && (*colour)[2] == wait.b) {
            return ExecFlow::Normal;
        }
        if (timed_out(start, wait.timeout_ms)) return ExecFlow::Normal;
        context.sleeper.sleep_ms(colour_poll_ms);
        if (context.stop.load()) return ExecFlow::Normal;
    }
}

ExecResult execute(const statement::GetColor& get, RunContext& context) {
    const auto colour = screen_lookup::pixel_colour(screen_of(context), get.x, get.y)
                            .value_or(std::array<std::uint8_t, 3>{0, 0, 0});
    context.num_vars[get.r_var] = colour[0];
    context.num_vars[get.g_var] = colour[1];
    context.num_vars[get.b_var] = colour[2];
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Ocr& recognise, RunContext& context) {
    // There is no text recognition on this platform; the region is accepted and unused.
    context.text_vars[recognise.var] = std::string();
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
