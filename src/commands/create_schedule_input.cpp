/*
 * Reads a CreateScheduleInput from JSON given either as an array of all values in declaration
 * order or as an object by key. Both forms go through read_field, which ties a field's index to
 * its member and its reader, so field_names, may_be_absent and that switch must keep one order.
 * The first value that does not fit ends the reading with its error. Types and integer ranges are
 * tested here, but not what a text such as target_type says.
 */
#include "commands/create_schedule_input.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_value_reading.hpp"
#include "storage/declared_records.hpp"
#include "storage/record_check.hpp"

namespace dovrenik {
namespace {

using Json = nlohmann::json;

constexpr std::string_view record_name = "struct CreateScheduleInput";
constexpr std::size_t field_count = 9;
constexpr std::array<std::string_view, field_count> field_names = {
    "name",          "target_type",  "target_id", "trigger_type", "run_at",
    "interval_secs", "window_title", "speed",     "loop_count"};
// run_at, interval_secs and window_title may be absent.
constexpr std::array<bool, field_count> may_be_absent = {false, false, false, false, true,
                                                         true,  true,  false, false};
static_assert(record_check::keys_match<CreateScheduleInput>(field_names, may_be_absent,
                                                            declared::records::CreateScheduleInput),
              "CreateScheduleInput's keys, which may be absent, or its struct differ from its "
              "entry in contract/records.json");

Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return invalid_json_type(value, "a string");
    return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const Json& value) {
    // Null leaves the field empty, just as an absent key does in the object form; an empty text is
    // kept as a present value.
    if (value.is_null()) return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_text(value)));
}

Result<std::optional<std::uint64_t>> read_optional_u64(const Json& value) {
    // Null means no value, while 0 is kept as a present one.
    if (value.is_null()) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(
        TRY(read_json_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64")));
}

Result<double> read_float(const Json& value) {
    if (!value.is_number()) return invalid_json_type(value, "f64");
    return value.get<double>();
}

// Field `index` (in declaration order) from `value` into `input`.
Status read_field(std::size_t index, const Json& value, CreateScheduleInput& input) {
    // There is no default, so an index without a case would succeed and leave its member
    // untouched. A new field needs a case here besides its entries in both tables; the
    // static_assert is given only the tables.
    switch (index) {
        case 0:
            input.name = TRY(read_text(value));
            break;
        case 1:
            input.target_type = TRY(read_text(value));
            break;
        case 2:
            input.target_id = TRY(read_text(value));
            break;
        case 3:
            input.trigger_type = TRY(read_text(value));
            break;
        case 4:
            input.run_at = TRY(read_optional_text(value));
            break;
        case 5:
            input.interval_secs = TRY(read_optional_u64(value));
            break;
        case 6:
            input.window_title = TRY(read_optional_text(value));
            break;
        case 7:
            input.speed = TRY(read_float(value));
            break;
        case 8:
            // The limit makes the cast lossless: 4294967296 is refused instead of wrapping to 0.
            input.loop_count = static_cast<std::uint32_t>(
                TRY(read_json_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32")));
            break;
    }
    return {};
}

Result<CreateScheduleInput> read_from_array(const Json& value) {
    // Position alone identifies a field here, so none can be left out; an optional one is given as
    // null. Seven values fail with "invalid length 7".
    if (value.size() != field_count) {
        return make_error(fmt::format("invalid length {}, expected {} with {} elements",
                                      value.size(), record_name, field_count));
    }
    CreateScheduleInput input;
    for (std::size_t index = 0; index < field_count; ++index) {
        TRY_STATUS(read_field(index, value[index], input));
    }
    return input;
}

Result<CreateScheduleInput> read_from_object(const Json& value) {
    CreateScheduleInput input;
    // Records which keys came, since a member's value alone cannot tell an absent key from one
    // that gave the same value.
    std::array<bool, field_count> seen{};
    // In the object's own key order, as the values are met; missing keys come after.
    for (const auto& [key, field_value] : value.items()) {
        // A key that matches no name falls through the loop and is ignored.
        for (std::size_t index = 0; index < field_count; ++index) {
            if (key != field_names[index]) continue;
            // A bad value is reported before any missing key: {"name": 5} fails on the type of
            // name, although other required keys are absent too.
            TRY_STATUS(read_field(index, field_value, input));
            seen[index] = true;
        }
    }
    for (std::size_t index = 0; index < field_count; ++index) {
        // The first missing required field in declaration order is the one reported.
        if (!seen[index] && !may_be_absent[index]) {
            return make_error(fmt::format("missing field `{}`", field_names[index]));
        }
    }
    return input;
}

}  // namespace

Result<CreateScheduleInput> read_create_schedule_input(const Json& value) {
    if (value.is_array()) return read_from_array(value);
    if (value.is_object()) return read_from_object(value);
    return invalid_json_type(value, record_name);
}

// Runs the full reader and drops the record, so the check accepts exactly what the reader accepts.
// Its signature is that of a RecordCheck.
Status check_create_schedule_input(const Json& value) {
    TRY_STATUS(read_create_schedule_input(value));
    return {};
}

}  // namespace dovrenik
