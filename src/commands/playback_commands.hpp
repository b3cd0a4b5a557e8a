#pragma once
// The playback commands: play a stored macro, stop, pause, resume, and whether one plays.
// Every body takes (CommandContext&, const CommandArguments&) and answers compact JSON or
// an error text.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "platform/system/desktop_tools.hpp"
#include "storage/schema.hpp"

namespace dovrenik::playback_commands {

// {id, speed, loopCount}: answers null once the playback has been started (or ignored
// because one runs); progress and the end arrive as playback_progress and playback_stopped.
Result<std::string> start_playback(CommandContext& context, const CommandArguments& arguments);
Result<std::string> stop_playback(CommandContext& context, const CommandArguments& arguments);
Result<std::string> pause_playback(CommandContext& context, const CommandArguments& arguments);
Result<std::string> resume_playback(CommandContext& context, const CommandArguments& arguments);
Result<std::string> is_playing(CommandContext& context, const CommandArguments& arguments);

// start_playback with the foreground-window lookup given, for tests.
Result<std::string> play_macro(CommandContext& context, const std::string& id, double speed,
                               std::uint32_t loop_count, const WindowOriginReader& read_origin);

// Moves every pointer move and scroll by how far the window at `recorded` now sits at
// `current`, saturating at the edges of the 32-bit range.
void shift_positions(std::vector<MacroEvent>& events, CoordOrigin recorded, CoordOrigin current);

// Starts the player with callbacks that send playback_progress and, at the end, run_ended
// and playback_stopped (with the macro's name) to every window.
void start_player_with_events(AppState& state, AppHandle& app, std::vector<MacroEvent> events,
                              double speed, std::uint32_t loop_count, std::string macro_name);

}  // namespace dovrenik::playback_commands
