/*
 * Reads, edits, copies and removes the macros held by MacroStore. Rename, description and folder
 * share one path: the command checks its text where a check applies, then edit_macro runs the
 * matching change function on the loaded record under the store's write lock. The change functions
 * only assign a field, so a refusal has to come before them. Duplicating goes round edit_macro,
 * since it leaves the source as it is and saves a new record.
 */
#include "commands/macro_commands.hpp"

#include <utility>

#include "commands/command_answer.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::macro_commands {
namespace {

std::string answer(const MacroData& macro) { return write_json(macro, JsonStyle::Compact); }

Result<EditOutcome> change_name(MacroData& macro, const CommandArguments& arguments) {
    macro.name = arguments.string("name");
    return EditOutcome::Save;
}

Result<EditOutcome> change_description(MacroData& macro, const CommandArguments& arguments) {
    macro.description = arguments.string("description");
    return EditOutcome::Save;
}

Result<EditOutcome> change_folder(MacroData& macro, const CommandArguments& arguments) {
    // A call without a folder stores none, which clears an earlier one.
    macro.folder = arguments.optional_string("folder");
    return EditOutcome::Save;
}

}  // namespace

std::string_view copy_suffix(std::string_view lang) {
    return lang == "ja" ? " (コピー)" : " (Copy)";
}

// The identifier check takes the error straight out of load's result, so load has to fail for each
// id that is_valid_uuid refuses.
Result<MacroData> edit_macro(std::string_view id, const CommandArguments& arguments,
                             MacroChange change) {
    // An identifier the store refuses gets the load's own answer before any folder is made.
    if (!is_valid_uuid(id)) return MacroStore::load(id).error();
    // Fits the two-parameter change to the one-parameter callback; the arguments outlive the call,
    // so a reference is enough.
    return library::edit_locked<MacroData>(
        id, MacroStore::load,
        [&arguments, change](MacroData& macro) { return change(macro, arguments); });
}

Result<std::string> list_macros(CommandContext&, const CommandArguments&) {
    auto entries = TRY(MacroStore::list());
    return write_json(entries, JsonStyle::Compact);
}

Result<std::string> load_macro(CommandContext&, const CommandArguments& arguments) {
    auto macro = TRY(MacroStore::load(arguments.string("id")));
    return answer(macro);
}

Result<std::string> delete_macro(CommandContext&, const CommandArguments& arguments) {
    TRY(MacroStore::remove(arguments.string("id")));
    return null_answer();
}

Result<std::string> rename_macro(CommandContext&, const CommandArguments& arguments) {
    // Runs before the edit, so a refused name neither takes the lock nor loads the macro.
    TRY_STATUS(library::check_name("マクロ", arguments.string("name")));
    return answer(TRY(edit_macro(arguments.string("id"), arguments, change_name)));
}

Result<std::string> set_macro_description(CommandContext&, const CommandArguments& arguments) {
    TRY_STATUS(library::check_description(arguments.string("description")));
    TRY(edit_macro(arguments.string("id"), arguments, change_description));
    return null_answer();
}

Result<std::string> set_macro_folder(CommandContext&, const CommandArguments& arguments) {
    TRY(edit_macro(arguments.string("id"), arguments, change_folder));
    return null_answer();
}

Result<std::string> duplicate_macro(CommandContext&, const CommandArguments& arguments) {
    auto source = TRY(MacroStore::load(arguments.string("id")));
    // A new record rather than a changed source: "Login" becomes "Login (Copy)". Only events and
    // folder are carried over below; the other fields stay as create sets them.
    MacroData copy =
        MacroData::create(source.name + std::string(copy_suffix(arguments.string("lang"))));
    copy.events = std::move(source.events);
    copy.folder = std::move(source.folder);
    TRY(MacroStore::save(copy));
    return answer(copy);
}

}  // namespace dovrenik::macro_commands
