/*
 * Passes the log commands on to execution_log and keeps no state of its own; a storage error
 * becomes the command's answer.
 */
#include "commands/log_commands.hpp"

#include "commands/command_answer.hpp"
#include "storage/execution_log.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::log_commands {
Result<std::string> add_log_entry(CommandContext&, const CommandArguments& arguments) {
    TRY(execution_log::add_entry(arguments.string("name"), arguments.string("targetType"),
                                 arguments.string("status")));
    return null_answer();
}

Result<std::string> list_log_entries(CommandContext&, const CommandArguments& arguments) {
    auto entries = TRY(execution_log::load_all());
    const std::uint64_t limit = arguments.unsigned_integer("limit");
    // Compared in 64 bits, so the cast cannot cut the limit. Of 5 entries, limit 3 keeps the first
    // 3, limit 0 none, limit 9 all.
    if (limit < entries.size()) entries.resize(static_cast<std::size_t>(limit));
    return write_json(entries, JsonStyle::Compact);
}

Result<std::string> clear_log_entries(CommandContext&, const CommandArguments&) {
    TRY(execution_log::clear_entries());
    return null_answer();
}

}  // namespace dovrenik::log_commands
