#pragma once
// JSON forms of the stored records. Writers are byte-exact (pretty: two-space indent;
// compact: no whitespace) and never fail. Readers are strict: keys byte for byte,
// duplicates refused, unknown keys skipped, one message per fault, and for text
// " at line L column C".

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/json_writer.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

class JsonReader;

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
std::string write_json(const RunEnd& payload, JsonStyle style);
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

// Pieces for documents that hold records (the backup file): each writes one record as a
// value at the writer's place and depth, in the same form as its own file.
void write_value(JsonWriter& writer, const MacroEvent& event);
void write_value(JsonWriter& writer, const MacroData& macro);
void write_value(JsonWriter& writer, const MacroMeta& meta);
void write_value(JsonWriter& writer, const ScriptData& script);
void write_value(JsonWriter& writer, const ScriptMeta& meta);
void write_value(JsonWriter& writer, const Schedule& schedule);
void write_value(JsonWriter& writer, const AppSettings& settings);
void write_value(JsonWriter& writer, const LogEntry& entry);
void write_value(JsonWriter& writer, const ImageMeta& image);

// ... and each reads one record from the reader's place, leaving the reader just after it.
Result<MacroEvent> read_macro_event(JsonReader& reader);
Result<MacroData> read_macro_data(JsonReader& reader);
Result<MacroIndex> read_macro_index(JsonReader& reader);
Result<ScriptData> read_script_data(JsonReader& reader);
Result<ScriptIndex> read_script_index(JsonReader& reader);
Result<Schedule> read_schedule(JsonReader& reader);
Result<std::vector<Schedule>> read_schedule_list(JsonReader& reader);
Result<AppSettings> read_app_settings(JsonReader& reader);
Result<std::vector<LogEntry>> read_log_entries(JsonReader& reader);

}  // namespace dovrenik
