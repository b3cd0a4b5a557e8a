#pragma once
// JSON forms of the stored records. Writers are byte-exact (pretty: two-space indent;
// compact: no whitespace) and never fail. Readers are strict: keys byte for byte,
// duplicates refused, unknown keys skipped, one message per fault, and for text
// " at line L column C".

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

enum class JsonStyle { Compact, Pretty };

std::string write_json(const MacroData& macro, JsonStyle style);
std::string write_json(const MacroIndex& index, JsonStyle style);
std::string write_json(const std::vector<MacroMeta>& list, JsonStyle style);
std::string write_json(const MacroEvent& event, JsonStyle style);
std::string write_json(const ScriptData& script, JsonStyle style);
std::string write_json(const ScriptIndex& index, JsonStyle style);
std::string write_json(const std::vector<ScriptMeta>& list, JsonStyle style);
std::string write_json(const Schedule& schedule, JsonStyle style);
std::string write_json(const std::vector<Schedule>& list, JsonStyle style);
std::string write_json(const AppSettings& settings, JsonStyle style);
std::string write_json(const LogEntry& entry, JsonStyle style);
std::string write_json(const std::vector<LogEntry>& list, JsonStyle style);
std::string write_json(const std::vector<ImageMeta>& list, JsonStyle style);
std::string write_json(const PlaybackProgress& payload, JsonStyle style);
std::string write_json(const ScriptProgress& payload, JsonStyle style);
std::string write_json(const ScheduleTriggeredPayload& payload, JsonStyle style);

Result<MacroData> read_macro_data(std::string_view text);
Result<MacroIndex> read_macro_index(std::string_view text);
Result<ScriptData> read_script_data(std::string_view text);
Result<ScriptIndex> read_script_index(std::string_view text);
Result<std::vector<Schedule>> read_schedule_list(std::string_view text);
Result<AppSettings> read_app_settings(std::string_view text);
Result<std::vector<LogEntry>> read_log_entries(std::string_view text);

// A step given as an already parsed command argument: same rules, no position.
Result<MacroEvent> read_macro_event(const nlohmann::json& value);

}  // namespace dovrenik
