#pragma once
// Macro playback: one per process, inside AppState. One playback runs at a time, on a
// thread of its own, steered only through the three shared flags.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/input/input_injector.hpp"
#include "engine/playback/playback.hpp"
#include "engine/playback/playback_clock.hpp"
#include "engine/playback/run_flags.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

class Player {
  public:
    Player() = default;

    RunFlags& flags() { return *flags_; }
    const std::shared_ptr<RunFlags>& flags_ptr() const { return flags_; }

    // Where playbacks get their injector connection; set once at start-up. Without one,
    // a playback runs its timing and progress but sends no input.
    void set_injector_factory(std::shared_ptr<InputInjectorFactory> factory);
    std::shared_ptr<InputInjectorFactory> injector_factory() const;
    // Tests replace the clock.
    void set_clock(std::shared_ptr<PlaybackClock> clock);

    // Starts a playback of `events` and returns at once; does nothing while one runs
    // (neither callback is called then). `on_finish` runs exactly once per started
    // playback, with how it ended, after every key and button it held has been released
    // and `is_running` has become false, so it may start the next playback at once.
    void start(std::vector<MacroEvent> events, double speed, std::uint32_t loop_count,
               PlaybackProgressCallback on_progress, std::function<void(RunOutcome)> on_finish);

  private:
    std::shared_ptr<RunFlags> flags_ = std::make_shared<RunFlags>();
    mutable std::mutex configuration_mutex_;
    std::shared_ptr<InputInjectorFactory> injector_factory_;
    std::shared_ptr<PlaybackClock> clock_ = system_playback_clock();
};

}  // namespace dovrenik
