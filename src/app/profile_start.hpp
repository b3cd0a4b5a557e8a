#pragma once
// One application per profile. The process that claims the profile first keeps it, with
// the scheduler and the hot keys; a later start of the application hands over to it (the
// holder brings its main window to the front) and ends, and a later driver or a start
// beside a holder without windows runs as a guest: it serves commands but fires no
// schedule and no hot key.

#include <optional>

#include "bridge/app_handle.hpp"
#include "platform/system/profile_claim.hpp"

namespace dovrenik {

struct ProfileStart {
    enum class Role {
        Holder,       // keeps `claim` for the life of the process
        Guest,        // another process holds the profile
        HandedOver,   // the holder's main window came to the front; this start ends
        Unreachable,  // a holder that may have a window did not answer; this start ends
    };
    Role role = Role::Holder;
    std::optional<ProfileClaim> claim;
};

// The application's start: the holder, or a hand-over to a holder that has windows, or a
// guest beside one that says it has none. A holder that is starting, ending or busy is
// asked again for a few seconds; one that never answers in that time is left alone
// (Unreachable: no second window on its profile). A profile that cannot be claimed at all
// (no configuration folder) runs as its holder. Prints a line on standard error for a
// guest and for an unreachable holder.
ProfileStart claim_profile_for_window(const char* program);

// The driver's start: the holder or a guest, never a hand-over.
ProfileStart claim_profile_headless(const char* program);

// The holder answers later starts for as long as the claim lives: it brings the window
// "main" to the front when `app` has windows, and says it has none otherwise.
void answer_later_starts(ProfileStart& start, AppHandle& app);

// At the end of the process, from any thread: later starts no longer reach this holder,
// and its socket file is gone.
void stop_answering_later_starts(ProfileStart& start);

}  // namespace dovrenik
