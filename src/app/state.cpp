#include "service/app_state.hpp"

#include "commands/hotkey_code.hpp"
#include "storage/settings_store.hpp"

namespace dovrenik {
namespace {

// A name the key-name table knows replaces the built-in code; any other name leaves it.
void apply_hotkey_name(const std::string& name, std::atomic<std::uint32_t>& cell) {
    if (auto code = hotkey_code_from_name(name)) cell.store(*code);
}

}  // namespace

AppStateAndReceiver AppState::create(AppSettings settings) {
    auto [recorder, receiver] = Recorder::create();
    RecorderShared& shared = recorder->shared();
    apply_hotkey_name(settings.record_hotkey, shared.record_hotkey_vk);
    apply_hotkey_name(settings.play_hotkey, shared.play_hotkey_vk);
    apply_hotkey_name(settings.pause_hotkey, shared.pause_hotkey_vk);
    shared.mouse_move_interval.store(capped_mouse_move_interval(settings.mouse_move_interval_ms));
    auto state = std::make_unique<AppState>(std::move(recorder), std::move(settings));
    return {std::move(state), std::move(receiver)};
}

AppStateAndReceiver load_app_state() {
    // The store prints its own line for a file it cannot parse; a read that fails
    // outright gives the defaults without a word.
    auto loaded = settings_store::load_settings_sync();
    return AppState::create(loaded.ok() ? std::move(loaded).value() : AppSettings{});
}

}  // namespace dovrenik
