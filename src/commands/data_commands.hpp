#pragma once
// Backup export and import through the desktop's file dialogs. The dialog runs on a
// blocking worker of its own while the command's task waits, so other commands keep
// answering while it is open.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::data_commands {

Result<std::string> export_data(CommandContext& context, const CommandArguments& arguments);
Result<std::string> import_data(CommandContext& context, const CommandArguments& arguments);

// "dovrenik_backup_%Y%m%d_%H%M%S.json" in local time.
std::string default_backup_name();

// Runs `dialog` on a blocking worker and waits for it; a worker that throws or cannot be
// started answers its failure's text.
using DialogChoice = Result<std::optional<std::filesystem::path>>;
DialogChoice run_on_blocking_worker(std::function<DialogChoice()> dialog);

}  // namespace dovrenik::data_commands
