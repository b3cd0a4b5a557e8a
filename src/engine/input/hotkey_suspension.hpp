#pragma once
// The hot keys held back while the settings capture a new key: no press acts as a hot key
// while a holder (the page of a window, by its label) holds them. The listener may hear
// the press that ended a capture only after the page has said so, since the X server hands
// recorded input over in batches: when it has not heard that key during the hold, its
// next press is held back too, if it comes within `late_press_grace`.
//
// Called from the listener's thread and from the commands' thread; every member locks.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace dovrenik {

class HotkeySuspension {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds late_press_grace{2000};

    // `holder` holds the hot keys back until it lets go or goes away.
    void hold(std::string_view holder);
    // `holder` lets go; `ending_key` is the code of the key that ended its capture, if a
    // key did.
    void release(std::string_view holder, std::optional<std::uint32_t> ending_key,
                 Clock::time_point now = Clock::now());
    // The holder has gone (its page was replaced or its window closed): what it held is
    // let go, with no key to wait for.
    void holder_gone(std::string_view holder);

    // For each real key press the listener hears (`code` its virtual-key code): whether
    // it may act as a hot key.
    bool admits_press(std::uint32_t code, Clock::time_point now = Clock::now());

    bool held() const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> holders_;
    // The keys pressed while the hot keys were held.
    std::set<std::uint32_t> pressed_while_held_;
    // The key that ended the last hold without the listener having heard it yet.
    std::optional<std::uint32_t> awaited_key_;
    Clock::time_point awaited_until_{};
};

}  // namespace dovrenik
