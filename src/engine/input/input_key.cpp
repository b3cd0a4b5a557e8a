/*
 * Translates between physical keys, X11 keycodes and stored virtual-key codes. key_rows is the one
 * hand-written source: key_to_vk and x11_keycode_of index it by member, while the two reverse
 * tables are built from it at compile time. Recording goes from keycode to PhysicalKey to stored
 * code, and playback goes back through vk_to_key and x11_keycode_of. The static_asserts check what
 * those lookups rely on, so a row that breaks a rule stops the build.
 */
#include "engine/input/input_key.hpp"

#include <array>

namespace dovrenik {
namespace {

struct KeyRow {
    InputKey key;
    std::uint8_t keycode;  // 0: the key has no X11 keycode
    std::uint32_t vk;      // 0: the key has no stored code
};

// One row per member, in the enum's order (checked below), so a member indexes its row.
constexpr std::array<KeyRow, input_key_count> key_rows{{
    {InputKey::AltLeft, 64, 18},
    {InputKey::AltRight, 108, 165},
    {InputKey::ControlLeft, 37, 162},
    {InputKey::ControlRight, 105, 163},
    {InputKey::ShiftLeft, 50, 160},
    {InputKey::ShiftRight, 62, 161},
    {InputKey::MetaLeft, 133, 91},
    {InputKey::MetaRight, 134, 92},
    {InputKey::CapsLock, 66, 20},
    {InputKey::Backspace, 22, 8},
    {InputKey::Tab, 23, 9},
    {InputKey::Enter, 36, 13},
    {InputKey::Escape, 9, 27},
    {InputKey::Space, 65, 32},
    {InputKey::PageUp, 112, 33},
    {InputKey::PageDown, 117, 34},
    {InputKey::End, 115, 35},
    {InputKey::Home, 110, 36},
    {InputKey::ArrowLeft, 113, 37},
    {InputKey::ArrowUp, 111, 38},
    {InputKey::ArrowRight, 114, 39},
    {InputKey::ArrowDown, 116, 40},
    {InputKey::PrintScreen, 107, 44},
    {InputKey::Insert, 118, 45},
    {InputKey::Delete, 119, 46},
    {InputKey::Pause, 127, 19},
    {InputKey::ScrollLock, 78, 145},
    {InputKey::NumLock, 77, 144},
    {InputKey::Digit0, 19, 48},
    {InputKey::Digit1, 10, 49},
    {InputKey::Digit2, 11, 50},
    {InputKey::Digit3, 12, 51},
    {InputKey::Digit4, 13, 52},
    {InputKey::Digit5, 14, 53},
    {InputKey::Digit6, 15, 54},
    {InputKey::Digit7, 16, 55},
    {InputKey::Digit8, 17, 56},
    {InputKey::Digit9, 18, 57},
    {InputKey::KeyA, 38, 'A'},
    {InputKey::KeyB, 56, 'B'},
    {InputKey::KeyC, 54, 'C'},
    {InputKey::KeyD, 40, 'D'},
    {InputKey::KeyE, 26, 'E'},
    {InputKey::KeyF, 41, 'F'},
    {InputKey::KeyG, 42, 'G'},
    {InputKey::KeyH, 43, 'H'},
    {InputKey::KeyI, 31, 'I'},
    {InputKey::KeyJ, 44, 'J'},
    {InputKey::KeyK, 45, 'K'},
    {InputKey::KeyL, 46, 'L'},
    {InputKey::KeyM, 58, 'M'},
    {InputKey::KeyN, 57, 'N'},
    {InputKey::KeyO, 32, 'O'},
    {InputKey::KeyP, 33, 'P'},
    {InputKey::KeyQ, 24, 'Q'},
    {InputKey::KeyR, 27, 'R'},
    {InputKey::KeyS, 39, 'S'},
    {InputKey::KeyT, 28, 'T'},
    {InputKey::KeyU, 30, 'U'},
    {InputKey::KeyV, 55, 'V'},
    {InputKey::KeyW, 25, 'W'},
    {InputKey::KeyX, 53, 'X'},
    {InputKey::KeyY, 29, 'Y'},
    {InputKey::KeyZ, 52, 'Z'},
    {InputKey::F1, 67, 112},
    {InputKey::F2, 68, 113},
    {InputKey::F3, 69, 114},
    {InputKey::F4, 70, 115},
    {InputKey::F5, 71, 116},
    {InputKey::F6, 72, 117},
    {InputKey::F7, 73, 118},
    {InputKey::F8, 74, 119},
    {InputKey::F9, 75, 120},
    {InputKey::F10, 76, 121},
    {InputKey::F11, 95, 122},
    {InputKey::F12, 96, 123},
    {InputKey::Backquote, 49, 192},
    {InputKey::Minus, 20, 189},
    {InputKey::Equal, 21, 187},
    {InputKey::BracketLeft, 34, 219},
    {InputKey::BracketRight, 35, 221},
    {InputKey::Semicolon, 47, 186},
    {InputKey::Quote, 48, 222},
    {InputKey::Backslash, 51, 220},
    {InputKey::IntlBackslash, 94, 226},
    {InputKey::Comma, 59, 188},
    {InputKey::Period, 60, 190},
    {InputKey::Slash, 61, 191},
    {InputKey::NumpadEnter, 104, 13},
    {InputKey::NumpadSubtract, 82, 109},
    {InputKey::NumpadAdd, 86, 107},
    {InputKey::NumpadMultiply, 63, 106},
    {InputKey::NumpadDivide, 106, 111},
    {InputKey::Numpad0, 90, 96},
    {InputKey::Numpad1, 87, 97},
    {InputKey::Numpad2, 88, 98},
    {InputKey::Numpad3, 89, 99},
    {InputKey::Numpad4, 83, 100},
    {InputKey::Numpad5, 84, 101},
    {InputKey::Numpad6, 85, 102},
    {InputKey::Numpad7, 79, 103},
    {InputKey::Numpad8, 80, 104},
    {InputKey::Numpad9, 81, 105},
    {InputKey::NumpadDecimal, 91, 110},
    {InputKey::Fn, 0, 0},
    {InputKey::Unidentified, 0, 0},
}};

// The lookups use a member's number as its row index without comparing the key, so a swapped row
// would give another key's codes. A forgotten row is caught too: the array would end in a zeroed
// row, whose key reads as AltLeft, member 0, and does not match its index.
constexpr bool rows_follow_enum_order() {
    for (std::size_t index = 0; index < key_rows.size(); ++index) {
        if (static_cast<std::size_t>(key_rows[index].key) != index) return false;
    }
    return true;
}
static_assert(rows_follow_enum_order());

// A keycode claimed by two members would make the listener's answer depend on row order.
constexpr bool keycodes_are_unique() {
    std::array<bool, 256> seen{};
    for (const KeyRow& row : key_rows) {
        // Fn and Unidentified both carry 0, which means no keycode and is no clash.
        if (row.keycode == 0) continue;
        if (seen[row.keycode]) return false;
        seen[row.keycode] = true;
    }
    return true;
}
static_assert(keycodes_are_unique());

// Marks an empty slot in the reverse tables. Zero could not serve, being the number of AltLeft;
// 0xFF lies above the last member, Unidentified, which is 105.
constexpr std::size_t no_member = 0xFF;

// Inverts the keycode column: slot 38 holds KeyA, and slots no row claims keep no_member. Plain
// assignment is enough because keycodes_are_unique has ruled out two rows writing one slot.
constexpr std::array<std::uint8_t, 256> build_keycode_to_member() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = no_member;
    for (const KeyRow& row : key_rows) {
        if (row.keycode != 0) table[row.keycode] = static_cast<std::uint8_t>(row.key);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> keycode_to_member = build_keycode_to_member();

// Playback takes every code recording gives, so a key comes back as the physical key it
// was. Where two keys share a code (keypad Enter is stored as Enter), the first row plays
// it. The generic modifier codes go to the left-hand key, and the left Alt key's own code,
// which recordings stored before it was recorded as the generic 18, still plays it.
constexpr std::size_t vk_table_size = 256;

// The code column is 32 bits wide but the playback table has 256 slots, so a row with a larger
// code could be recorded and never played back.
constexpr bool codes_fit_the_playback_table() {
    for (const KeyRow& row : key_rows) {
        if (row.vk >= vk_table_size) return false;
    }
    return true;
}
static_assert(codes_fit_the_playback_table());

constexpr std::array<std::uint8_t, vk_table_size> build_vk_to_member() {
    std::array<std::uint8_t, vk_table_size> table{};
    for (auto& entry : table) entry = no_member;
    for (const KeyRow& row : key_rows) {
        // The empty-slot test makes the earlier row win: Enter fills slot 13, and NumpadEnter,
        // further down with the same 13, leaves it alone. Moving NumpadEnter above Enter would
        // change which key plays.
        if (row.vk != 0 && table[row.vk] == no_member) {
            table[row.vk] = static_cast<std::uint8_t>(row.key);
        }
    }
    // These come after the loop so that they win over whatever the rows gave. They work one way:
    // 16 plays as ShiftLeft, yet recording that key gives 160, and 164 plays as AltLeft, which is
    // recorded as 18.
    table[16] = static_cast<std::uint8_t>(InputKey::ShiftLeft);
    table[17] = static_cast<std::uint8_t>(InputKey::ControlLeft);
    table[18] = static_cast<std::uint8_t>(InputKey::AltLeft);
    table[164] = static_cast<std::uint8_t>(InputKey::AltLeft);
    return table;
}
constexpr std::array<std::uint8_t, vk_table_size> vk_to_member = build_vk_to_member();

}  // namespace

std::uint32_t key_to_vk(InputKey key) {
    // The bounds check covers a number cast to InputKey that is no member; it gets 0, the same
    // answer as Fn.
    const auto index = static_cast<std::size_t>(key);
    return index < key_rows.size() ? key_rows[index].vk : 0;
}

std::optional<InputKey> vk_to_key(std::uint32_t vk) {
    // The range test must come first, since vk may be any 32-bit number and would index past the
    // table. Code 0 gives none as well, because the table's builder skips rows without a code.
    if (vk >= vk_table_size || vk_to_member[vk] == no_member) return std::nullopt;
    return static_cast<InputKey>(vk_to_member[vk]);
}

std::optional<std::uint8_t> x11_keycode_of(InputKey key) {
    const auto index = static_cast<std::size_t>(key);
    if (index >= key_rows.size() || key_rows[index].keycode == 0) return std::nullopt;
    return key_rows[index].keycode;
}

PhysicalKey physical_key_from_x11_keycode(std::uint32_t keycode) {
    // Keycode 38 gives KeyA with raw 0, unclaimed 200 gives Unidentified with raw 200, and 300
    // gives Unidentified with raw 0. Leaving raw at 0 for named members matters because
    // PhysicalKey's equality compares both fields.
    if (keycode < keycode_to_member.size() && keycode_to_member[keycode] != no_member) {
        return PhysicalKey{static_cast<InputKey>(keycode_to_member[keycode]), 0};
    }
    // X11 keycodes are 8 to 255; anything wider cannot be pressed back, so it carries 0.
    const std::uint8_t raw = keycode <= 0xFF ? static_cast<std::uint8_t>(keycode) : 0;
    return PhysicalKey{InputKey::Unidentified, raw};
}

std::optional<std::uint8_t> x11_keycode_of(PhysicalKey key) {
    // Unidentified has to be handled before the table, where its row holds keycode 0 and would
    // give none. For any other member raw_keycode is ignored, so KeyA gives 38 whatever it
    // carries.
    if (key.key == InputKey::Unidentified) {
        if (key.raw_keycode == 0) return std::nullopt;
        return key.raw_keycode;
    }
    return x11_keycode_of(key.key);
}

}  // namespace dovrenik
