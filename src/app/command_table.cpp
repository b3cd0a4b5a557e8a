// The page's 68 commands, in the router's order. A row names its arguments (key and
// kind, read in this order), where its body runs and the body.

#include "app/router.hpp"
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

using enum ArgumentKind;
constexpr CommandThread main_thread = CommandThread::Main;
constexpr CommandThread pool = CommandThread::Pool;

std::vector<CommandRow> make_command_table() {
    namespace settings = settings_commands;
    namespace macros = macro_commands;
    namespace steps = step_commands;
    namespace logs = log_commands;
    namespace data = data_commands;
    return {
        {"list_macros", {}, pool, &macros::list_macros},
        {"load_macro", {{"id", String}}, pool, &macros::load_macro},
        {"start_recording", {}, pool, &recording_commands::start_recording},
        {"stop_recording_pending", {}, pool, &recording_commands::stop_recording_pending},
        {"stop_recording", {{"name", String}}, pool, &recording_commands::stop_recording},
        {"cancel_recording", {}, pool, &recording_commands::cancel_recording},
        {"start_playback",
         {{"id", String}, {"speed", Float}, {"loopCount", U32}},
         pool,
         &playback_commands::start_playback},
        {"stop_playback", {}, pool, &playback_commands::stop_playback},
        {"pause_playback", {}, pool, &playback_commands::pause_playback},
        {"resume_playback", {}, pool, &playback_commands::resume_playback},
        {"delete_macro", {{"id", String}}, pool, &macros::delete_macro},
        {"rename_macro", {{"id", String}, {"name", String}}, pool, &macros::rename_macro},
        {"set_macro_description",
         {{"id", String}, {"description", String}},
         pool,
         &macros::set_macro_description},
        {"is_recording", {}, pool, &recording_commands::is_recording},
        {"is_playing", {}, pool, &playback_commands::is_playing},
        {"pause_recording", {}, pool, &recording_commands::pause_recording},
        {"resume_recording", {}, pool, &recording_commands::resume_recording},
        {"is_recording_paused", {}, pool, &recording_commands::is_recording_paused},
        {"duplicate_macro", {{"id", String}, {"lang", String}}, pool, &macros::duplicate_macro},
        {"list_scripts", {}, pool, &script_commands::list_scripts},
        {"duplicate_script",
         {{"id", String}, {"lang", String}},
         pool,
         &script_commands::duplicate_script},
        {"load_script", {{"id", String}}, pool, &script_commands::load_script},
        {"save_script",
         {{"name", String}, {"content", String}},
         pool,
         &script_commands::save_script},
        {"update_script",
         {{"id", String},
          {"name", OptionalString},
          {"description", OptionalString},
          {"content", OptionalString}},
         pool,
         &script_commands::update_script},
        {"delete_script", {{"id", String}}, pool, &script_commands::delete_script},
        {"validate_script", {{"content", String}}, pool, &script_text_commands::validate_script},
        {"run_script",
         {{"id", String}, {"speed", Float}, {"loopCount", U32}},
         pool,
         &script_commands::run_script},
        {"stop_script", {}, pool, &script_commands::stop_script},
        {"pause_script", {}, pool, &script_commands::pause_script},
        {"resume_script", {}, pool, &script_commands::resume_script},
        {"is_script_running", {}, pool, &script_commands::is_script_running},
        {"update_macro_event",
         {{"id", String}, {"index", Index}, {"event", Event}},
         pool,
         &steps::update_macro_event},
        {"insert_macro_event",
         {{"id", String}, {"index", Index}, {"event", Event}},
         pool,
         &steps::insert_macro_event},
        {"move_macro_event",
         {{"id", String}, {"from", Index}, {"to", Index}},
         pool,
         &steps::move_macro_event},
        {"macro_to_script", {{"id", String}}, pool, &script_text_commands::macro_to_script},
        {"delete_macro_event",
         {{"id", String}, {"index", Index}},
         pool,
         &steps::delete_macro_event},
        {"delete_macro_events_range",
         {{"id", String}, {"start", Index}, {"count", Index}},
         pool,
         &steps::delete_macro_events_range},
        {"get_settings", {}, pool, &settings::get_settings},
        {"set_record_hotkey", {{"key", String}}, pool, &settings::set_record_hotkey},
        {"set_play_hotkey", {{"key", String}}, pool, &settings::set_play_hotkey},
        {"set_pause_hotkey", {{"key", String}}, pool, &settings::set_pause_hotkey},
        {"get_cursor_pos", {}, main_thread, &settings::get_cursor_pos},
        {"set_mouse_move_interval", {{"ms", U64}}, pool, &settings::set_mouse_move_interval},
        {"add_log_entry",
         {{"name", String}, {"targetType", String}, {"status", String}},
         pool,
         &logs::add_log_entry},
        {"list_log_entries", {{"limit", Index}}, pool, &logs::list_log_entries},
        {"clear_log_entries", {}, pool, &logs::clear_log_entries},
        {"export_data",
         {{"title", OptionalString}, {"filterLabel", OptionalString}},
         pool,
         &data::export_data},
        {"import_data",
         {{"mode", String}, {"title", OptionalString}, {"filterLabel", OptionalString}},
         pool,
         &data::import_data},
        {"list_images", {}, pool, &image_commands::list_images},
        {"delete_image", {{"name", String}}, pool, &image_commands::delete_image},
        {"capture_screen_base64", {}, main_thread, &image_commands::capture_screen_base64},
        {"save_image_region",
         {{"pngBase64", String},
          {"cropX", U32},
          {"cropY", U32},
          {"cropW", U32},
          {"cropH", U32},
          {"name", String}},
         pool,
         &image_commands::save_image_region},
        {"get_image_base64", {{"name", String}}, main_thread, &image_commands::get_image_base64},
        {"set_find_image_threshold",
         {{"threshold", Float}},
         pool,
         &settings::set_find_image_threshold},
        {"list_schedules", {}, pool, &schedule_commands::list_schedules},
        {"create_schedule",
         {{"input", Record, &check_create_schedule_input}},
         pool,
         &schedule_commands::create_schedule},
        {"set_schedule_enabled",
         {{"id", String}, {"enabled", Boolean}},
         pool,
         &schedule_commands::set_schedule_enabled},
        {"delete_schedule", {{"id", String}}, pool, &schedule_commands::delete_schedule},
        {"open_mini_player", {}, pool, &settings::open_mini_player},
        {"close_mini_player", {}, pool, &settings::close_mini_player},
        {"start_mini_player_drag", {}, pool, &settings::start_mini_player_drag},
        {"set_macro_folder",
         {{"id", String}, {"folder", OptionalString}},
         pool,
         &macros::set_macro_folder},
        {"set_script_folder",
         {{"id", String}, {"folder", OptionalString}},
         pool,
         &script_commands::set_script_folder},
        {"set_relative_coords_mode",
         {{"enabled", Boolean}},
         pool,
         &settings::set_relative_coords_mode},
        {"get_mcp_token", {}, main_thread, &mcp_commands::get_mcp_token},
        {"set_mcp_port", {{"port", U16}}, pool, &settings::set_mcp_port},
        {"check_platform_setup", {}, main_thread, &settings::check_platform_setup},
        {"open_accessibility_settings",
         {},
         main_thread,
         &settings::open_accessibility_settings,
         ArgumentReading::Ignored},
    };
}

}  // namespace

const std::vector<CommandRow>& command_table() {
    static const std::vector<CommandRow> table = make_command_table();
    return table;
}

}  // namespace dovrenik
