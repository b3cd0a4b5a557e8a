#include "storage/schema_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "storage/json_reader.hpp"

namespace dovrenik {
namespace {

constexpr std::uint64_t u16_max = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

template <std::size_t Count>
constexpr std::bitset<Count> fields(std::initializer_list<int> indices) {
    unsigned long long mask = 0;
    for (const int index : indices) mask |= 1ull << index;
    return std::bitset<Count>(mask);
}

std::string unknown_variant(std::string_view found, std::initializer_list<std::string_view> names) {
    std::string text = fmt::format("unknown variant `{}`, expected one of ", found);
    bool first = true;
    for (const auto name : names) {
        if (!first) text += ", ";
        first = false;
        text += fmt::format("`{}`", name);
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Writing

const char* button_name(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return "left";
        case MouseButton::Right:
            return "right";
        case MouseButton::Middle:
            return "middle";
    }
    return "left";
}

const char* target_type_name(ScheduleTargetType type) {
    return type == ScheduleTargetType::Macro ? "macro" : "script";
}

void write_optional_text(JsonWriter& writer, const std::optional<std::string>& text) {
    if (text) {
        writer.string(*text);
    } else {
        writer.null();
    }
}

void write_timestamp(JsonWriter& writer, Timestamp instant) {
    writer.string(format_rfc3339(instant));
}

void write_optional_timestamp(JsonWriter& writer, const std::optional<Timestamp>& instant) {
    if (instant) {
        write_timestamp(writer, *instant);
    } else {
        writer.null();
    }
}

void write_trigger(JsonWriter& writer, const ScheduleTrigger& trigger) {
    writer.begin_object();
    writer.key("type");
    if (const auto* once = std::get_if<schedule_trigger::Once>(&trigger)) {
        writer.string("once");
        writer.key("run_at");
        write_timestamp(writer, once->run_at);
    } else if (const auto* interval = std::get_if<schedule_trigger::Interval>(&trigger)) {
        writer.string("interval");
        writer.key("interval_secs");
        writer.unsigned_integer(interval->interval_secs);
    } else {
        writer.string("window_focus");
        writer.key("title");
        writer.string(std::get<schedule_trigger::WindowFocus>(trigger).title);
    }
    writer.end_object();
}

template <typename Item>
void write_list(JsonWriter& writer, const std::vector<Item>& items) {
    writer.begin_array();
    for (const auto& item : items) write_value(writer, item);
    writer.end_array();
}

template <typename Value>
std::string to_text(const Value& value, JsonStyle style, std::size_t reserve = 0) {
    JsonWriter writer(style);
    if (reserve > 0) writer.reserve(reserve);
    write_value(writer, value);
    return writer.take();
}

template <typename Item>
std::string list_to_text(const std::vector<Item>& items, JsonStyle style) {
    JsonWriter writer(style);
    write_list(writer, items);
    return writer.take();
}

// Bytes of a macro's text, estimated from its steps so that the buffer grows once.
std::size_t macro_size_estimate(const MacroData& macro, JsonStyle style) {
    const std::size_t per_event = style == JsonStyle::Pretty ? 112 : 64;
    return 512 + macro.name.size() + macro.description.size() + macro.events.size() * per_event;
}

// ---------------------------------------------------------------------------------------
// Reading

template <typename Value>
Result<Value> read_document(std::string_view text, Result<Value> (*read)(JsonReader&)) {
    JsonReader reader(text);
    Value value = TRY(read(reader));
    TRY_STATUS(reader.finish());
    return value;
}

template <typename Item>
Result<std::vector<Item>> read_list(JsonReader& reader, Result<Item> (*read_item)(JsonReader&)) {
    TRY_STATUS(begin_sequence(reader));
    std::vector<Item> items;
    while (TRY(reader.next_element())) items.push_back(TRY(read_item(reader)));
    return items;
}

Result<std::int32_t> read_i32(JsonReader& reader) {
    const std::int64_t value = TRY(read_signed(reader, i32_min, i32_max, "i32"));
    return static_cast<std::int32_t>(value);
}

Result<std::optional<CoordOrigin>> read_coord_origin(JsonReader& reader) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind == JsonKind::Null) {
        TRY_STATUS(reader.read_null());
        return std::optional<CoordOrigin>();
    }
    if (kind != JsonKind::Array) return reader.invalid_type("a tuple of size 2");
    TRY_STATUS(reader.begin_array());
    std::int32_t numbers[2] = {0, 0};
    for (int count = 0; count < 2; ++count) {
        if (!TRY(reader.next_element())) {
            return reader.error(
                fmt::format("invalid length {}, expected a tuple of size 2", count));
        }
        numbers[count] = TRY(read_i32(reader));
    }
    if (TRY(reader.next_element())) return reader.error("trailing characters");
    return std::optional<CoordOrigin>(CoordOrigin{numbers[0], numbers[1]});
}

// The fields that any step may carry, in one numbering.
constexpr std::string_view step_field_names[] = {"delay",  "vk",      "x",      "y",
                                                 "button", "delta_x", "delta_y"};
enum StepField { Delay, Vk, X, Y, Button, DeltaX, DeltaY, StepFieldCount };

constexpr std::string_view step_tags[] = {"key_down", "key_up", "mouse_move", "mouse_down",
                                          "mouse_up", "scroll", "wait"};

// The fields of each variant, in field order (the tags' order).
const std::vector<StepField>& variant_fields(std::size_t tag) {
    static const std::vector<StepField> table[] = {
        {Delay, Vk},     {Delay, Vk},     {Delay, X, Y},
        {Delay, Button}, {Delay, Button}, {Delay, X, Y, DeltaX, DeltaY},
        {Delay},
    };
    return table[tag];
}

int step_field_index(std::string_view key) {
    for (int i = 0; i < StepFieldCount; ++i) {
        if (step_field_names[i] == key) return i;
    }
    return -1;
}

struct KeptValue {
    int field = -1;
    JsonScalar value;
};

// A union tagged by `type` is read in one pass: the tag may stand anywhere, so the
// other members are kept aside (with their kinds) and read once the variant is known.
// Faults of kept members are found only at the end and are placed just after the object.
class TaggedObjectReader {
  public:
    // Reads the members; answers the tag's index. `field_index` maps a key to the
    // union's field numbering (-1: not a field of any variant, skipped).
    Result<std::size_t> read(JsonReader& reader, std::string_view expected,
                             std::initializer_list<std::string_view> tags,
                             int (*field_index)(std::string_view)) {
        used_ = 0;
        TRY_STATUS(begin_record(reader, expected));
        std::optional<std::size_t> tag;
        while (true) {
            const auto key = TRY(reader.next_key());
            if (!key) break;
            if (*key == "type") {
                if (tag) return reader.error("duplicate field `type`");
                const JsonKind kind = TRY(reader.peek_kind());
                if (kind != JsonKind::String) return reader.invalid_type("variant identifier");
                const std::string_view name = TRY(reader.read_string());
                std::size_t index = 0;
                for (const auto candidate : tags) {
                    if (candidate == name) break;
                    ++index;
                }
                if (index == tags.size()) return reader.error(unknown_variant(name, tags));
                tag = index;
                continue;
            }
            const int field = field_index(*key);
            if (field < 0) {
                TRY_STATUS(reader.skip_value());
                continue;
            }
            if (used_ == kept_.size()) kept_.emplace_back();
            KeptValue& slot = kept_[used_++];
            slot.field = field;
            TRY_STATUS(reader.read_scalar(slot.value));
        }
        end_ = reader.offset();
        if (!tag) return reader.error("missing field `type`");
        return *tag;
    }

    // The kept members in the order met.
    const KeptValue* begin() const { return kept_.data(); }
    const KeptValue* end() const { return kept_.data() + used_; }
    std::size_t end_offset() const { return end_; }

  private:
    std::vector<KeptValue> kept_;
    std::size_t used_ = 0;
    std::size_t end_ = 0;
};

Result<MouseButton> button_from(const JsonReader& reader, const JsonScalar& value,
                                std::size_t offset) {
    if (value.kind != JsonKind::String) {
        return reader.error_at(
            fmt::format("invalid type: {}, expected string or map", JsonReader::describe(value)),
            offset);
    }
    if (value.text == "left") return MouseButton::Left;
    if (value.text == "right") return MouseButton::Right;
    if (value.text == "middle") return MouseButton::Middle;
    return reader.error_at(unknown_variant(value.text, {"left", "right", "middle"}), offset);
}

Result<MacroEvent> read_step(JsonReader& reader, TaggedObjectReader& members) {
    const std::size_t tag = TRY(members.read(
        reader, "internally tagged enum MacroEvent",
        {"key_down", "key_up", "mouse_move", "mouse_down", "mouse_up", "scroll", "wait"},
        step_field_index));
    const std::size_t at = members.end_offset();
    const auto& wanted = variant_fields(tag);
    std::uint64_t delay = 0;
    std::uint32_t vk = 0;
    std::int32_t numbers[StepFieldCount] = {};
    MouseButton button = MouseButton::Left;
    std::bitset<StepFieldCount> seen;
    for (const KeptValue& kept : members) {
        const auto field = static_cast<StepField>(kept.field);
        if (std::find(wanted.begin(), wanted.end(), field) == wanted.end()) continue;
        if (seen[field]) {
            return reader.error_at(fmt::format("duplicate field `{}`", step_field_names[field]),
                                   at);
        }
        seen[field] = true;
        switch (field) {
            case Delay:
                delay = TRY(scalar_to_unsigned(reader, kept.value, u64_max, "u64", at));
                break;
            case Vk:
                vk = static_cast<std::uint32_t>(
                    TRY(scalar_to_unsigned(reader, kept.value, u32_max, "u32", at)));
                break;
            case Button:
                button = TRY(button_from(reader, kept.value, at));
                break;
            default:
                numbers[field] = static_cast<std::int32_t>(
                    TRY(scalar_to_signed(reader, kept.value, i32_min, i32_max, "i32", at)));
        }
    }
    for (const StepField field : wanted) {
        if (!seen[field]) {
            return reader.error_at(fmt::format("missing field `{}`", step_field_names[field]), at);
        }
    }
    switch (tag) {
        case 0:
            return MacroEvent(macro_event::KeyDown{delay, vk});
        case 1:
            return MacroEvent(macro_event::KeyUp{delay, vk});
        case 2:
            return MacroEvent(macro_event::MouseMove{delay, numbers[X], numbers[Y]});
        case 3:
            return MacroEvent(macro_event::MouseDown{delay, button});
        case 4:
            return MacroEvent(macro_event::MouseUp{delay, button});
        case 5:
            return MacroEvent(macro_event::Scroll{delay, numbers[X], numbers[Y], numbers[DeltaX],
                                                  numbers[DeltaY]});
        default:
            return MacroEvent(macro_event::Wait{delay});
    }
}

Result<std::vector<MacroEvent>> read_steps(JsonReader& reader) {
    TRY_STATUS(begin_sequence(reader));
    TaggedObjectReader members;
    std::vector<MacroEvent> steps;
    while (TRY(reader.next_element())) steps.push_back(TRY(read_step(reader, members)));
    return steps;
}

constexpr std::string_view trigger_field_names[] = {"run_at", "interval_secs", "title"};

int trigger_field_index(std::string_view key) {
    for (int i = 0; i < 3; ++i) {
        if (trigger_field_names[i] == key) return i;
    }
    return -1;
}

Result<ScheduleTrigger> read_trigger(JsonReader& reader) {
    TaggedObjectReader members;
    const std::size_t tag =
        TRY(members.read(reader, "internally tagged enum ScheduleTrigger",
                         {"once", "interval", "window_focus"}, trigger_field_index));
    const std::size_t at = members.end_offset();
    // Each variant has exactly one field, numbered like its tag.
    const KeptValue* found = nullptr;
    for (const KeptValue& kept : members) {
        if (kept.field != static_cast<int>(tag)) continue;
        if (found) {
            return reader.error_at(fmt::format("duplicate field `{}`", trigger_field_names[tag]),
                                   at);
        }
        found = &kept;
    }
    if (!found) {
        return reader.error_at(fmt::format("missing field `{}`", trigger_field_names[tag]), at);
    }
    switch (tag) {
        case 0: {
            const Timestamp run_at = TRY(scalar_to_timestamp(reader, found->value, at));
            return ScheduleTrigger(schedule_trigger::Once{run_at});
        }
        case 1: {
            const std::uint64_t seconds =
                TRY(scalar_to_unsigned(reader, found->value, u64_max, "u64", at));
            return ScheduleTrigger(schedule_trigger::Interval{seconds});
        }
        default: {
            std::string title = TRY(scalar_to_text(reader, found->value, at));
            return ScheduleTrigger(schedule_trigger::WindowFocus{std::move(title)});
        }
    }
}

Result<ScheduleTargetType> read_target_type(JsonReader& reader) {
    const JsonKind kind = TRY(reader.peek_kind());
    if (kind != JsonKind::String) return reader.invalid_type("variant identifier");
    const std::string_view name = TRY(reader.read_string());
    if (name == "macro") return ScheduleTargetType::Macro;
    if (name == "script") return ScheduleTargetType::Script;
    return reader.error(unknown_variant(name, {"macro", "script"}));
}

Result<MacroMeta> read_macro_meta(JsonReader& reader) {
    static constexpr std::string_view names[] = {"id", "name", "event_count", "updated_at",
                                                 "folder"};
    TRY_STATUS(begin_record(reader, "struct MacroMeta"));
    FieldSet<5> seen(names);
    MacroMeta meta;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                meta.id = TRY(read_text(reader));
                break;
            case 1:
                meta.name = TRY(read_text(reader));
                break;
            case 2:
                meta.event_count = TRY(read_unsigned(reader, u64_max, "u64"));
                break;
            case 3:
                meta.updated_at = TRY(read_timestamp(reader));
                break;
            case 4:
                meta.folder = TRY(read_optional_text(reader));
                break;
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<5>({0, 1, 2, 3})));
    return meta;
}

Result<ScriptMeta> read_script_meta(JsonReader& reader) {
    static constexpr std::string_view names[] = {"id", "name", "updated_at", "folder"};
    TRY_STATUS(begin_record(reader, "struct ScriptMeta"));
    FieldSet<4> seen(names);
    ScriptMeta meta;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                meta.id = TRY(read_text(reader));
                break;
            case 1:
                meta.name = TRY(read_text(reader));
                break;
            case 2:
                meta.updated_at = TRY(read_timestamp(reader));
                break;
            case 3:
                meta.folder = TRY(read_optional_text(reader));
                break;
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<4>({0, 1, 2})));
    return meta;
}

Result<LogEntry> read_log_entry(JsonReader& reader) {
    static constexpr std::string_view names[] = {"id", "name", "target_type", "started_at",
                                                 "status"};
    TRY_STATUS(begin_record(reader, "struct LogEntry"));
    FieldSet<5> seen(names);
    LogEntry entry;
    std::string* const targets[] = {&entry.id, &entry.name, &entry.target_type, &entry.started_at,
                                    &entry.status};
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        *targets[field] = TRY(read_text(reader));
    }
    TRY_STATUS(seen.check_required(reader, fields<5>({0, 1, 2, 3, 4})));
    return entry;
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Writers

void write_value(JsonWriter& writer, const MacroEvent& event) {
    writer.begin_object();
    writer.key("type");
    writer.string(step_tags[event.index()]);
    writer.key("delay");
    writer.unsigned_integer(event_delay(event));
    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, macro_event::KeyDown> ||
                          std::is_same_v<Step, macro_event::KeyUp>) {
                writer.key("vk");
                writer.unsigned_integer(step.vk);
            } else if constexpr (std::is_same_v<Step, macro_event::MouseMove>) {
                writer.key("x");
                writer.integer(step.x);
                writer.key("y");
                writer.integer(step.y);
            } else if constexpr (std::is_same_v<Step, macro_event::MouseDown> ||
                                 std::is_same_v<Step, macro_event::MouseUp>) {
                writer.key("button");
                writer.string(button_name(step.button));
            } else if constexpr (std::is_same_v<Step, macro_event::Scroll>) {
                writer.key("x");
                writer.integer(step.x);
                writer.key("y");
                writer.integer(step.y);
                writer.key("delta_x");
                writer.integer(step.delta_x);
                writer.key("delta_y");
                writer.integer(step.delta_y);
            }
        },
        event);
    writer.end_object();
}

void write_value(JsonWriter& writer, const MacroData& macro) {
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(macro.version);
    writer.key("id");
    writer.string(macro.id);
    writer.key("name");
    writer.string(macro.name);
    writer.key("description");
    writer.string(macro.description);
    writer.key("created_at");
    write_timestamp(writer, macro.created_at);
    writer.key("updated_at");
    write_timestamp(writer, macro.updated_at);
    writer.key("events");
    write_list(writer, macro.events);
    writer.key("folder");
    write_optional_text(writer, macro.folder);
    writer.key("coord_origin");
    if (macro.coord_origin) {
        writer.begin_array();
        writer.integer(macro.coord_origin->first);
        writer.integer(macro.coord_origin->second);
        writer.end_array();
    } else {
        writer.null();
    }
    writer.end_object();
}

void write_value(JsonWriter& writer, const MacroMeta& meta) {
    writer.begin_object();
    writer.key("id");
    writer.string(meta.id);
    writer.key("name");
    writer.string(meta.name);
    writer.key("event_count");
    writer.unsigned_integer(meta.event_count);
    writer.key("updated_at");
    write_timestamp(writer, meta.updated_at);
    writer.key("folder");
    write_optional_text(writer, meta.folder);
    writer.end_object();
}

void write_value(JsonWriter& writer, const ScriptData& script) {
    writer.begin_object();
    writer.key("id");
    writer.string(script.id);
    writer.key("name");
    writer.string(script.name);
    writer.key("description");
    writer.string(script.description);
    writer.key("content");
    writer.string(script.content);
    writer.key("created_at");
    write_timestamp(writer, script.created_at);
    writer.key("updated_at");
    write_timestamp(writer, script.updated_at);
    writer.key("folder");
    write_optional_text(writer, script.folder);
    writer.end_object();
}

void write_value(JsonWriter& writer, const ScriptMeta& meta) {
    writer.begin_object();
    writer.key("id");
    writer.string(meta.id);
    writer.key("name");
    writer.string(meta.name);
    writer.key("updated_at");
    write_timestamp(writer, meta.updated_at);
    writer.key("folder");
    write_optional_text(writer, meta.folder);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Schedule& schedule) {
    writer.begin_object();
    writer.key("id");
    writer.string(schedule.id);
    writer.key("name");
    writer.string(schedule.name);
    writer.key("target_type");
    writer.string(target_type_name(schedule.target_type));
    writer.key("target_id");
    writer.string(schedule.target_id);
    writer.key("trigger");
    write_trigger(writer, schedule.trigger);
    writer.key("speed");
    writer.number(schedule.speed);
    writer.key("loop_count");
    writer.unsigned_integer(schedule.loop_count);
    writer.key("enabled");
    writer.boolean(schedule.enabled);
    writer.key("created_at");
    write_timestamp(writer, schedule.created_at);
    writer.key("last_run_at");
    write_optional_timestamp(writer, schedule.last_run_at);
    writer.key("next_run_at");
    write_optional_timestamp(writer, schedule.next_run_at);
    writer.end_object();
}

void write_value(JsonWriter& writer, const AppSettings& settings) {
    writer.begin_object();
    writer.key("record_hotkey");
    writer.string(settings.record_hotkey);
    writer.key("play_hotkey");
    writer.string(settings.play_hotkey);
    writer.key("pause_hotkey");
    writer.string(settings.pause_hotkey);
    writer.key("find_image_threshold");
    writer.number(settings.find_image_threshold);
    writer.key("mouse_move_interval_ms");
    writer.unsigned_integer(settings.mouse_move_interval_ms);
    writer.key("use_relative_coords");
    writer.boolean(settings.use_relative_coords);
    writer.key("mcp_port");
    writer.unsigned_integer(settings.mcp_port);
    writer.end_object();
}

void write_value(JsonWriter& writer, const LogEntry& entry) {
    writer.begin_object();
    writer.key("id");
    writer.string(entry.id);
    writer.key("name");
    writer.string(entry.name);
    writer.key("target_type");
    writer.string(entry.target_type);
    writer.key("started_at");
    writer.string(entry.started_at);
    writer.key("status");
    writer.string(entry.status);
    writer.end_object();
}

void write_value(JsonWriter& writer, const ImageMeta& image) {
    writer.begin_object();
    writer.key("name");
    writer.string(image.name);
    writer.key("filename");
    writer.string(image.filename);
    writer.end_object();
}

std::string write_json(const MacroData& macro, JsonStyle style) {
    return to_text(macro, style, macro_size_estimate(macro, style));
}

std::string write_json(const MacroIndex& index, JsonStyle style) {
    JsonWriter writer(style);
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(index.version);
    writer.key("entries");
    write_list(writer, index.entries);
    writer.end_object();
    return writer.take();
}

std::string write_json(const std::vector<MacroMeta>& list, JsonStyle style) {
    return list_to_text(list, style);
}

std::string write_json(const MacroEvent& event, JsonStyle style) { return to_text(event, style); }

std::string write_json(const ScriptData& script, JsonStyle style) {
    return to_text(script, style, 512 + script.content.size() + script.description.size());
}

std::string write_json(const ScriptIndex& index, JsonStyle style) {
    JsonWriter writer(style);
    writer.begin_object();
    writer.key("entries");
    write_list(writer, index.entries);
    writer.end_object();
    return writer.take();
}

std::string write_json(const std::vector<ScriptMeta>& list, JsonStyle style) {
    return list_to_text(list, style);
}

std::string write_json(const Schedule& schedule, JsonStyle style) {
    return to_text(schedule, style);
}

std::string write_json(const std::vector<Schedule>& list, JsonStyle style) {
    return list_to_text(list, style);
}

std::string write_json(const AppSettings& settings, JsonStyle style) {
    return to_text(settings, style);
}

std::string write_json(const LogEntry& entry, JsonStyle style) { return to_text(entry, style); }

std::string write_json(const std::vector<LogEntry>& list, JsonStyle style) {
    return list_to_text(list, style);
}

std::string write_json(const std::vector<ImageMeta>& list, JsonStyle style) {
    return list_to_text(list, style);
}

std::string write_json(const PlaybackProgress& payload, JsonStyle style) {
    JsonWriter writer(style);
    writer.begin_object();
    writer.key("step_index");
    writer.unsigned_integer(payload.step_index);
    writer.key("total");
    writer.unsigned_integer(payload.total);
    writer.end_object();
    return writer.take();
}

std::string write_json(const ScriptProgress& payload, JsonStyle style) {
    JsonWriter writer(style);
    writer.begin_object();
    writer.key("step");
    writer.unsigned_integer(payload.step);
    writer.key("total");
    writer.unsigned_integer(payload.total);
    writer.end_object();
    return writer.take();
}

std::string write_json(const ScheduleTriggeredPayload& payload, JsonStyle style) {
    JsonWriter writer(style);
    writer.begin_object();
    writer.key("schedule_id");
    writer.string(payload.schedule_id);
    writer.key("target_type");
    writer.string(target_type_name(payload.target_type));
    writer.key("target_id");
    writer.string(payload.target_id);
    writer.key("speed");
    writer.number(payload.speed);
    writer.key("loop_count");
    writer.unsigned_integer(payload.loop_count);
    writer.end_object();
    return writer.take();
}

// -------------------------------------------------------------------------------------------
// Readers

Result<MacroEvent> read_macro_event(JsonReader& reader) {
    TaggedObjectReader members;
    return read_step(reader, members);
}

Result<MacroData> read_macro_data(JsonReader& reader) {
    static constexpr std::string_view names[] = {"version",     "id",         "name",
                                                 "description", "created_at", "updated_at",
                                                 "events",      "folder",     "coord_origin"};
    TRY_STATUS(begin_record(reader, "struct MacroData"));
    FieldSet<9> seen(names);
    MacroData macro;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                macro.version =
                    static_cast<std::uint32_t>(TRY(read_unsigned(reader, u32_max, "u32")));
                break;
            case 1:
                macro.id = TRY(read_text(reader));
                break;
            case 2:
                macro.name = TRY(read_text(reader));
                break;
            case 3:
                macro.description = TRY(read_text(reader));
                break;
            case 4:
                macro.created_at = TRY(read_timestamp(reader));
                break;
            case 5:
                macro.updated_at = TRY(read_timestamp(reader));
                break;
            case 6:
                macro.events = TRY(read_steps(reader));
                break;
            case 7:
                macro.folder = TRY(read_optional_text(reader));
                break;
            case 8:
                macro.coord_origin = TRY(read_coord_origin(reader));
                break;
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<9>({0, 1, 2, 4, 5, 6})));
    return macro;
}

Result<MacroIndex> read_macro_index(JsonReader& reader) {
    static constexpr std::string_view names[] = {"version", "entries"};
    TRY_STATUS(begin_record(reader, "struct MacroIndex"));
    FieldSet<2> seen(names);
    MacroIndex index;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        if (field == 0) {
            index.version = static_cast<std::uint32_t>(TRY(read_unsigned(reader, u32_max, "u32")));
        } else {
            index.entries = TRY(read_list(reader, read_macro_meta));
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<2>({0, 1})));
    return index;
}

Result<ScriptData> read_script_data(JsonReader& reader) {
    static constexpr std::string_view names[] = {
        "id", "name", "description", "content", "created_at", "updated_at", "folder"};
    TRY_STATUS(begin_record(reader, "struct ScriptData"));
    FieldSet<7> seen(names);
    ScriptData script;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                script.id = TRY(read_text(reader));
                break;
            case 1:
                script.name = TRY(read_text(reader));
                break;
            case 2:
                script.description = TRY(read_text(reader));
                break;
            case 3:
                script.content = TRY(read_text(reader));
                break;
            case 4:
                script.created_at = TRY(read_timestamp(reader));
                break;
            case 5:
                script.updated_at = TRY(read_timestamp(reader));
                break;
            case 6:
                script.folder = TRY(read_optional_text(reader));
                break;
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<7>({0, 1, 3, 4, 5})));
    return script;
}

Result<ScriptIndex> read_script_index(JsonReader& reader) {
    static constexpr std::string_view names[] = {"entries"};
    TRY_STATUS(begin_record(reader, "struct ScriptIndex"));
    FieldSet<1> seen(names);
    ScriptIndex index;
    while (const auto key = TRY(reader.next_key())) {
        if (seen.find(*key) < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, 0));
        index.entries = TRY(read_list(reader, read_script_meta));
    }
    TRY_STATUS(seen.check_required(reader, fields<1>({0})));
    return index;
}

Result<Schedule> read_schedule(JsonReader& reader) {
    static constexpr std::string_view names[] = {
        "id",         "name",    "target_type", "target_id",   "trigger",    "speed",
        "loop_count", "enabled", "created_at",  "last_run_at", "next_run_at"};
    TRY_STATUS(begin_record(reader, "struct Schedule"));
    FieldSet<11> seen(names);
    Schedule schedule;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                schedule.id = TRY(read_text(reader));
                break;
            case 1:
                schedule.name = TRY(read_text(reader));
                break;
            case 2:
                schedule.target_type = TRY(read_target_type(reader));
                break;
            case 3:
                schedule.target_id = TRY(read_text(reader));
                break;
            case 4:
                schedule.trigger = TRY(read_trigger(reader));
                break;
            case 5:
                schedule.speed = TRY(read_double(reader));
                break;
            case 6:
                schedule.loop_count =
                    static_cast<std::uint32_t>(TRY(read_unsigned(reader, u32_max, "u32")));
                break;
            case 7:
                schedule.enabled = TRY(read_bool_value(reader));
                break;
            case 8:
                schedule.created_at = TRY(read_timestamp(reader));
                break;
            case 9:
                schedule.last_run_at = TRY(read_optional_timestamp(reader));
                break;
            case 10:
                schedule.next_run_at = TRY(read_optional_timestamp(reader));
                break;
        }
    }
    TRY_STATUS(seen.check_required(reader, fields<11>({0, 1, 2, 3, 4, 5, 6, 7, 8})));
    return schedule;
}

Result<std::vector<Schedule>> read_schedule_list(JsonReader& reader) {
    return read_list(reader, read_schedule);
}

Result<AppSettings> read_app_settings(JsonReader& reader) {
    static constexpr std::string_view names[] = {
        "record_hotkey",          "play_hotkey",         "pause_hotkey", "find_image_threshold",
        "mouse_move_interval_ms", "use_relative_coords", "mcp_port"};
    TRY_STATUS(begin_record(reader, "struct AppSettings"));
    FieldSet<7> seen(names);
    AppSettings settings;
    while (const auto key = TRY(reader.next_key())) {
        const int field = seen.find(*key);
        if (field < 0) {
            TRY_STATUS(reader.skip_value());
            continue;
        }
        TRY_STATUS(seen.mark(reader, field));
        switch (field) {
            case 0:
                settings.record_hotkey = TRY(read_text(reader));
                break;
            case 1:
                settings.play_hotkey = TRY(read_text(reader));
                break;
            case 2:
                settings.pause_hotkey = TRY(read_text(reader));
                break;
            case 3:
                settings.find_image_threshold = TRY(read_double(reader));
                break;
            case 4:
                settings.mouse_move_interval_ms = TRY(read_unsigned(reader, u64_max, "u64"));
                break;
            case 5:
                settings.use_relative_coords = TRY(read_bool_value(reader));
                break;
            case 6:
                settings.mcp_port =
                    static_cast<std::uint16_t>(TRY(read_unsigned(reader, u16_max, "u16")));
                break;
        }
    }
    return settings;
}

Result<std::vector<LogEntry>> read_log_entries(JsonReader& reader) {
    return read_list(reader, read_log_entry);
}

Result<MacroData> read_macro_data(std::string_view text) {
    return read_document<MacroData>(text, read_macro_data);
}

Result<MacroIndex> read_macro_index(std::string_view text) {
    return read_document<MacroIndex>(text, read_macro_index);
}

Result<ScriptData> read_script_data(std::string_view text) {
    return read_document<ScriptData>(text, read_script_data);
}

Result<ScriptIndex> read_script_index(std::string_view text) {
    return read_document<ScriptIndex>(text, read_script_index);
}

Result<std::vector<Schedule>> read_schedule_list(std::string_view text) {
    return read_document<std::vector<Schedule>>(text, read_schedule_list);
}

Result<AppSettings> read_app_settings(std::string_view text) {
    return read_document<AppSettings>(text, read_app_settings);
}

Result<std::vector<LogEntry>> read_log_entries(std::string_view text) {
    return read_document<std::vector<LogEntry>>(text, read_log_entries);
}

Result<MacroEvent> read_macro_event(const nlohmann::json& value) {
    // The argument is already parsed (its duplicate keys resolved); its text form goes
    // through the same reader, without positions.
    std::string text;
    try {
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& failure) {
        return make_error(failure.what());
    }
    JsonReader reader(text, /*with_positions=*/false);
    MacroEvent event = TRY(read_macro_event(reader));
    TRY_STATUS(reader.finish());
    return event;
}

}  // namespace dovrenik
