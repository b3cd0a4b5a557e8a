#pragma once
// The script library commands (list, load, save, update, duplicate, delete, file into a
// folder) and the run commands (run, stop, pause, resume, is running). Every body takes
// (CommandContext&, const CommandArguments&) and answers compact JSON or an error text.
//
// A change of one stored script (update, folder) holds the script store's write lock from
// its load to its save, so overlapping changes from the page and the MCP tools are never
// lost.

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::script_commands {

struct ScriptChanges {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> content;
};

// The checks of update_script, in their order; the first that fails is the answer.
Status check_script_changes(const ScriptChanges& changes);

// update_script without the router: checks, then load, change and save under the lock.
Result<ScriptData> update_script(std::string_view id, const ScriptChanges& changes);

Result<std::string> list_scripts(CommandContext& context, const CommandArguments& arguments);
Result<std::string> load_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> save_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> update_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> duplicate_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> delete_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_script_folder(CommandContext& context, const CommandArguments& arguments);

// run_script {id, speed, loopCount}: load, parse ("行 {}: {}" lines on failure), start.
Result<std::string> run_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> stop_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> pause_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> resume_script(CommandContext& context, const CommandArguments& arguments);
Result<std::string> is_script_running(CommandContext& context, const CommandArguments& arguments);

}  // namespace dovrenik::script_commands
