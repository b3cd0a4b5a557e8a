#pragma once
// The execution-log commands: add an entry, list the newest entries, clear the log.

#include <string>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::log_commands {

Result<std::string> add_log_entry(CommandContext& context, const CommandArguments& arguments);
Result<std::string> list_log_entries(CommandContext& context, const CommandArguments& arguments);
Result<std::string> clear_log_entries(CommandContext& context, const CommandArguments& arguments);

}  // namespace dovrenik::log_commands
