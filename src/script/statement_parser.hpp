#pragma once
// Reading one statement line that is not a block keyword: its arguments against the
// statement's shape, into its ScriptCommand, or exactly one error for the line.

#include <cstdint>
#include <optional>
#include <string_view>

#include "script/parse_error.hpp"
#include "script/script_command.hpp"

namespace dovrenik {

// `keyword` is already upper-cased and `rest` trimmed. Answers the statement, or none
// after adding one error at `line`.
std::optional<ScriptCommand> parse_single(std::string_view keyword, std::string_view rest,
                                          std::uint64_t line, ParseErrors& errors);

}  // namespace dovrenik
