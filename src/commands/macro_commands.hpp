#pragma once
// The macro library commands: list, load, delete, rename, describe, file into a folder
// and duplicate. Every body takes (CommandContext&, const CommandArguments&) and answers
// compact JSON or an error text; the router's table names them.
//
// A change of one macro (rename, description, folder) holds the macro store's write lock
// from its load to its save, so overlapping changes of one macro, from the page or an MCP
// tool, are never lost.

#include <string>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "service/library.hpp"
#include "storage/schema.hpp"

namespace dovrenik::macro_commands {

using library::EditOutcome;

// The read-modify-write of one stored macro, shared with the step edits: takes the write
// lock, loads macro `id`, lets `change` edit it (its error ends the edit with nothing
// written) and saves it unless the change says otherwise. The answer is the record as saved (with
// its new updated_at) or as loaded.
using MacroChange = Result<EditOutcome> (*)(MacroData& macro, const CommandArguments& arguments);
Result<MacroData> edit_macro(std::string_view id, const CommandArguments& arguments,
                             MacroChange change);

Result<std::string> list_macros(CommandContext& context, const CommandArguments& arguments);
Result<std::string> load_macro(CommandContext& context, const CommandArguments& arguments);
Result<std::string> delete_macro(CommandContext& context, const CommandArguments& arguments);
Result<std::string> rename_macro(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_macro_description(CommandContext& context,
                                          const CommandArguments& arguments);
Result<std::string> set_macro_folder(CommandContext& context, const CommandArguments& arguments);
Result<std::string> duplicate_macro(CommandContext& context, const CommandArguments& arguments);

// " (コピー)" for exactly "ja", " (Copy)" for every other text.
std::string_view copy_suffix(std::string_view lang);

}  // namespace dovrenik::macro_commands
