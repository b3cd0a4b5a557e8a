#pragma once
// The compact JSON answers of command bodies that have no record of their own to write;
// records are written with write_json(record, JsonStyle::Compact).

#include <string>
#include <string_view>

#include "common/json_writer.hpp"

namespace dovrenik {

inline std::string null_answer() { return "null"; }
inline std::string boolean_answer(bool value) { return value ? "true" : "false"; }
inline std::string string_answer(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

}  // namespace dovrenik
