// The bodies of the page's commands, joined by name to the rows that
// contract/commands.json declares (app/command_declarations.hpp, generated): the
// description says what a command reads and where it runs, this file what it does.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/command_declarations.hpp"
#include "app/router.hpp"
#include "bridge/declared_join.hpp"
#include "commands/create_schedule_input.hpp"
#include "commands/data_commands.hpp"
#include "commands/image_commands.hpp"
#include "commands/log_commands.hpp"
#include "commands/macro_commands.hpp"
#include "commands/mcp_commands.hpp"
#include "commands/playback_commands.hpp"
#include "commands/recording_commands.hpp"
#include "commands/schedule_commands.hpp"
#include "commands/script_commands.hpp"
#include "commands/script_text_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/step_commands.hpp"

namespace dovrenik {
namespace {

// The text is the key of the join, not the function's identifier or namespace: "open_mini_player"
// is found by that text although its body lives among the settings commands.
struct NamedBody {
    std::string_view name;
    CommandBody body;
};

struct NamedRecordCheck {
    std::string_view record;
    RecordCheck check;
};

namespace settings = settings_commands;
namespace macros = macro_commands;
namespace steps = step_commands;
namespace logs = log_commands;
namespace data = data_commands;

// Order is free here: the finished table follows the declarations and each body is looked up by
// name. The array is constexpr so that the checks below can read it during compilation. A new
// command needs both a declared row and an entry here; either one alone fails to compile.
constexpr auto bodies = std::to_array<NamedBody>({
    {"list_macros", &macros::list_macros},
    {"load_macro", &macros::load_macro},
    {"start_recording", &recording_commands::start_recording},
    {"stop_recording_pending", &recording_commands::stop_recording_pending},
    {"stop_recording", &recording_commands::stop_recording},
    {"cancel_recording", &recording_commands::cancel_recording},
    {"start_playback", &playback_commands::start_playback},
    {"stop_playback", &playback_commands::stop_playback},
    {"pause_playback", &playback_commands::pause_playback},
    {"resume_playback", &playback_commands::resume_playback},
    {"delete_macro", &macros::delete_macro},
    {"rename_macro", &macros::rename_macro},
    {"set_macro_description", &macros::set_macro_description},
    {"is_recording", &recording_commands::is_recording},
    {"is_playing", &playback_commands::is_playing},
    {"pause_recording", &recording_commands::pause_recording},
    {"resume_recording", &recording_commands::resume_recording},
    {"is_recording_paused", &recording_commands::is_recording_paused},
    {"duplicate_macro", &macros::duplicate_macro},
    {"list_scripts", &script_commands::list_scripts},
    {"duplicate_script", &script_commands::duplicate_script},
    {"load_script", &script_commands::load_script},
    {"save_script", &script_commands::save_script},
    {"update_script", &script_commands::update_script},
    {"delete_script", &script_commands::delete_script},
    {"validate_script", &script_text_commands::validate_script},
    {"run_script", &script_commands::run_script},
    {"stop_script", &script_commands::stop_script},
    {"pause_script", &script_commands::pause_script},
    {"resume_script", &script_commands::resume_script},
    {"is_script_running", &script_commands::is_script_running},
    {"update_macro_event", &steps::update_macro_event},
    {"insert_macro_event", &steps::insert_macro_event},
    {"move_macro_event", &steps::move_macro_event},
    {"macro_to_script", &script_text_commands::macro_to_script},
    {"delete_macro_event", &steps::delete_macro_event},
    {"delete_macro_events_range", &steps::delete_macro_events_range},
    {"get_settings", &settings::get_settings},
    {"set_record_hotkey", &settings::set_record_hotkey},
    {"set_play_hotkey", &settings::set_play_hotkey},
    {"set_pause_hotkey", &settings::set_pause_hotkey},
    {"suspend_hotkeys", &settings::suspend_hotkeys},
    {"get_cursor_pos", &settings::get_cursor_pos},
    {"set_mouse_move_interval", &settings::set_mouse_move_interval},
    {"add_log_entry", &logs::add_log_entry},
    {"list_log_entries", &logs::list_log_entries},
    {"clear_log_entries", &logs::clear_log_entries},
    {"export_data", &data::export_data},
    {"import_data", &data::import_data},
    {"list_images", &image_commands::list_images},
    {"delete_image", &image_commands::delete_image},
    {"capture_screen_base64", &image_commands::capture_screen_base64},
    {"save_image_region", &image_commands::save_image_region},
    {"get_image_base64", &image_commands::get_image_base64},
    {"set_find_image_threshold", &settings::set_find_image_threshold},
    {"list_schedules", &schedule_commands::list_schedules},
    {"create_schedule", &schedule_commands::create_schedule},
    {"set_schedule_enabled", &schedule_commands::set_schedule_enabled},
    {"delete_schedule", &schedule_commands::delete_schedule},
    {"open_mini_player", &settings::open_mini_player},
    {"close_mini_player", &settings::close_mini_player},
    {"start_mini_player_drag", &settings::start_mini_player_drag},
    {"set_macro_folder", &macros::set_macro_folder},
    {"set_script_folder", &script_commands::set_script_folder},
    {"set_relative_coords_mode", &settings::set_relative_coords_mode},
    {"get_mcp_token", &mcp_commands::get_mcp_token},
    {"set_mcp_port", &settings::set_mcp_port},
    {"check_platform_setup", &settings::check_platform_setup},
    {"open_accessibility_settings", &settings::open_accessibility_settings},
});

// The readers of the records that Record arguments name.
constexpr auto record_checks = std::to_array<NamedRecordCheck>({
    {"CreateScheduleInput", &check_create_schedule_input},
});

using declared_join::find_by;
using declared_join::first_without;
using declared_join::none;
using declared_join::shown_name;

// The position of the first declared command with a record argument that has no reader.
constexpr std::size_t first_record_without_check() {
    // Stops at the first gap, so a build with several gaps reports them one at a time. The
    // position is returned rather than the name, because shown_name makes the text from it.
    for (std::size_t index = 0; index < declared::commands.size(); ++index) {
        for (const DeclaredArgument& argument : declared::commands[index].arguments) {
            // Only Record arguments need a reader; for other kinds the record name is not looked
            // up. With the one entry above, a Record argument naming "CreateScheduleInput" passes,
            // while one naming a record absent from record_checks ends the search with its
            // command's index.
            if (argument.kind == ArgumentKind::Record &&
                find_by(record_checks, argument.record, &NamedRecordCheck::record) == nullptr) {
                return index;
            }
        }
    }
    return none;
}

// This function and body_name turn a position back into a name for the checks. Each must go with
// the list that first_without was given first: a position in declared::commands read through
// body_name would name another command or fall outside the array.
constexpr std::string_view declared_name(std::size_t index) {
    return declared::commands[index].name;
}
constexpr std::string_view body_name(std::size_t index) { return bodies[index].name; }

// The name travels as a template argument so that the compiler prints it when the assertion fails.
// A text of size 1 counts as no command found; that is what must come out when
// first_record_without_check returns none.
template <auto Command>
struct RecordWithoutReader {
    static_assert(Command.text.size() == 1,
                  "a Record argument of this command names a record without a reader in "
                  "`record_checks`");
    // Reading ok from outside forces the class to be instantiated, and with it the assertion
    // inside; naming the type alone would check nothing.
    static constexpr bool ok = true;
};
// Each check fails to compile naming the command in its template argument.
static_assert(
    declared_join::DeclaredWithoutBody<shown_name<
        first_without(declared::commands, &CommandDeclaration::name, bodies, &NamedBody::name),
        &declared_name>()>::ok);
// The reverse direction. make_command_table walks the declarations only, so without this check a
// body whose declared row was removed or renamed would compile and never be reached through the
// table.
static_assert(
    declared_join::BodyWithoutDeclaration<shown_name<
        first_without(bodies, &NamedBody::name, declared::commands, &CommandDeclaration::name),
        &body_name>()>::ok);
// With this one passed, a null check in the finished table can belong only to an argument that is
// not a Record.
static_assert(RecordWithoutReader<shown_name<first_record_without_check(), &declared_name>()>::ok);

std::vector<CommandRow> make_command_table() {
    std::vector<CommandRow> table;
    table.reserve(declared::commands.size());
    for (const CommandDeclaration& declaration : declared::commands) {
        std::vector<ArgumentSpec> arguments;
        for (const DeclaredArgument& argument : declaration.arguments) {
            // Looked up whatever the kind is; finding no match is normal for a plain argument and
            // leaves its check null.
            const auto* check = find_by(record_checks, argument.record, &NamedRecordCheck::record);
            arguments.push_back({argument.key, argument.kind, check ? check->check : nullptr});
        }
        // The result of find_by is dereferenced untested: the first assertion above proves at
        // compile time that each declared name has a body. Weakening that assertion would turn a
        // missing body into a null dereference here.
        table.push_back({declaration.name, std::move(arguments), declaration.thread,
                         find_by(bodies, declaration.name, &NamedBody::name)->body,
                         declaration.reading});
    }
    return table;
}

}  // namespace

// Built on the first call and shared from then on. Initialisation of a local static is
// thread-safe, so first calls from several threads build it once, and the vector is const, so
// references to its rows stay valid until static destruction.
const std::vector<CommandRow>& command_table() {
    static const std::vector<CommandRow> table = make_command_table();
    return table;
}

}  // namespace dovrenik
