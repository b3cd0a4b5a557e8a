/*
 * Starts macro playbacks on a blocking pool task and sees each one to its end. start() claims the
 * run through the shared flags, copies the current factory and clock, and hands everything to the
 * task. The task plays the events, lets the session release its input, clears `is_running`,
 * reports the outcome and finally marks the end as told; that order is what callers of the flags
 * rely on.
 */
#include "engine/playback/player.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "common/task_pool.hpp"

namespace dovrenik {

void Player::set_injector_factory(std::shared_ptr<InputInjectorFactory> factory) {
    std::lock_guard lock(configuration_mutex_);
    injector_factory_ = std::move(factory);
}

std::shared_ptr<InputInjectorFactory> Player::injector_factory() const {
    std::lock_guard lock(configuration_mutex_);
    return injector_factory_;
}

void Player::set_clock(std::shared_ptr<PlaybackClock> clock) {
    std::lock_guard lock(configuration_mutex_);
    clock_ = std::move(clock);
}

void Player::start(std::vector<MacroEvent> events, double speed, std::uint32_t loop_count,
                   PlaybackProgressCallback on_progress,
                   std::function<void(RunOutcome)> on_finish) {
    // Claimed on the calling thread, so of two simultaneous calls just one gets past here.
    if (!flags_->try_start()) return;

    std::shared_ptr<InputInjectorFactory> factory;
    std::shared_ptr<PlaybackClock> clock;
    {
        // The run keeps its own references: a factory or clock set later applies from the next
        // start.
        std::lock_guard lock(configuration_mutex_);
        factory = injector_factory_;
        clock = clock_;
    }

    // The task shares ownership of the flags instead of capturing `this`, so it does not depend on
    // the Player's lifetime.
    TaskPool::spawn_blocking([flags = flags_, factory = std::move(factory),
                              clock = std::move(clock), events = std::move(events), speed,
                              loop_count, on_progress = std::move(on_progress),
                              on_finish = std::move(on_finish)] {
        // Stays Failed when play_events or the progress callback throws, since the assignment is
        // then never reached.
        RunOutcome outcome = RunOutcome::Failed;
        {
            // One connection for the whole run; its end releases whatever is still held.
            InjectionSession session(factory.get());
            try {
                outcome =
                    play_events(events, speed, loop_count, *flags, session, *clock, on_progress);
            } catch (const std::exception& failure) {
                fmt::print(stderr, "[player] 再生中にエラーが発生しました: {}\n", failure.what());
            } catch (...) {
                fmt::print(stderr, "[player] 再生中にエラーが発生しました\n");
            }
        }
        // Comes after the session's scope has closed, so a new run cannot begin while this one
        // still holds keys.
        flags->is_running.store(false);
        if (on_finish) {
            // An exception from the callback must not skip end_told(), or `unfinished` would never
            // return to 0.
            try {
                on_finish(outcome);
            } catch (...) {
            }
        }
        flags->end_told();
    });
}

}  // namespace dovrenik
