/*
 * Converts a JSON payload into typed CommandArguments as the specs direct. For each spec the key
 * is looked up, its nesting is measured, read_value converts it by kind, and the result is added
 * under the same key. The first failure returns at once, worded by argument_error, and the
 * arguments read so far are dropped. Payload keys that no spec names are ignored.
 */
#include "commands/argument_reader.hpp"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_value_reading.hpp"
#include "storage/json_reader.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

using Json = nlohmann::json;

// An unsigned integer of `bits` bits, or the reader's reason for refusing the value.
Result<std::uint64_t> read_unsigned(const Json& value, unsigned bits, std::string_view expected) {
    // 64 bits are handled apart because shifting a 64-bit value by 64 is undefined. For 16 bits
    // the shift gives 65536 and the maximum 65535.
    const std::uint64_t maximum =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    return read_json_unsigned(value, maximum, expected);
}

// One present value converted to its kind, or the reason it does not fit.
Result<CommandArguments::Value> read_value(const ArgumentSpec& spec, const Json& value) {
    using Value = CommandArguments::Value;
    switch (spec.kind) {
        case ArgumentKind::String:
        case ArgumentKind::OptionalString:
        // A target is looked up by the body: here it is its text.
        case ArgumentKind::MacroTarget:
        case ArgumentKind::ScriptTarget:
            if (!value.is_string()) return invalid_json_type(value, "a string");
            return Value(std::in_place_type<std::string>, value.get<std::string>());
        case ArgumentKind::Boolean:
            if (!value.is_boolean()) return invalid_json_type(value, "a boolean");
            return Value(std::in_place_type<bool>, value.get<bool>());
        case ArgumentKind::Float:
            // Whole numbers pass too: 2 is stored as 2.0.
            if (!value.is_number()) return invalid_json_type(value, "f64");
            return Value(std::in_place_type<double>, value.get<double>());
        case ArgumentKind::U16:
            // All unsigned kinds are stored as std::uint64_t, the alternative that
            // unsigned_integer reads. The range test here is what lets u16() and u32() narrow the
            // value without loss.
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 16, "u16")));
        case ArgumentKind::U32:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 32, "u32")));
        case ArgumentKind::U64:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 64, "u64")));
        case ArgumentKind::Index:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 64, "usize")));
        case ArgumentKind::Event: {
            // Named by its type: the reader has an overload for its own streaming reader,
            // which a JSON value must not be tried against.
            auto read_event = static_cast<Result<MacroEvent> (*)(const Json&)>(&read_macro_event);
            return Value(std::in_place_type<MacroEvent>, TRY(read_event(value)));
        }
        case ArgumentKind::Record:
            // The check only validates, and it runs before the value is copied. The body receives
            // the JSON itself, not a converted record.
            if (spec.check_record) TRY_STATUS(spec.check_record(value));
            return Value(std::in_place_type<Json>, value);
    }
    // Reached only by a kind that no case handles.
    return make_error("unknown argument kind");
}

Error argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

}  // namespace

Result<CommandArguments> read_command_arguments(std::string_view command,
                                                std::span<const ArgumentSpec> specs,
                                                const Json& payload) {
    CommandArguments arguments{std::string(command)};
    for (const ArgumentSpec& spec : specs) {
        const Json* value = nullptr;
        if (payload.is_object()) {
            auto found = payload.find(spec.key);
            if (found != payload.end()) value = &*found;
        }
        bool optional = spec.kind == ArgumentKind::OptionalString;
        // For OptionalString an absent key and null mean the same. For other kinds null goes on to
        // read_value, where a String refuses it but a Record without a check accepts it.
        if (value == nullptr || (optional && value->is_null())) {
            if (!optional) {
                return argument_error(
                    command, spec.key,
                    fmt::format("command {} missing required key {}", command, spec.key));
            }
            // An absent optional is still added, because find throws for a key without an entry;
            // optional_string turns the monostate into nullopt.
            arguments.add(spec.key, std::monostate{});
            continue;
        }
        if (json_nesting_exceeds(*value, JsonReader::max_depth)) {
            return argument_error(command, spec.key, JsonReader::too_deep_message());
        }
        auto read = read_value(spec, *value);
        if (!read.ok()) return argument_error(command, spec.key, read.error().message);
        arguments.add(spec.key, std::move(read).value());
    }
    return arguments;
}

}  // namespace dovrenik
