/*
 * Decides whether a key press may act as a hot key. While holders_ has an entry, admits_press
 * refuses presses and notes their codes; the release that empties it compares the ending key with
 * those codes and may leave one late press to be refused.
 */
#include "engine/input/hotkey_suspension.hpp"

namespace dovrenik {

void HotkeySuspension::hold(std::string_view holder) {
    std::lock_guard lock(mutex_);
    if (holders_.empty()) {
        pressed_while_held_.clear();
        awaited_key_.reset();
    }
    holders_.emplace(holder);
}

void HotkeySuspension::release(std::string_view holder, std::optional<std::uint32_t> ending_key,
                               Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto found = holders_.find(holder);
    if (found == holders_.end()) return;
    holders_.erase(found);
    if (!holders_.empty()) return;
    if (ending_key && *ending_key != 0 && !pressed_while_held_.contains(*ending_key)) {
        awaited_key_ = ending_key;
        awaited_until_ = now + late_press_grace;
    }
    pressed_while_held_.clear();
}

void HotkeySuspension::holder_gone(std::string_view holder) {
    std::lock_guard lock(mutex_);
    auto found = holders_.find(holder);
    // A page that released before it went is no longer listed, so a key it left awaited stays
    // awaited.
    if (found == holders_.end()) return;
    holders_.erase(found);
    if (holders_.empty()) pressed_while_held_.clear();
}

bool HotkeySuspension::admits_press(std::uint32_t code, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!holders_.empty()) {
        pressed_while_held_.insert(code);
        return false;
    }
    if (awaited_key_) {
        // After a release at 10 s the awaited key is refused once at 11.9 s, but admitted at 12 s.
        // Another key inside that time passes and leaves the wait standing.
        const bool late_press = *awaited_key_ == code && now < awaited_until_;
        if (late_press || now >= awaited_until_) awaited_key_.reset();
        if (late_press) return false;
    }
    return true;
}

bool HotkeySuspension::held() const {
    std::lock_guard lock(mutex_);
    return !holders_.empty();
}

}  // namespace dovrenik
