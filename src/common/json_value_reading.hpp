#pragma once
// Reading command arguments out of a parsed JSON value with the same wording as the
// stored-file reader: "invalid type: integer `5`, expected a string",
// "invalid value: integer `70000`, expected u16".

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace dovrenik {

// How the reader names a value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"text\"", "sequence" or "map".
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: {described value}, expected {expected}".
Error invalid_json_type(const nlohmann::json& value, std::string_view expected);

// An unsigned integer no larger than `maximum`; a negative or larger integer is an
// invalid value, anything else an invalid type, both naming `expected`.
Result<std::uint64_t> read_json_unsigned(const nlohmann::json& value, std::uint64_t maximum,
                                         std::string_view expected);

// Whether `value` holds arrays or objects nested more than `limit` levels deep (a scalar
// is level 0, `[]` level 1). Walks with a stack of its own, so any depth is safe to ask.
bool json_nesting_exceeds(const nlohmann::json& value, std::size_t limit);

}  // namespace dovrenik
