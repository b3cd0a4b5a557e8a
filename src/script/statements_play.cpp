// PLAY: one pass of a stored macro, inline, with the run's own speed and flags. The
// stored positions are replayed as recorded; the player's flags and events are not used.

#include <fmt/format.h>

#include "engine/playback/macro_injection.hpp"
#include "script/library_lookup.hpp"
#include "script/statements.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik::statements {

ExecResult execute(const statement::Play& play, RunContext& context) {
    auto entries = MacroStore::list();
    std::optional<std::string> id;
    if (entries.ok()) id = find_id_by_name(entries.value(), play.name);
    if (!id) return Error(fmt::format("PLAY: マクロが見つかりません: \"{}\"", play.name));
    auto macro = MacroStore::load(*id);
    if (!macro.ok()) {
        return Error(fmt::format("PLAY: マクロの読み込みに失敗しました: \"{}\" — {}", play.name,
                                 macro.error().message));
    }
    for (const MacroEvent& event : macro->events) {
        // A stop ends the replay only; the enclosing list sees the flag next.
        if (context.stop.load()) break;
        if (!wait_while_paused(context.stop, context.paused, context.sleeper, context.input)) break;
        const std::uint64_t delay = scaled_duration_ms(event_delay(event), context.speed);
        if (delay != 0 &&
            !sliced_sleep(delay, context.stop, context.paused, context.sleeper, context.input)) {
            break;
        }
        inject_event(context.input, event, context.stop);
    }
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
