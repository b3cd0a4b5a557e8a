#include "app/clean_exit.hpp"

#include <thread>

#include "commands/playback_commands.hpp"
#include "commands/recording_commands.hpp"
#include "commands/script_commands.hpp"

namespace dovrenik {

CleanExit::CleanExit(AppState& state, AppHandle& app, TaskPool& pool, std::function<void()> finish,
                     std::chrono::milliseconds patience)
    : state_(state), app_(app), pool_(pool), finish_(std::move(finish)), patience_(patience) {}

bool runs_have_ended(AppState& state) {
    return state.player.flags().settled() && state.script_runner.flags().settled();
}

void CleanExit::begin() {
    if (begun_.exchange(true)) return;
    if (run_ends_ != nullptr) run_ends_->withhold();
    TaskPool::spawn_blocking([this] {
        stop_runs_and_wait();
        app_.run_on_main(finish_);
    });
}

void CleanExit::stop_runs_and_wait() {
    CommandContext context{state_, app_, pool_};
    const CommandArguments none;
    if (state_.recorder->shared().is_recording.load()) {
        (void)recording_commands::cancel_recording(context, none);
    }
    // A run ends within one sleep slice of its stop; its end releases what it held. A run
    // started meanwhile (by an agent, or at the end of another) is stopped as well.
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        (void)playback_commands::stop_playback(context, none);
        (void)script_commands::stop_script(context, none);
        if (runs_have_ended(state_) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state_.script_runner.give_back_lent_keys();
}

}  // namespace dovrenik
