/*
 * Starts stored macros on the application's one player and steers the run through its flags.
 * play_macro loads the macro, makes sure of a display, moves the positions if the window in front
 * sits elsewhere, and gives the events to start_player_with_events. The callbacks set there report
 * progress and the end to the page, apart from the command's own answer. The other commands only
 * read or set the player's RunFlags.
 */
#include "commands/playback_commands.hpp"

#include <utility>

#include "bridge/event_names.hpp"
#include "commands/command_answer.hpp"
#include "common/saturating.hpp"
#include "engine/playback/run_end.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::playback_commands {

void shift_positions(std::vector<MacroEvent>& events, CoordOrigin recorded, CoordOrigin current) {
    // Recorded at (100, 200) and now at (130, 180), the window has moved by (30, -20), so a
    // pointer move to (500, 400) goes to (530, 380). Events of other kinds are left alone.
    const std::int32_t dx = saturating_subtract(current.first, recorded.first);
    const std::int32_t dy = saturating_subtract(current.second, recorded.second);
    for (MacroEvent& event : events) {
        if (auto* move = std::get_if<macro_event::MouseMove>(&event)) {
            move->x = saturating_add(move->x, dx);
            move->y = saturating_add(move->y, dy);
        } else if (auto* scroll = std::get_if<macro_event::Scroll>(&event)) {
            scroll->x = saturating_add(scroll->x, dx);
            scroll->y = saturating_add(scroll->y, dy);
        }
    }
}

void start_player_with_events(AppState& state, AppHandle& app, std::vector<MacroEvent> events,
                              double speed, std::uint32_t loop_count, std::string macro_name) {
    AppHandle* handle = &app;  // the handle lives as long as the application
    state.player.start(
        std::move(events), speed, loop_count,
        [handle](std::uint64_t step_index, std::uint64_t total) {
            handle->emit(event_names::playback_progress,
                         write_json(PlaybackProgress{step_index, total}, JsonStyle::Compact));
        },
        [handle, name = std::move(macro_name)](RunOutcome outcome) {
            // The closure owns the name, because the parameter is gone by the time the run ends.
            tell_run_end(*handle, ScheduleTargetType::Macro, outcome, string_answer(name));
        });
}

Result<std::string> play_macro(CommandContext& context, const std::string& id, double speed,
                               std::uint32_t loop_count, const WindowOriginReader& read_origin) {
    auto loaded = TRY(MacroStore::load(id));
    MacroData macro = std::move(loaded);
    // Without an X display the steps would go nowhere: no playback is better than one
    // that plays nothing and says it played.
    TRY_STATUS(require_display_for_runs(context.state.input_display.get()));

    // The window is looked up only for a macro that stores an origin. If the lookup finds none, or
    // the same origin, the events play as recorded.
    if (macro.coord_origin && read_origin) {
        if (auto current = read_origin(); current && *current != *macro.coord_origin) {
            shift_positions(macro.events, *macro.coord_origin, *current);
        }
    }
    // The shift has to be done by now: the events are moved into the player and macro no longer
    // holds them.
    start_player_with_events(context.state, context.app, std::move(macro.events), speed, loop_count,
                             std::move(macro.name));
    return null_answer();
}

Result<std::string> start_playback(CommandContext& context, const CommandArguments& arguments) {
    // The real lookup runs xdotool, so starting such a macro can take up to about three seconds.
    return play_macro(context, arguments.string("id"), arguments.number("speed"),
                      arguments.u32("loopCount"), get_foreground_window_origin);
}

Result<std::string> stop_playback(CommandContext& context, const CommandArguments&) {
    // Only asks for the stop and answers at once; the end of the run is told by the callback given
    // at the start.
    context.state.player.flags().request_stop();
    return null_answer();
}

Result<std::string> pause_playback(CommandContext& context, const CommandArguments&) {
    RunFlags& flags = context.state.player.flags();
    // With nothing playing the flag stays as it is, so a stray pause is not stored.
    if (flags.is_running.load()) flags.paused.store(true);
    return null_answer();
}

Result<std::string> resume_playback(CommandContext& context, const CommandArguments&) {
    // Needs no such test: clearing a flag that is already clear changes nothing.
    context.state.player.flags().paused.store(false);
    return null_answer();
}

Result<std::string> is_playing(CommandContext& context, const CommandArguments&) {
    return boolean_answer(context.state.player.flags().is_running.load());
}

}  // namespace dovrenik::playback_commands
