/*
 * Answers with the token held in the application state, written as a JSON string.
 */
#include "commands/mcp_commands.hpp"

#include "commands/command_answer.hpp"
#include "service/app_state.hpp"

namespace dovrenik::mcp_commands {

Result<std::string> get_mcp_token(CommandContext& context, const CommandArguments&) {
    return string_answer(context.state.mcp_token.get());
}

}  // namespace dovrenik::mcp_commands
