#include "engine/playback/injection_session.hpp"

namespace dovrenik {

InjectionSession::InjectionSession(InputInjectorFactory* factory) {
    if (factory == nullptr) return;
    auto opened = factory->open();
    if (opened.ok()) injector_ = std::move(opened).value();
}

InjectionSession::~InjectionSession() { release_all(); }

bool InjectionSession::press_key(PhysicalKey key) {
    const auto keycode = x11_keycode_of(key);
    if (!injector_ || !keycode) return false;
    if (!injector_->press_key(key)) return false;
    held_keycodes_.set(*keycode);
    return true;
}

bool InjectionSession::release_key(PhysicalKey key) {
    const auto keycode = x11_keycode_of(key);
    if (!injector_ || !keycode) return false;
    if (!injector_->release_key(key)) return false;
    held_keycodes_.reset(*keycode);
    return true;
}

bool InjectionSession::press_button(std::uint8_t button) {
    if (!injector_ || !injector_->press_button(button)) return false;
    held_buttons_.set(button);
    return true;
}

bool InjectionSession::release_button(std::uint8_t button) {
    if (!injector_ || !injector_->release_button(button)) return false;
    held_buttons_.reset(button);
    return true;
}

bool InjectionSession::click_button(std::uint8_t button) {
    const bool pressed = press_button(button);
    const bool released = release_button(button);
    return pressed && released;
}

bool InjectionSession::move_pointer(std::int32_t x, std::int32_t y) {
    return injector_ && injector_->move_pointer(x, y);
}

void InjectionSession::release_all() {
    if (!injector_) return;
    for (std::size_t keycode = 0; keycode < held_keycodes_.size(); ++keycode) {
        if (!held_keycodes_.test(keycode)) continue;
        // The keycode is what identifies the key to the server; the member is only a name.
        const PhysicalKey key = physical_key_from_x11_keycode(static_cast<std::uint32_t>(keycode));
        injector_->release_key(key);
    }
    held_keycodes_.reset();
    for (std::size_t button = 0; button < held_buttons_.size(); ++button) {
        if (held_buttons_.test(button))
            injector_->release_button(static_cast<std::uint8_t>(button));
    }
    held_buttons_.reset();
}

}  // namespace dovrenik
