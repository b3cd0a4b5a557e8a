#pragma once
// The page's one command of the MCP server: its token, for the settings view.

#include <string>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::mcp_commands {

Result<std::string> get_mcp_token(CommandContext& context, const CommandArguments& arguments);

}  // namespace dovrenik::mcp_commands
