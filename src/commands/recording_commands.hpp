#pragma once
// The recording commands: start, stop and park the steps until the page names them, save
// them as a macro, cancel, pause, resume and the two state questions. Every body takes
// (CommandContext&, const CommandArguments&) and answers compact JSON or an error text.

#include <string>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "platform/system/desktop_tools.hpp"

namespace dovrenik::recording_commands {

Result<std::string> start_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> stop_recording_pending(CommandContext& context,
                                           const CommandArguments& arguments);
// {name}: the parked steps (or, when none are parked, the recorder's) saved as a new macro.
Result<std::string> stop_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> cancel_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> pause_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> resume_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> is_recording(CommandContext& context, const CommandArguments& arguments);
Result<std::string> is_recording_paused(CommandContext& context, const CommandArguments& arguments);

// stop_recording with the foreground-window lookup given, for tests.
Result<std::string> save_recording(CommandContext& context, const std::string& name,
                                   const WindowOriginReader& read_origin);

}  // namespace dovrenik::recording_commands
