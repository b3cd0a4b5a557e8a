/*
 * Turns the stored records and event payloads into JSON text and back, driven by constexpr tables
 * that bind each key to a struct member and a codec. The tables build on one another: value codecs
 * first, then steps and triggers, then the records that hold them, so each must be defined before
 * its first use. The static_asserts hold the tables to the contract description at compile time.
 * The functions after them are thin: writers hand a table to to_text or to the caller's
 * JsonWriter, and readers hand the same table to a JsonReader or to read_document, so both
 * directions follow one definition.
 */
#include "storage/schema_json.hpp"

#include <nlohmann/json.hpp>

#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"

namespace dovrenik {
namespace {

using namespace json_fields;
using namespace macro_event;

// Codecs shared by the tables below. record_check compares a codec's kind with the type in the
// contract entry, so giving a field another kind of codec fails the build unless the entry changes
// with it.
constexpr Text text;
constexpr Time instant;
constexpr Unsigned<std::uint16_t> u16;
constexpr Unsigned<std::uint32_t> u32;
constexpr Unsigned<std::uint64_t> u64;
constexpr I32 i32;
constexpr Number number;
constexpr Boolean boolean;
// Null and absent are separate matters: nullable lets the value be null, while required or
// defaulted in a table decides whether the key may be missing. The optional members below use
// nullable together with defaulted, so they accept both.
constexpr auto optional_text = nullable(text);
constexpr auto optional_instant = nullable(instant);
// Names are matched to enumerators by position: Left, Right, Middle become "left", "right",
// "middle". The check further down compares the names with the contract, not with the enumerators,
// so reordering MouseButton needs the same move here.
constexpr auto button = named<MouseButton>("MouseButton", "left", "right", "middle");
constexpr auto target_type = named<ScheduleTargetType>("ScheduleTargetType", "macro", "script");
// Two of these names differ from their enumerators: Finished is "ok" and Failed is "error".
constexpr auto run_outcome = named<RunOutcome>("RunOutcome", "ok", "stopped", "error");

// A step's members may stand in any order around its "type".
constexpr auto step = tagged<MacroEvent>(
    "internally tagged enum MacroEvent", RepeatCheck::AsMet,
    table<KeyDown>("key_down", required("delay", &KeyDown::delay, u64),
                   required("vk", &KeyDown::vk, u32)),
    table<KeyUp>("key_up", required("delay", &KeyUp::delay, u64), required("vk", &KeyUp::vk, u32)),
    table<MouseMove>("mouse_move", required("delay", &MouseMove::delay, u64),
                     required("x", &MouseMove::x, i32), required("y", &MouseMove::y, i32)),
    table<MouseDown>("mouse_down", required("delay", &MouseDown::delay, u64),
                     required("button", &MouseDown::button, button)),
    table<MouseUp>("mouse_up", required("delay", &MouseUp::delay, u64),
                   required("button", &MouseUp::button, button)),
    table<Scroll>("scroll", required("delay", &Scroll::delay, u64), required("x", &Scroll::x, i32),
                  required("y", &Scroll::y, i32), required("delta_x", &Scroll::delta_x, i32),
                  required("delta_y", &Scroll::delta_y, i32)),
    table<Wait>("wait", required("delay", &Wait::delay, u64)));

// Text without description, folder or coord_origin is still accepted; the member then keeps what
// MacroData starts with, an empty string or no value. The other six keys must be present.
constexpr auto macro_data =
    table<MacroData>("struct MacroData", required("version", &MacroData::version, u32),
                     required("id", &MacroData::id, text), required("name", &MacroData::name, text),
                     defaulted("description", &MacroData::description, text),
                     required("created_at", &MacroData::created_at, instant),
                     required("updated_at", &MacroData::updated_at, instant),
                     required("events", &MacroData::events, list_of(step)),
                     defaulted("folder", &MacroData::folder, optional_text),
                     defaulted("coord_origin", &MacroData::coord_origin, nullable(pair_of(i32))));

// event_count is carried as a plain number. MacroMeta::from takes it from events.size(), and
// nothing in this table compares it with the macro, so an entry has to be rebuilt when the steps
// change.
constexpr auto macro_meta = table<MacroMeta>(
    "struct MacroMeta", required("id", &MacroMeta::id, text),
    required("name", &MacroMeta::name, text), required("event_count", &MacroMeta::event_count, u64),
    required("updated_at", &MacroMeta::updated_at, instant),
    defaulted("folder", &MacroMeta::folder, optional_text));

constexpr auto macro_index =
    table<MacroIndex>("struct MacroIndex", required("version", &MacroIndex::version, u32),
                      required("entries", &MacroIndex::entries, list_of(macro_meta)));

constexpr auto script_data =
    table<ScriptData>("struct ScriptData", required("id", &ScriptData::id, text),
                      required("name", &ScriptData::name, text),
                      defaulted("description", &ScriptData::description, text),
                      required("content", &ScriptData::content, text),
                      required("created_at", &ScriptData::created_at, instant),
                      required("updated_at", &ScriptData::updated_at, instant),
                      defaulted("folder", &ScriptData::folder, optional_text));

constexpr auto script_meta =
    table<ScriptMeta>("struct ScriptMeta", required("id", &ScriptMeta::id, text),
                      required("name", &ScriptMeta::name, text),
                      required("updated_at", &ScriptMeta::updated_at, instant),
                      defaulted("folder", &ScriptMeta::folder, optional_text));

// Unlike the macro index, this object has no version key; entries is its one member.
constexpr auto script_index = table<ScriptIndex>(
    "struct ScriptIndex", required("entries", &ScriptIndex::entries, list_of(script_meta)));

// Each trigger has one member; a repeated one is refused before its value is read.
constexpr auto trigger = tagged<ScheduleTrigger>(
    "internally tagged enum ScheduleTrigger", RepeatCheck::BeforeValues,
    table<schedule_trigger::Once>("once",
                                  required("run_at", &schedule_trigger::Once::run_at, instant)),
    table<schedule_trigger::Interval>(
        "interval", required("interval_secs", &schedule_trigger::Interval::interval_secs, u64)),
    table<schedule_trigger::WindowFocus>(
        "window_focus", required("title", &schedule_trigger::WindowFocus::title, text)));

// The schedule store moves schedules.json aside when this table refuses it. A new key added as
// required would therefore turn away files saved before the key existed, while a defaulted one
// still lets them load.
constexpr auto schedule = table<Schedule>(
    "struct Schedule", required("id", &Schedule::id, text), required("name", &Schedule::name, text),
    required("target_type", &Schedule::target_type, target_type),
    required("target_id", &Schedule::target_id, text),
    required("trigger", &Schedule::trigger, trigger), required("speed", &Schedule::speed, number),
    required("loop_count", &Schedule::loop_count, u32),
    required("enabled", &Schedule::enabled, boolean),
    required("created_at", &Schedule::created_at, instant),
    defaulted("last_run_at", &Schedule::last_run_at, optional_instant),
    defaulted("next_run_at", &Schedule::next_run_at, optional_instant));

// Every setting may be absent and keeps its default then.
constexpr auto app_settings = table<AppSettings>(
    "struct AppSettings", defaulted("record_hotkey", &AppSettings::record_hotkey, text),
    defaulted("play_hotkey", &AppSettings::play_hotkey, text),
    defaulted("pause_hotkey", &AppSettings::pause_hotkey, text),
    defaulted("find_image_threshold", &AppSettings::find_image_threshold, number),
    defaulted("mouse_move_interval_ms", &AppSettings::mouse_move_interval_ms, u64),
    defaulted("use_relative_coords", &AppSettings::use_relative_coords, boolean),
    defaulted("mcp_port", &AppSettings::mcp_port, u16));

// target_type, started_at and status are plain text here, not the enumeration and time codecs used
// in other records. An entry with an unfamiliar status or time format therefore still reads, and
// whoever uses the entry has to interpret the strings.
constexpr auto log_entry = table<LogEntry>("struct LogEntry", required("id", &LogEntry::id, text),
                                           required("name", &LogEntry::name, text),
                                           required("target_type", &LogEntry::target_type, text),
                                           required("started_at", &LogEntry::started_at, text),
                                           required("status", &LogEntry::status, text));

// Written only.
constexpr auto image_meta =
    table<ImageMeta>("struct ImageMeta", required("name", &ImageMeta::name, text),
                     required("filename", &ImageMeta::filename, text));
// The position key is "step_index" here but "step" in the script payload below, so the two are not
// interchangeable for a receiver.
constexpr auto playback_progress = table<PlaybackProgress>(
    "struct PlaybackProgress", required("step_index", &PlaybackProgress::step_index, u64),
    required("total", &PlaybackProgress::total, u64));
constexpr auto script_progress =
    table<ScriptProgress>("struct ScriptProgress", required("step", &ScriptProgress::step, u64),
                          required("total", &ScriptProgress::total, u64));
// The key "status" takes its words from run_outcome: a RunEnd of Script and Failed is written with
// target_type "script" and status "error".
constexpr auto run_end =
    table<RunEnd>("struct RunEnd", required("target_type", &RunEnd::target_type, target_type),
                  required("status", &RunEnd::status, run_outcome));
// Carries the target, speed and loop count under the same keys as the schedule table, but the
// schedule's id becomes "schedule_id". The two tables are independent, so renaming a key in one
// leaves the other as it was.
constexpr auto schedule_triggered = table<ScheduleTriggeredPayload>(
    "struct ScheduleTriggeredPayload",
    required("schedule_id", &ScheduleTriggeredPayload::schedule_id, text),
    required("target_type", &ScheduleTriggeredPayload::target_type, target_type),
    required("target_id", &ScheduleTriggeredPayload::target_id, text),
    required("speed", &ScheduleTriggeredPayload::speed, number),
    required("loop_count", &ScheduleTriggeredPayload::loop_count, u32));

// Each record as the contract description gives it.
namespace described = declared::records;
using record_check::Described;
using record_check::DescribedEnum;
using record_check::DescribedUnion;
using record_check::holds;
// Enumerations are compared name by name and in order, so the same names in another order also
// fail the build.
static_assert(holds<DescribedEnum<button, described::MouseButton>>);
static_assert(holds<DescribedEnum<target_type, described::ScheduleTargetType>>);
static_assert(holds<DescribedEnum<run_outcome, described::RunOutcome>>);
// Alternatives are compared in order, each by its tag, its fields and the member count of its
// struct. A step added to the table alone fails at once, because the number of alternatives no
// longer matches the entry.
static_assert(holds<DescribedUnion<step, described::MacroEvent>>);
static_assert(holds<DescribedUnion<trigger, described::ScheduleTrigger>>);
// The struct and the table are counted separately against the entry. MacroMeta has five members,
// so a sixth added only to the struct makes member_count 6 against 5 fields and stops the build.
// Which member a key points to is not compared: two text keys with their member pointers swapped
// would still pass, so take care over the pointers when editing a table.
static_assert(holds<Described<macro_data, described::MacroData>>);
static_assert(holds<Described<macro_meta, described::MacroMeta>>);
static_assert(holds<Described<macro_index, described::MacroIndex>>);
static_assert(holds<Described<script_data, described::ScriptData>>);
static_assert(holds<Described<script_meta, described::ScriptMeta>>);
static_assert(holds<Described<script_index, described::ScriptIndex>>);
static_assert(holds<Described<schedule, described::Schedule>>);
static_assert(holds<Described<app_settings, described::AppSettings>>);
static_assert(holds<Described<log_entry, described::LogEntry>>);
static_assert(holds<Described<image_meta, described::ImageMeta>>);
static_assert(holds<Described<playback_progress, described::PlaybackProgress>>);
static_assert(holds<Described<script_progress, described::ScriptProgress>>);
static_assert(holds<Described<run_end, described::RunEnd>>);
static_assert(holds<Described<schedule_triggered, described::ScheduleTriggeredPayload>>);

// Bytes of a macro's text, estimated from its steps so that the buffer grows once.
std::size_t macro_size_estimate(const MacroData& macro, JsonStyle style) {
    // Example: 100 steps, a five-letter ASCII name and no description give 512 + 5 + 100 * 112 =
    // 11717 bytes for Pretty, and 512 + 5 + 100 * 64 = 6917 otherwise. The figure is only a
    // starting size for the text, so it need not be exact, but it should follow when steps gain
    // longer members.
    const std::size_t per_event = style == JsonStyle::Pretty ? 112 : 64;
    return 512 + macro.name.size() + macro.description.size() + macro.events.size() * per_event;
}

}  // namespace

// The write_value overloads put a record into a writer the caller owns, so it can sit inside a
// larger document. The write_json functions below return a finished text instead. Both use the
// same table, so the fields come out alike.
void write_value(JsonWriter& writer, const MacroEvent& event) { step.write(writer, event); }
void write_value(JsonWriter& writer, const MacroData& macro) { macro_data.write(writer, macro); }
void write_value(JsonWriter& writer, const MacroMeta& meta) { macro_meta.write(writer, meta); }
void write_value(JsonWriter& writer, const ScriptData& script) {
    script_data.write(writer, script);
}
void write_value(JsonWriter& writer, const ScriptMeta& meta) { script_meta.write(writer, meta); }
void write_value(JsonWriter& writer, const Schedule& value) { schedule.write(writer, value); }
void write_value(JsonWriter& writer, const AppSettings& settings) {
    app_settings.write(writer, settings);
}
void write_value(JsonWriter& writer, const LogEntry& entry) { log_entry.write(writer, entry); }
void write_value(JsonWriter& writer, const ImageMeta& image) { image_meta.write(writer, image); }

std::string write_json(const MacroData& macro, JsonStyle style) {
    return to_text(macro_data, macro, style, macro_size_estimate(macro, style));
}
std::string write_json(const MacroIndex& index, JsonStyle style) {
    return to_text(macro_index, index, style);
}
// Gives a bare array of entries. The overload for MacroIndex above wraps the same entries in an
// object with a version, so the two texts cannot stand in for each other.
std::string write_json(const std::vector<MacroMeta>& list, JsonStyle style) {
    return to_text(list_of(macro_meta), list, style);
}
std::string write_json(const MacroEvent& event, JsonStyle style) {
    return to_text(step, event, style);
}
std::string write_json(const ScriptData& script, JsonStyle style) {
    // The content usually makes up the bulk of the text, so it sets the estimate: 10000 bytes of
    // content and no description give 10512. Escapes are not counted; a newline, for one, takes
    // two characters in JSON.
    return to_text(script_data, script, style,
                   512 + script.content.size() + script.description.size());
}
std::string write_json(const ScriptIndex& index, JsonStyle style) {
    return to_text(script_index, index, style);
}
std::string write_json(const std::vector<ScriptMeta>& list, JsonStyle style) {
    return to_text(list_of(script_meta), list, style);
}
std::string write_json(const Schedule& value, JsonStyle style) {
    return to_text(schedule, value, style);
}
std::string write_json(const std::vector<Schedule>& list, JsonStyle style) {
    return to_text(list_of(schedule), list, style);
}
std::string write_json(const AppSettings& settings, JsonStyle style) {
    return to_text(app_settings, settings, style);
}
std::string write_json(const LogEntry& entry, JsonStyle style) {
    return to_text(log_entry, entry, style);
}
std::string write_json(const std::vector<LogEntry>& list, JsonStyle style) {
    return to_text(list_of(log_entry), list, style);
}
std::string write_json(const std::vector<ImageMeta>& list, JsonStyle style) {
    return to_text(list_of(image_meta), list, style);
}
std::string write_json(const PlaybackProgress& payload, JsonStyle style) {
    return to_text(playback_progress, payload, style);
}
std::string write_json(const ScriptProgress& payload, JsonStyle style) {
    return to_text(script_progress, payload, style);
}
std::string write_json(const RunEnd& payload, JsonStyle style) {
    return to_text(run_end, payload, style);
}
std::string write_json(const ScheduleTriggeredPayload& payload, JsonStyle style) {
    return to_text(schedule_triggered, payload, style);
}

// The overloads taking a JsonReader read one value from it and leave the reader with the caller.
// They do not call finish(), so whether anything may follow the value is for the caller to decide.
Result<MacroEvent> read_macro_event(JsonReader& reader) { return step.read(reader); }
Result<MacroData> read_macro_data(JsonReader& reader) { return macro_data.read(reader); }
Result<MacroIndex> read_macro_index(JsonReader& reader) { return macro_index.read(reader); }
Result<ScriptData> read_script_data(JsonReader& reader) { return script_data.read(reader); }
Result<ScriptIndex> read_script_index(JsonReader& reader) { return script_index.read(reader); }
Result<Schedule> read_schedule(JsonReader& reader) { return schedule.read(reader); }
Result<std::vector<Schedule>> read_schedule_list(JsonReader& reader) {
    return list_of(schedule).read(reader);
}
Result<AppSettings> read_app_settings(JsonReader& reader) { return app_settings.read(reader); }
Result<std::vector<LogEntry>> read_log_entries(JsonReader& reader) {
    return list_of(log_entry).read(reader);
}

// The overloads taking a string_view are for a whole document held in memory; they go through
// read_document with the same tables as the reader overloads above.
Result<MacroData> read_macro_data(std::string_view document) {
    return read_document(macro_data, document);
}
Result<MacroIndex> read_macro_index(std::string_view document) {
    return read_document(macro_index, document);
}
Result<ScriptData> read_script_data(std::string_view document) {
    return read_document(script_data, document);
}
Result<ScriptIndex> read_script_index(std::string_view document) {
    return read_document(script_index, document);
}
// The schedule store uses this as its test of whether schedules.json is intact, both before
// overwriting it and when loading it. Making it stricter means more existing files are moved
// aside.
Result<std::vector<Schedule>> read_schedule_list(std::string_view document) {
    return read_document(list_of(schedule), document);
}
Result<AppSettings> read_app_settings(std::string_view document) {
    return read_document(app_settings, document);
}
Result<std::vector<LogEntry>> read_log_entries(std::string_view document) {
    return read_document(list_of(log_entry), document);
}

Result<MacroEvent> read_macro_event(const nlohmann::json& value) {
    // The argument is already parsed (its duplicate keys resolved); its text form goes
    // through the same reader, without positions.
    std::string text;
    try {
        // An indent of -1 gives compact text, and the false leaves non-ASCII characters unescaped.
        // With the replace handler, invalid UTF-8 becomes U+FFFD where the default handler would
        // throw.
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& failure) {
        // An exception from dump becomes an ordinary error result, so callers handle it like a
        // failed read.
        return make_error(failure.what());
    }
    // Positions would point into the dumped text, which the caller has never seen, so they are
    // turned off. The reader is given text, which must therefore outlive it; both are locals of
    // this function.
    JsonReader reader(text, /*with_positions=*/false);
    MacroEvent event = TRY(read_macro_event(reader));
    // The event is handed back only after finish() has succeeded too, so an error there discards a
    // step that was already read.
    TRY_STATUS(reader.finish());
    return event;
}

}  // namespace dovrenik
