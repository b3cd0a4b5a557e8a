#pragma once
// The core keyboard map over xcb: read whole, and keys bound to other symbols, where a
// refused change is an error value rather than the end of the process.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "platform/x11/typing_plan.hpp"
#include "platform/x11/xcb_support.hpp"

namespace dovrenik {

struct KeyboardMap {
    typing::Keymap keymap;
    // The modifier keys that change what a key gives while they are held (Shift, Control,
    // Alt, the logo keys, AltGr). Lock keys are not among them: pressing one again would
    // toggle its lock.
    std::vector<std::uint8_t> liftable_modifiers;
};

// None when the server does not answer.
std::optional<KeyboardMap> read_keyboard_map(xcb_connection_t* connection);

// Gives the keys from `first` on `per_keycode` symbols each, from `keysyms` in order; an
// error when the server refuses the change.
Status change_keys(xcb_connection_t* connection, std::uint8_t first, int per_keycode,
                   const std::vector<std::uint32_t>& keysyms);

// The symbol of the key at its first level now; none (0) when it has none.
std::uint32_t first_keysym(xcb_connection_t* connection, std::uint8_t keycode);

}  // namespace dovrenik
