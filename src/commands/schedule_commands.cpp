/*
 * Turns a page's request for a timed or triggered run into a checked Schedule record and passes
 * changes to the scheduler. For a new schedule the input record is read first, then make_schedule
 * tests the plain fields and make_trigger the fields its trigger type needs, and only a record
 * that passed all of them reaches the scheduler. The first failed check ends the command with its
 * own text. Nothing is kept here between calls: the list belongs to the scheduler in the shared
 * state.
 */
#include "commands/schedule_commands.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "commands/command_answer.hpp"
#include "common/text.hpp"
#include "storage/schema_json.hpp"
#include "storage/timestamp.hpp"

namespace dovrenik::schedule_commands {
namespace {

constexpr std::size_t longest_name = 200;
constexpr double slowest_speed = 0.1;
constexpr double fastest_speed = 10.0;

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// The fields of each trigger type are optional in the input, so the tests for a missing one come
// before the code that dereferences it. Adding a type means a presence test above and a branch
// below; a type without a branch ends in the unknown-type text.
Result<ScheduleTrigger> make_trigger(const CreateScheduleInput& input) {
    const std::string& type = input.trigger_type;
    if (type == "window_focus" && (!input.window_title || blank(*input.window_title))) {
        return make_error("window_focus トリガーには window_title が必要です");
    }
    if (type == "interval" && !input.interval_secs) {
        return make_error("interval トリガーには interval_secs が必要です");
    }
    // Reads the optional without a test of its own, because the check just before has already
    // returned when it is empty. Keep the two in this order.
    if (type == "interval" && *input.interval_secs == 0) {
        return make_error("interval_secs は 1 以上を指定してください");
    }
    if (type == "once" && !input.run_at) {
        return make_error("once トリガーには run_at が必要です");
    }
    if (type == "once") {
        auto run_at = parse_rfc3339(*input.run_at);
        if (!run_at.ok()) {
            return make_error(
                fmt::format("run_at の解析に失敗しました: '{}'（ISO 8601 形式で指定してください）",
                            *input.run_at));
        }
        return ScheduleTrigger(schedule_trigger::Once{*run_at});
    }
    if (type == "interval")
        return ScheduleTrigger(schedule_trigger::Interval{*input.interval_secs});
    if (type == "window_focus") {
        // As received: blanks around the text are part of what the title must contain.
        return ScheduleTrigger(schedule_trigger::WindowFocus{*input.window_title});
    }
    return make_error(fmt::format(
        "未知のトリガータイプ: '{}' (once / interval / window_focus を指定してください)", type));
}

}  // namespace

std::string format_speed(double speed) {
    // fmt gives the shortest digits that read back; an exponent is spelt out here.
    std::string shortest = fmt::format("{}", speed);
    const std::size_t exponent_at = shortest.find('e');
    if (exponent_at == std::string::npos) return shortest;
    std::string_view mantissa = std::string_view(shortest).substr(0, exponent_at);
    const int exponent = std::stoi(shortest.substr(exponent_at + 1));
    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    // The digits are gathered without their point, and point counts how many of them stand before
    // it; the exponent then shifts that count. For 1e+20 the digits are "1" and point is 1 + 20 =
    // 21, so 20 zeros follow. For 1e-05 point is 1 - 5 = -4, so four zeros go between "0." and the
    // 1, giving 0.00001.
    std::string digits;
    long point = -1;
    for (char character : mantissa) {
        if (character == '.') {
            point = static_cast<long>(digits.size());
        } else {
            digits.push_back(character);
        }
    }
    // A mantissa without a point is a whole number, so its point stands after the last digit.
    if (point < 0) point = static_cast<long>(digits.size());
    point += exponent;
    const long length = static_cast<long>(digits.size());
    if (point >= length)
        return sign + digits + std::string(static_cast<std::size_t>(point - length), '0');
    if (point <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

Result<Schedule> make_schedule(const CreateScheduleInput& input) {
    if (blank(input.name)) return make_error("name は空にできません");
    // The limit counts code points, not bytes, so a Japanese name is not cut short by its longer
    // UTF-8 form.
    if (text::count_code_points(input.name) > longest_name) {
        return make_error("name は 200 文字以内で指定してください");
    }
    if (input.target_id.empty()) return make_error("target_id は空にできません");
    // Both limits are allowed. The range test is negated as a whole because every comparison with
    // NaN is false, so NaN is refused too.
    if (!(input.speed >= slowest_speed && input.speed <= fastest_speed)) {
        return make_error(fmt::format("speed は 0.1 〜 10.0 の範囲で指定してください（指定値: {}）",
                                      format_speed(input.speed)));
    }
    // Any target type other than "script" becomes a macro here, without an error.
    const ScheduleTargetType target_type =
        input.target_type == "script" ? ScheduleTargetType::Script : ScheduleTargetType::Macro;
    ScheduleTrigger trigger = TRY(make_trigger(input));
    // Refuses only an interval whose next time would pass the year 9999.
    return Schedule::create(input.name, target_type, input.target_id, std::move(trigger),
                            input.speed, input.loop_count);
}

Result<std::string> list_schedules(CommandContext& context, const CommandArguments&) {
    return write_json(context.state.scheduler.list(), JsonStyle::Compact);
}

Result<std::string> create_schedule(CommandContext& context, const CommandArguments& arguments) {
    const CreateScheduleInput input = TRY(read_create_schedule_input(arguments.record("input")));
    Schedule schedule = TRY(make_schedule(input));
    // Written before the record is moved into the scheduler, since the moved-from schedule can no
    // longer be relied on for the answer. If the add fails, its error is returned and this text is
    // dropped.
    std::string answer = write_json(schedule, JsonStyle::Compact);
    TRY_STATUS(context.state.scheduler.add(std::move(schedule)));
    return answer;
}

Result<std::string> set_schedule_enabled(CommandContext& context,
                                         const CommandArguments& arguments) {
    TRY_STATUS(
        context.state.scheduler.set_enabled(arguments.string("id"), arguments.boolean("enabled")));
    return null_answer();
}

Result<std::string> delete_schedule(CommandContext& context, const CommandArguments& arguments) {
    TRY_STATUS(context.state.scheduler.remove(arguments.string("id")));
    return null_answer();
}

}  // namespace dovrenik::schedule_commands
