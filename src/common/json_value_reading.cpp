/*
 * Checks parsed JSON values and words the errors for those that do not fit. read_json_unsigned
 * separates a wrong kind of value from an integer out of range, and leaves the first case to
 * invalid_json_type, which names the value through describe_json_value. The nesting check stands
 * apart and only measures structure.
 */
#include "common/json_value_reading.hpp"

#include <vector>

#include <fmt/format.h>

#include "common/json_writer.hpp"

namespace dovrenik {

using Json = nlohmann::json;

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", format_json_double(value.get<double>()));
        // Quoted by the JSON writer's own routine, so quotes and control characters in the text
        // appear escaped in the message.
        case Json::value_t::string: {
            std::string quoted;
            append_json_string(quoted, value.get_ref<const std::string&>());
            return "string " + quoted;
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "a value";
    }
}

Error invalid_json_type(const Json& value, std::string_view expected) {
    return make_error(
        fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected));
}

Result<std::uint64_t> read_json_unsigned(const Json& value, std::uint64_t maximum,
                                         std::string_view expected) {
    // Must come before the is_number_integer test, which also holds for unsigned values: reading a
    // number above the int64 range as signed would make it negative.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > maximum) {
            return make_error(
                fmt::format("invalid value: integer `{}`, expected {}", number, expected));
        }
        return number;
    }
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        // The sign is tested before the cast, since -1 as unsigned would become the largest 64-bit
        // value. A floating-point 5.0 reaches neither branch and is an invalid type.
        if (number < 0 || static_cast<std::uint64_t>(number) > maximum) {
            return make_error(
                fmt::format("invalid value: integer `{}`, expected {}", number, expected));
        }
        return static_cast<std::uint64_t>(number);
    }
    return invalid_json_type(value, expected);
}

bool json_nesting_exceeds(const Json& value, std::size_t limit) {
    struct Level {
        const Json* container;
        std::size_t depth;
    };
    // Holds containers still to be visited, never scalars. For [[1]] with limit 1, the outer array
    // enters at depth 1 and the inner at depth 2, which exceeds the limit when it is popped. The
    // pointers stay valid because the document is not changed during the walk.
    std::vector<Level> pending;
    if (value.is_structured()) pending.push_back({&value, 1});
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        if (level.depth > limit) return true;
        for (const Json& child : *level.container) {
            if (child.is_structured()) pending.push_back({&child, level.depth + 1});
        }
    }
    return false;
}

}  // namespace dovrenik
