/*
 * Checks script text and converts stored macros to script text; the router's overloads only unpack
 * an argument and call the plain ones.
 */
#include "commands/script_text_commands.hpp"

#include "commands/command_answer.hpp"
#include "script/macro_to_script.hpp"
#include "script/parser.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik::script_text_commands {

// Parse errors are this command's successful answer, so the page receives them as data and not as
// a failed call.
Result<std::string> validate_script(std::string_view content) {
    const ParseResult parsed = parse(content);
    if (parsed.ok()) return std::string("[]");
    return parse_errors_to_json(parsed.errors());
}

Result<std::string> macro_to_script(std::string_view id) {
    return string_answer(convert_macro_to_scr(TRY(MacroStore::load(id))));
}

Result<std::string> validate_script(CommandContext&, const CommandArguments& arguments) {
    return validate_script(arguments.string("content"));
}

Result<std::string> macro_to_script(CommandContext&, const CommandArguments& arguments) {
    return macro_to_script(arguments.string("id"));
}

}  // namespace dovrenik::script_text_commands
