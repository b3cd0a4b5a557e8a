/*
 * Builds new records with their identifiers and times, derives the short index entries from full
 * records, and reads the delay out of a macro step. The create functions fill a value in memory;
 * storing it is left to the caller. Schedule::create can also fail, since it works out the first
 * run time.
 */
#include "storage/schema.hpp"

#include <fmt/format.h>

namespace dovrenik {

// The generic lambda compiles only while each alternative of MacroEvent has a delay member, so a
// new kind of step needs one too.
std::uint64_t event_delay(const MacroEvent& event) {
    return std::visit([](const auto& step) { return step.delay; }, event);
}

MacroData MacroData::create(std::string name) {
    const Timestamp now = Timestamp::now();
    MacroData macro;
    macro.version = 1;
    macro.id = new_uuid();
    macro.name = std::move(name);
    macro.created_at = now;
    macro.updated_at = now;
    return macro;
}

// The values follow MacroMeta's member order; id and name are both strings, so swapping them would
// still compile.
MacroMeta MacroMeta::from(const MacroData& macro) {
    return MacroMeta{macro.id, macro.name, macro.events.size(), macro.updated_at, macro.folder};
}

ScriptData ScriptData::create(std::string name, std::string content) {
    const Timestamp now = Timestamp::now();
    ScriptData script;
    script.id = new_uuid();
    script.name = std::move(name);
    script.content = std::move(content);
    script.created_at = now;
    script.updated_at = now;
    return script;
}

ScriptMeta ScriptMeta::from(const ScriptData& script) {
    return ScriptMeta{script.id, script.name, script.updated_at, script.folder};
}

Result<Schedule> Schedule::create(std::string name, ScheduleTargetType target_type,
                                  std::string target_id, ScheduleTrigger trigger, double speed,
                                  std::uint32_t loop_count) {
    const Timestamp now = Timestamp::now();
    // Stays empty for WindowFocus. A Once time is taken as given, even one already past; an
    // Interval of 60 created at 12:00:00 gives 12:01:00.
    std::optional<Timestamp> next_run_at;
    if (const auto* once = std::get_if<schedule_trigger::Once>(&trigger)) {
        next_run_at = once->run_at;
    } else if (const auto* interval = std::get_if<schedule_trigger::Interval>(&trigger)) {
        // The sum must stay a time that the stored form can hold and read back.
        next_run_at = add_seconds(now, interval->interval_secs);
        if (!next_run_at) {
            return make_error(
                fmt::format("実行間隔が大きすぎます: {} 秒", interval->interval_secs));
        }
    }
    Schedule schedule;
    schedule.id = new_uuid();
    schedule.name = std::move(name);
    schedule.target_type = target_type;
    schedule.target_id = std::move(target_id);
    // Moved only here, because once and interval above point into trigger.
    schedule.trigger = std::move(trigger);
    schedule.speed = speed;
    schedule.loop_count = loop_count;
    schedule.enabled = true;
    schedule.created_at = now;
    schedule.next_run_at = next_run_at;
    return schedule;
}

}  // namespace dovrenik
