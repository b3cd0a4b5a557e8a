/*
 * Keeps the stored scripts and starts and steers their runs. Library commands go to ScriptStore,
 * and changes to an existing script pass through edit_script, which loads, changes and saves it as
 * one locked edit. A run loads the stored text, parses it and gives the resulting statements to
 * the script runner in the shared state. The stop, pause, resume and state commands then act only
 * on that runner's flags, so they take no script id.
 */
#include "commands/script_commands.hpp"

#include <utility>

#include "commands/command_answer.hpp"
#include "commands/macro_commands.hpp"
#include "script/parser.hpp"
#include "script/script_run_events.hpp"
#include "service/library.hpp"
#include "storage/schema_json.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::script_commands {
namespace {

std::string answer(const ScriptData& script) { return write_json(script, JsonStyle::Compact); }

// Load, change and save one script under the store's write lock.
template <typename Change>
Result<ScriptData> edit_script(std::string_view id, Change change) {
    // An identifier the store refuses gets the load's own answer before any folder is made.
    if (!is_valid_uuid(id)) return ScriptStore::load(id).error();
    // The change works on the record loaded under the lock, not on one the caller read earlier,
    // which is what keeps another edit's fields intact. The outcome is Save even when the change
    // altered nothing.
    return library::edit_locked<ScriptData>(
        id, ScriptStore::load, [&change](ScriptData& script) -> Result<library::EditOutcome> {
            change(script);
            return library::EditOutcome::Save;
        });
}

}  // namespace

Status check_script_changes(const ScriptChanges& changes) {
    if (changes.name) TRY_STATUS(library::check_name("スクリプト", *changes.name));
    if (changes.description) TRY_STATUS(library::check_description(*changes.description));
    if (changes.content) TRY_STATUS(library::check_script_size(*changes.content));
    return {};
}

// The checks run before the lock is taken and before anything is loaded, so a refused value leaves
// the stored script as it was, including the other fields sent with it. An absent field keeps its
// stored value.
Result<ScriptData> update_script(std::string_view id, const ScriptChanges& changes) {
    TRY_STATUS(check_script_changes(changes));
    return edit_script(id, [&changes](ScriptData& script) {
        if (changes.name) script.name = *changes.name;
        if (changes.description) script.description = *changes.description;
        if (changes.content) script.content = *changes.content;
    });
}

Result<std::string> list_scripts(CommandContext&, const CommandArguments&) {
    auto entries = TRY(ScriptStore::list());
    return write_json(entries, JsonStyle::Compact);
}

Result<std::string> load_script(CommandContext&, const CommandArguments& arguments) {
    auto script = TRY(ScriptStore::load(arguments.string("id")));
    return answer(script);
}

Result<std::string> save_script(CommandContext&, const CommandArguments& arguments) {
    ScriptData script = ScriptData::create(arguments.string("name"), arguments.string("content"));
    TRY(ScriptStore::save(script));
    return answer(script);
}

Result<std::string> update_script(CommandContext&, const CommandArguments& arguments) {
    ScriptChanges changes{arguments.optional_string("name"),
                          arguments.optional_string("description"),
                          arguments.optional_string("content")};
    // The id and changes select the overload above that does the work; this one only unpacks the
    // arguments.
    return answer(TRY(update_script(arguments.string("id"), changes)));
}

Result<std::string> duplicate_script(CommandContext&, const CommandArguments& arguments) {
    auto source = TRY(ScriptStore::load(arguments.string("id")));
    // create takes only the name and the content, so the description and the folder have to be
    // carried over by hand below. A further field that a duplicate should keep must be added there
    // as well. The source is a local copy of the stored script, so moving its parts out does not
    // touch the original.
    ScriptData copy = ScriptData::create(
        source.name + std::string(macro_commands::copy_suffix(arguments.string("lang"))),
        std::move(source.content));
    copy.description = std::move(source.description);
    copy.folder = std::move(source.folder);
    TRY(ScriptStore::save(copy));
    return answer(copy);
}

Result<std::string> delete_script(CommandContext&, const CommandArguments& arguments) {
    TRY(ScriptStore::remove(arguments.string("id")));
    return null_answer();
}

Result<std::string> set_script_folder(CommandContext&, const CommandArguments& arguments) {
    std::optional<std::string> folder = arguments.optional_string("folder");
    // Here an absent folder is assigned like any other value and so takes the script out of its
    // folder. This differs from update_script, where an absent field means no change.
    TRY(edit_script(arguments.string("id"),
                    [&folder](ScriptData& script) { script.folder = folder; }));
    return null_answer();
}

Result<std::string> run_script(CommandContext& context, const CommandArguments& arguments) {
    auto script = TRY(ScriptStore::load(arguments.string("id")));
    // The whole text is parsed before the runner is called, so a script with an error on its last
    // line performs none of its earlier steps. The runner receives the parsed statements and not
    // the id, so a later edit of the stored script does not reach this run.
    ParseResult parsed = parse(script.content);
    if (!parsed.ok()) return make_error(format_parse_errors(parsed.errors()));
    // The name as loaded now: renaming the script during the run does not change it.
    context.state.script_runner.run(parsed.take_statements(), arguments.number("speed"),
                                    arguments.u32("loopCount"),
                                    script_run_events(context.app, script.name));
    return null_answer();
}

Result<std::string> stop_script(CommandContext& context, const CommandArguments&) {
    context.state.script_runner.flags().request_stop();
    return null_answer();
}

Result<std::string> pause_script(CommandContext& context, const CommandArguments&) {
    RunFlags& flags = context.state.script_runner.flags();
    if (flags.is_running.load()) flags.paused.store(true);
    return null_answer();
}

Result<std::string> resume_script(CommandContext& context, const CommandArguments&) {
    context.state.script_runner.flags().paused.store(false);
    return null_answer();
}

// Reports only the is_running flag. Pausing sets a separate flag, so a paused run still answers
// true until it ends.
Result<std::string> is_script_running(CommandContext& context, const CommandArguments&) {
    return boolean_answer(context.state.script_runner.flags().is_running.load());
}

}  // namespace dovrenik::script_commands
