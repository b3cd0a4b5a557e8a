#pragma once
// Hot-key names and the recorder's cells: the rules that start-up and the settings
// setters share.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/input/input_key.hpp"
#include "script/key_names.hpp"

namespace dovrenik {

// The virtual-key code a hot-key name stands for: none when the name is no key name of
// the scripts; 0 when the key has no code (such a key cannot serve as a hot key).
inline std::optional<std::uint32_t> hotkey_code_from_name(std::string_view name) {
    auto key = key_from_name(name);
    if (!key) return std::nullopt;
    return key_to_vk(*key);
}

// The recorder's interval cell is 32 bits wide; larger settings are held as its maximum.
inline std::uint32_t capped_mouse_move_interval(std::uint64_t milliseconds) {
    constexpr std::uint64_t maximum = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(milliseconds < maximum ? milliseconds : maximum);
}

}  // namespace dovrenik
