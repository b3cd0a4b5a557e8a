/*
 * Ends the process on a terminating signal, through the clean exit once `lead_to` has registered
 * it and directly before that.
 */
#include "app/termination_route.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/system/termination_signals.hpp"

namespace dovrenik {

TerminationRoute::TerminationRoute() {
    handle_termination_signals([this](int) { on_signal(); });
}

void TerminationRoute::guard_profile(ProfileStart& profile) {
    std::lock_guard lock(mutex_);
    profile_ = &profile;
}

void TerminationRoute::lead_to(CleanExit& clean_exit) {
    std::lock_guard lock(mutex_);
    clean_exit_ = &clean_exit;
}

void TerminationRoute::on_signal() {
    std::unique_lock lock(mutex_);
    if (clean_exit_ != nullptr) {
        CleanExit& clean_exit = *clean_exit_;
        // Released first, so that the clean exit does not begin with the mutex held.
        lock.unlock();
        clean_exit.begin();
        return;
    }
    // The lock stays taken: the start goes no further than where it stands now.
    if (profile_ != nullptr) stop_answering_later_starts(*profile_);
    // `_Exit` runs no destructors or `atexit` handlers and need not flush the streams, so both are
    // flushed here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace dovrenik
