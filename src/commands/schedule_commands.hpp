#pragma once
// The schedule commands of the page: list, create, switch on or off, and delete. Every
// change goes through the scheduler service and is saved to schedules.json at once.
// Every body takes (CommandContext&, const CommandArguments&) and answers compact JSON
// or an error text.

#include <string>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "commands/create_schedule_input.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::schedule_commands {

// No arguments: the list in its order, as a JSON array of records.
Result<std::string> list_schedules(CommandContext& context, const CommandArguments& arguments);
// {input}: the new record, or the first failed check's text, or the save's text (the new
// schedule then stays in the list and reaches the file with the next successful save).
Result<std::string> create_schedule(CommandContext& context, const CommandArguments& arguments);
// {id, enabled}: null; an unknown id is no error.
Result<std::string> set_schedule_enabled(CommandContext& context,
                                         const CommandArguments& arguments);
// {id}: null; every schedule with the id is removed, an unknown id is no error.
Result<std::string> delete_schedule(CommandContext& context, const CommandArguments& arguments);

// The checks of create_schedule in their order, then Schedule::create: the record to add,
// or the text of the first check that failed.
Result<Schedule> make_schedule(const CreateScheduleInput& input);

// A speed as the refusal shows it: the shortest decimal that reads back as the same
// value, never with an exponent, without a point when whole (20, 0.05, 100000000000000000000).
std::string format_speed(double speed);

}  // namespace dovrenik::schedule_commands
