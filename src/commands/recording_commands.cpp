#include "commands/recording_commands.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "bridge/event_names.hpp"
#include "commands/command_answer.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::recording_commands {

Result<std::string> start_recording(CommandContext& context, const CommandArguments&) {
    // Without an X display nothing would be heard: an empty macro is no recording.
    TRY_STATUS(require_display_for_runs(context.state.input_display.get()));
    context.state.recorder->start();
    return null_answer();
}

Result<std::string> stop_recording_pending(CommandContext& context, const CommandArguments&) {
    auto steps = context.state.recorder->stop();
    *context.state.pending_recording.lock() = std::move(steps);
    return null_answer();
}

Result<std::string> stop_recording(CommandContext& context, const CommandArguments& arguments) {
    return save_recording(context, arguments.string("name"), get_foreground_window_origin);
}

Result<std::string> save_recording(CommandContext& context, const std::string& name,
                                   const WindowOriginReader& read_origin) {
    std::vector<MacroEvent> steps;
    {
        // With nothing parked, the recorder is stopped while the parked list is held, the
        // one place where two of these locks are held together (always in this order).
        auto pending = context.state.pending_recording.lock();
        if (pending->has_value()) {
            steps = std::move(**pending);
            pending->reset();
        } else {
            steps = context.state.recorder->stop();
        }
    }

    MacroData macro = MacroData::create(name);
    {
        auto settings = context.state.settings.lock();
        if (settings->use_relative_coords && read_origin) macro.coord_origin = read_origin();
    }
    macro.events = std::move(steps);

    auto saved = MacroStore::save(macro);
    if (!saved.ok()) {
        // Put the steps back so that the user can try again (another name, a freed disk)
        // instead of losing the recording.
        auto pending = context.state.pending_recording.lock();
        if (!pending->has_value()) *pending = std::move(macro.events);
        return std::move(saved).error();
    }
    return write_json(macro, JsonStyle::Compact);
}

Result<std::string> cancel_recording(CommandContext& context, const CommandArguments&) {
    (void)context.state.recorder->stop();
    context.state.pending_recording.lock()->reset();
    context.app.emit(event_names::recording_cancelled, null_answer());
    return null_answer();
}

Result<std::string> pause_recording(CommandContext& context, const CommandArguments&) {
    context.state.recorder->shared().is_paused.store(true);
    return null_answer();
}

Result<std::string> resume_recording(CommandContext& context, const CommandArguments&) {
    context.state.recorder->shared().is_paused.store(false);
    return null_answer();
}

Result<std::string> is_recording(CommandContext& context, const CommandArguments&) {
    return boolean_answer(context.state.recorder->shared().is_recording.load());
}

Result<std::string> is_recording_paused(CommandContext& context, const CommandArguments&) {
    return boolean_answer(context.state.recorder->shared().is_paused.load());
}

}  // namespace dovrenik::recording_commands
