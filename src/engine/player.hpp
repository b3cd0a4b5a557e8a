/*
 * Keeps three playback flags, all false at first, behind a shared pointer, so that a holder of a
 * flags_ptr() copy can use them beyond the Player's life.
 */
#pragma once
// Macro playback: one per process, inside AppState.

#include <atomic>
#include <memory>

namespace dovrenik {

struct PlayerFlags {
    std::atomic<bool> is_playing{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
};

class Player {
public:
    PlayerFlags& flags() { return *flags_; }
    const std::shared_ptr<PlayerFlags>& flags_ptr() const { return flags_; }

private:
    std::shared_ptr<PlayerFlags> flags_ = std::make_shared<PlayerFlags>();
};

}  // namespace dovrenik
