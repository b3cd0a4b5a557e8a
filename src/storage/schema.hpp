#pragma once
// The stored records and the event payloads. Their JSON forms (byte-exact pretty and
// compact writers, strict readers with positions) are declared in storage/schema_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "storage/timestamp.hpp"

namespace dovrenik {

enum class MouseButton { Left, Right, Middle };

namespace macro_event {
struct KeyDown {
    std::uint64_t delay = 0;
    std::uint32_t vk = 0;
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    std::uint64_t delay = 0;
    std::uint32_t vk = 0;
    bool operator==(const KeyUp&) const = default;
};
struct MouseMove {
    std::uint64_t delay = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const MouseMove&) const = default;
};
struct MouseDown {
    std::uint64_t delay = 0;
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
    std::uint64_t delay = 0;
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseUp&) const = default;
};
struct Scroll {
    std::uint64_t delay = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t delta_x = 0;
    std::int32_t delta_y = 0;
    bool operator==(const Scroll&) const = default;
};
struct Wait {
    std::uint64_t delay = 0;
    bool operator==(const Wait&) const = default;
};
}  // namespace macro_event

// Alternatives in the order of their tags: key_down, key_up, mouse_move, mouse_down,
// mouse_up, scroll, wait.
using MacroEvent = std::variant<macro_event::KeyDown, macro_event::KeyUp, macro_event::MouseMove,
                                macro_event::MouseDown, macro_event::MouseUp, macro_event::Scroll,
                                macro_event::Wait>;

std::uint64_t event_delay(const MacroEvent& event);

using CoordOrigin = std::pair<std::int32_t, std::int32_t>;

struct MacroData {
    std::uint32_t version = 1;
    std::string id;
    std::string name;
    std::string description;
    Timestamp created_at;
    Timestamp updated_at;
    std::vector<MacroEvent> events;
    std::optional<std::string> folder;
    std::optional<CoordOrigin> coord_origin;

    // A fresh identifier, version 1, one clock reading for both times.
    static MacroData create(std::string name);
    bool operator==(const MacroData&) const = default;
};

struct MacroMeta {
    std::string id;
    std::string name;
    std::uint64_t event_count = 0;
    Timestamp updated_at;
    std::optional<std::string> folder;

    static MacroMeta from(const MacroData& macro);
    bool operator==(const MacroMeta&) const = default;
};

struct MacroIndex {
    std::uint32_t version = 1;
    std::vector<MacroMeta> entries;
    bool operator==(const MacroIndex&) const = default;
};

struct ScriptData {
    std::string id;
    std::string name;
    std::string description;
    std::string content;
    Timestamp created_at;
    Timestamp updated_at;
    std::optional<std::string> folder;

    static ScriptData create(std::string name, std::string content);
    bool operator==(const ScriptData&) const = default;
};

struct ScriptMeta {
    std::string id;
    std::string name;
    Timestamp updated_at;
    std::optional<std::string> folder;

    static ScriptMeta from(const ScriptData& script);
    bool operator==(const ScriptMeta&) const = default;
};

struct ScriptIndex {
    std::vector<ScriptMeta> entries;
    bool operator==(const ScriptIndex&) const = default;
};

enum class ScheduleTargetType { Macro, Script };

namespace schedule_trigger {
struct Once {
    Timestamp run_at;
    bool operator==(const Once&) const = default;
};
struct Interval {
    std::uint64_t interval_secs = 0;
    bool operator==(const Interval&) const = default;
};
struct WindowFocus {
    std::string title;
    bool operator==(const WindowFocus&) const = default;
};
}  // namespace schedule_trigger

using ScheduleTrigger =
    std::variant<schedule_trigger::Once, schedule_trigger::Interval, schedule_trigger::WindowFocus>;

struct Schedule {
    std::string id;
    std::string name;
    ScheduleTargetType target_type = ScheduleTargetType::Macro;
    std::string target_id;
    ScheduleTrigger trigger;
    double speed = 1.0;
    std::uint32_t loop_count = 1;
    bool enabled = true;
    Timestamp created_at;
    std::optional<Timestamp> last_run_at;
    std::optional<Timestamp> next_run_at;

    // Fails only when now + interval_secs cannot be held or read back.
    static Result<Schedule> create(std::string name, ScheduleTargetType target_type,
                                   std::string target_id, ScheduleTrigger trigger, double speed,
                                   std::uint32_t loop_count);
    bool operator==(const Schedule&) const = default;
};

struct AppSettings {
    std::string record_hotkey = "F9";
    std::string play_hotkey = "F5";
    std::string pause_hotkey = "F6";
    double find_image_threshold = 0.85;
    std::uint64_t mouse_move_interval_ms = 0;
    bool use_relative_coords = false;
    std::uint16_t mcp_port = 39000;

    bool operator==(const AppSettings&) const = default;
};

struct LogEntry {
    std::string id;
    std::string name;
    std::string target_type;
    std::string started_at;
    std::string status;
    bool operator==(const LogEntry&) const = default;
};

struct ImageMeta {
    std::string name;
    std::string filename;
    bool operator==(const ImageMeta&) const = default;
};

struct PlaybackProgress {
    std::uint64_t step_index = 0;
    std::uint64_t total = 0;
};
struct ScriptProgress {
    std::uint64_t step = 0;
    std::uint64_t total = 0;
};
// How a playback or script run ended: through all its passes, by a stop, or by a failure
// ("ok", "stopped", "error": the execution log's status).
enum class RunOutcome { Finished, Stopped, Failed };
// The end of a run, told just before its stop event; `target_type` is the kind of run.
struct RunEnd {
    ScheduleTargetType target_type = ScheduleTargetType::Macro;
    RunOutcome status = RunOutcome::Finished;
};
struct ScheduleTriggeredPayload {
    std::string schedule_id;
    ScheduleTargetType target_type = ScheduleTargetType::Macro;
    std::string target_id;
    double speed = 1.0;
    std::uint32_t loop_count = 1;
};

// A random version-4 UUID, 36 lower-case characters.
std::string new_uuid();
// 8-4-4-4-12 ASCII hexadecimal digits in either case (also the backup import's check).
bool is_valid_uuid(std::string_view text);

}  // namespace dovrenik
