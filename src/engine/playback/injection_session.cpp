/*
 * Sends key, button and pointer input through one injector and tracks in held_ what is down, in
 * press order. The public calls pass through press and release, which update held_ after a
 * successful send. A pause moves the held inputs to released_by_pause_ and a resume presses them
 * again; release_all, which the destructor calls, lets go of what is left.
 */
#include "engine/playback/injection_session.hpp"

#include <algorithm>

namespace dovrenik {

InjectionSession::InjectionSession(InputInjectorFactory* factory) {
    if (factory == nullptr) return;
    auto opened = factory->open();
    // With a null factory or a failed open, injector_ stays empty: sends then return false, and
    // pausing, resuming and releasing send nothing.
    if (opened.ok()) injector_ = std::move(opened).value();
}

InjectionSession::~InjectionSession() { release_all(); }

void InjectionSession::note_pressed(const Held& input) {
    // A second press of a held key keeps its first place in the order.
    if (std::find(held_.begin(), held_.end(), input) == held_.end()) held_.push_back(input);
}

void InjectionSession::note_released(const Held& input) {
    held_.erase(std::remove(held_.begin(), held_.end(), input), held_.end());
}

bool InjectionSession::send_press(const Held& input) {
    return input.is_button ? injector_->press_button(static_cast<std::uint8_t>(input.code))
                           : injector_->press_key(input.key);
}

bool InjectionSession::send_release(const Held& input) {
    return input.is_button ? injector_->release_button(static_cast<std::uint8_t>(input.code))
                           : injector_->release_key(input.key);
}

bool InjectionSession::press(const Held& input) {
    if (!injector_ || !send_press(input)) return false;
    note_pressed(input);
    return true;
}

bool InjectionSession::release(const Held& input) {
    // A release that could not be sent stays in held_, so release_all tries it again.
    if (!injector_ || !send_release(input)) return false;
    note_released(input);
    return true;
}

// The keycode is what identifies the key to the server; the member is only a name.
bool InjectionSession::press_key(PhysicalKey key) {
    const auto keycode = x11_keycode_of(key);
    return keycode && press(Held{false, *keycode, key});
}

bool InjectionSession::release_key(PhysicalKey key) {
    const auto keycode = x11_keycode_of(key);
    return keycode && release(Held{false, *keycode, key});
}

bool InjectionSession::press_button(std::uint8_t button) { return press(Held{true, button, {}}); }

bool InjectionSession::release_button(std::uint8_t button) {
    return release(Held{true, button, {}});
}

bool InjectionSession::click_button(std::uint8_t button) {
    // Both calls run before the results are combined, so a failed press does not skip the release.
    const bool pressed = press_button(button);
    const bool released = release_button(button);
    return pressed && released;
}

bool InjectionSession::move_pointer(std::int32_t x, std::int32_t y) {
    return injector_ && injector_->move_pointer(x, y);
}

bool InjectionSession::keyboard_focus_is_none() {
    return injector_ && injector_->keyboard_focus_is_none();
}

void InjectionSession::release_for_pause() {
    if (!injector_ || held_.empty()) return;
    // Ctrl then C held goes up as C, Ctrl, while the saved list keeps press order for the resume.
    // send_release is used because release would erase from held_ during this walk.
    for (auto input = held_.rbegin(); input != held_.rend(); ++input) send_release(*input);
    released_by_pause_.insert(released_by_pause_.end(), held_.begin(), held_.end());
    held_.clear();
}

void InjectionSession::resume_after_pause() {
    if (!injector_) return;
    std::vector<Held> again;
    // Emptying the saved list first means an input whose press fails now is dropped, not retried
    // at the next resume.
    again.swap(released_by_pause_);
    for (const Held& input : again) press(input);
}

void InjectionSession::release_all() {
    // Forgetting the paused inputs keeps a later resume from pressing them again.
    released_by_pause_.clear();
    if (!injector_) return;
    // Keys by keycode, then buttons by number.
    std::vector<Held> release_order = held_;
    std::sort(release_order.begin(), release_order.end(), [](const Held& a, const Held& b) {
        // Button 1, keycode 50 and keycode 37 are released as 37, 50, button 1.
        return a.is_button != b.is_button ? b.is_button : a.code < b.code;
    });
    for (const Held& input : release_order) send_release(input);
    held_.clear();
}

}  // namespace dovrenik
