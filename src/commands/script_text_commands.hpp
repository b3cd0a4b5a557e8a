#pragma once
// validate_script and macro_to_script: script text checked, and a stored macro written
// out as script text. Both answer compact JSON or an error text.

#include <string>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::script_text_commands {

// The parse errors of `content` as a JSON array of {"line", "message"}, [] when it
// parses. Never an error text, whatever the content, and no size limit.
Result<std::string> validate_script(std::string_view content);

// The converted text of the macro `id` as a JSON string; the macro store's text when it
// cannot be loaded. Saves nothing.
Result<std::string> macro_to_script(std::string_view id);

// The router's bodies: validate_script {content}, macro_to_script {id}.
Result<std::string> validate_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> macro_to_script(CommandContext& context, const CommandArguments& arguments);

}  // namespace dovrenik::script_text_commands
