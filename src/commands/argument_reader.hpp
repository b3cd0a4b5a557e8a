#pragma once
// The generic reader of a command's arguments: each declared key taken from the call's
// payload and converted to its kind, in declaration order. It stands apart from the router
// so that the fuzz target can drive it without the command table.

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "commands/command_arguments.hpp"

namespace dovrenik {

// The first argument that fails ends the reading with
// "invalid args `{key}` for command `{command}`: {reason}". A value nested deeper than the
// stored-file reader allows is refused with that reader's text before anything walks it
// recursively (a dump, a copy, a record reader). A payload that is not an object has no
// keys.
Result<CommandArguments> read_command_arguments(std::string_view command,
                                                std::span<const ArgumentSpec> specs,
                                                const nlohmann::json& payload);

}  // namespace dovrenik
