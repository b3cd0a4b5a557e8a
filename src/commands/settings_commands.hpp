#pragma once
// The settings commands, the mini player window commands and the platform probes.
// Every body takes (CommandContext&, const CommandArguments&) and answers compact JSON
// or an error text; the router's table names them.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::settings_commands {

// Settings: each setter checks its argument, changes the record and writes settings.json
// under the settings mutex, then hands the value to the recorder where it acts at once.
Result<std::string> get_settings(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_record_hotkey(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_play_hotkey(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_pause_hotkey(CommandContext& context, const CommandArguments& arguments);
Result<std::string> set_mouse_move_interval(CommandContext& context,
                                            const CommandArguments& arguments);
Result<std::string> set_find_image_threshold(CommandContext& context,
                                             const CommandArguments& arguments);
Result<std::string> set_relative_coords_mode(CommandContext& context,
                                             const CommandArguments& arguments);
Result<std::string> set_mcp_port(CommandContext& context, const CommandArguments& arguments);
// {suspended, endingKey}: while the calling page captures a new key, no hot key acts. A
// release names the key that ended the capture (a hot-key name, or none), whose press
// the listener may hear late; a name the key table lacks waits for nothing.
Result<std::string> suspend_hotkeys(CommandContext& context, const CommandArguments& arguments);

// The mini player window, labelled "mini_player".
inline constexpr std::string_view mini_player_label = "mini_player";
Result<std::string> open_mini_player(CommandContext& context, const CommandArguments& arguments);
Result<std::string> close_mini_player(CommandContext& context, const CommandArguments& arguments);
Result<std::string> start_mini_player_drag(CommandContext& context,
                                           const CommandArguments& arguments);

// Platform probes. These run on the main thread, so every child process they start is
// given a time-out and a hung tool cannot hold the windows for long.
Result<std::string> check_platform_setup(CommandContext& context,
                                         const CommandArguments& arguments);
Result<std::string> get_cursor_pos(CommandContext& context, const CommandArguments& arguments);
Result<std::string> open_accessibility_settings(CommandContext& context,
                                                const CommandArguments& arguments);

// What check_platform_setup answers: which desktop tools were found. This platform asks
// for no accessibility permission, so that is always granted.
struct PlatformSetupStatus {
    std::string os = "linux";
    bool xdotool = false;
    bool wmctrl = false;
    bool notify_send = false;
    bool zenity_or_kdialog = false;
    bool accessibility_granted = true;
    bool needs_setup = false;  // a tool is missing
};
std::string write_platform_setup_status(const PlatformSetupStatus& status);

}  // namespace dovrenik::settings_commands
