#pragma once
// The step editing commands: replace, insert, move and delete one step of a stored macro,
// and delete a run of steps. Each loads the macro under the store's write lock, checks
// its positions against the steps as loaded, changes them, saves and answers the macro
// as saved (a move to its own place answers the macro as loaded and saves nothing).

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::step_commands {

Result<std::string> update_macro_event(CommandContext& context, const CommandArguments& arguments);
Result<std::string> insert_macro_event(CommandContext& context, const CommandArguments& arguments);
Result<std::string> move_macro_event(CommandContext& context, const CommandArguments& arguments);
Result<std::string> delete_macro_event(CommandContext& context, const CommandArguments& arguments);
Result<std::string> delete_macro_events_range(CommandContext& context,
                                              const CommandArguments& arguments);

// The edits on a step list, with the position checks and their messages. A refused edit
// leaves `events` unchanged. Each answers whether anything is to be saved.
Status replace_step(std::vector<MacroEvent>& events, std::uint64_t index, const MacroEvent& event);
Status insert_step(std::vector<MacroEvent>& events, std::uint64_t index, const MacroEvent& event);
// False when `from` equals `to` (nothing to save).
Result<bool> move_step(std::vector<MacroEvent>& events, std::uint64_t from, std::uint64_t to);
Status delete_step(std::vector<MacroEvent>& events, std::uint64_t index);
Status delete_steps(std::vector<MacroEvent>& events, std::uint64_t start, std::uint64_t count);

}  // namespace dovrenik::step_commands
