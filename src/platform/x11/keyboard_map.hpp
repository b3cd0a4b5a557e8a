#pragma once
// The core keyboard map over xcb, as the typing plans over it: read whole, and one key's
// first symbol, where a server that does not answer is a value rather than the end of the
// process.

#include <cstdint>
#include <optional>
#include <vector>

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

// The symbol of the key at its first level now; none (0) when it has none.
std::uint32_t first_keysym(xcb_connection_t* connection, std::uint8_t keycode);

}  // namespace dovrenik
