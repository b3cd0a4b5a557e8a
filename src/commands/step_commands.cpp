/*
 * Connects the step commands to plain edits on a vector of events. Each command hands edit() a
 * callback that reads its positions from the arguments, runs one of the list functions and turns
 * the result into an EditOutcome or an error. edit() passes that callback to
 * macro_commands::edit_macro and writes the macro it gets back as compact JSON. The list functions
 * compare the 64-bit positions with the current size before they cast them to iterator offsets.
 */
#include "commands/step_commands.hpp"

#include <fmt/format.h>

#include "commands/macro_commands.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::step_commands {
namespace {

using macro_commands::EditOutcome;

Error index_out_of_range(std::uint64_t index, std::size_t length) {
    return make_error(fmt::format("インデックスが範囲外: {} (件数 {})", index, length));
}

// Turns success into Save and passes a failure's error on unchanged. move_macro_event maps its own
// result, because a move can also succeed without changing anything.
Result<EditOutcome> saving(Status status) {
    if (!status) return std::move(status).error();
    return EditOutcome::Save;
}

// TRY leaves early with the error from edit_macro, so JSON is written only when a macro came back.
Result<std::string> edit(const CommandArguments& arguments, macro_commands::MacroChange change) {
    auto macro = TRY(macro_commands::edit_macro(arguments.string("id"), arguments, change));
    return write_json(macro, JsonStyle::Compact);
}

}  // namespace

Status replace_step(std::vector<MacroEvent>& events, std::uint64_t index, const MacroEvent& event) {
    if (index >= events.size()) return index_out_of_range(index, events.size());
    events[static_cast<std::size_t>(index)] = event;
    return {};
}

// An index equal to the size is accepted and appends: with 3 steps, 3 is valid and 4 is refused.
// An empty list takes only index 0.
Status insert_step(std::vector<MacroEvent>& events, std::uint64_t index, const MacroEvent& event) {
    if (index > events.size()) return index_out_of_range(index, events.size());
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(index), event);
    return {};
}

Result<bool> move_step(std::vector<MacroEvent>& events, std::uint64_t from, std::uint64_t to) {
    if (from >= events.size() || to >= events.size()) {
        return make_error(
            fmt::format("インデックスが範囲外: from={} to={} (件数 {})", from, to, events.size()));
    }
    // Tested after the range check, so two equal positions outside the list are an error, not a
    // quiet false.
    if (from == to) return false;
    // Copied before the erase destroys the element. `to` is the position in the finished list:
    // moving 1 to 3 in [A, B, C, D] first leaves [A, C, D], then inserting at 3, now the end,
    // gives [A, C, D, B].
    MacroEvent moved = events[static_cast<std::size_t>(from)];
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(from));
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(to), moved);
    return true;
}

Status delete_step(std::vector<MacroEvent>& events, std::uint64_t index) {
    if (index >= events.size()) return index_out_of_range(index, events.size());
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(index));
    return {};
}

// With 5 steps, start 3 allows a count of at most 2. A count of 0 at a valid start succeeds and
// erases nothing, but a start equal to the size is refused whatever the count.
Status delete_steps(std::vector<MacroEvent>& events, std::uint64_t start, std::uint64_t count) {
    // `count` is compared with what lies behind `start`, so no sum can overflow.
    if (start >= events.size() || count > events.size() - start) {
        return make_error(
            fmt::format("範囲外: start={} count={} (件数 {})", start, count, events.size()));
    }
    auto first = events.begin() + static_cast<std::ptrdiff_t>(start);
    events.erase(first, first + static_cast<std::ptrdiff_t>(count));
    return {};
}

Result<std::string> update_macro_event(CommandContext&, const CommandArguments& arguments) {
    return edit(arguments, [](MacroData& macro, const CommandArguments& given) {
        return saving(
            replace_step(macro.events, given.unsigned_integer("index"), given.event("event")));
    });
}

Result<std::string> insert_macro_event(CommandContext&, const CommandArguments& arguments) {
    return edit(arguments, [](MacroData& macro, const CommandArguments& given) {
        return saving(
            insert_step(macro.events, given.unsigned_integer("index"), given.event("event")));
    });
}

Result<std::string> move_macro_event(CommandContext&, const CommandArguments& arguments) {
    return edit(arguments,
                [](MacroData& macro, const CommandArguments& given) -> Result<EditOutcome> {
                    const bool moved = TRY(move_step(macro.events, given.unsigned_integer("from"),
                                                     given.unsigned_integer("to")));
                    return moved ? EditOutcome::Save : EditOutcome::KeepAsIs;
                });
}

Result<std::string> delete_macro_event(CommandContext&, const CommandArguments& arguments) {
    return edit(arguments, [](MacroData& macro, const CommandArguments& given) {
        return saving(delete_step(macro.events, given.unsigned_integer("index")));
    });
}

Result<std::string> delete_macro_events_range(CommandContext&, const CommandArguments& arguments) {
    return edit(arguments, [](MacroData& macro, const CommandArguments& given) {
        return saving(delete_steps(macro.events, given.unsigned_integer("start"),
                                   given.unsigned_integer("count")));
    });
}

}  // namespace dovrenik::step_commands
