#include "script/key_names.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "common/text.hpp"

namespace dovrenik {
namespace {

struct NamedKey {
    std::string_view name;
    InputKey key;
};

constexpr std::array<NamedKey, 65> named_keys{{
    {"ENTER", InputKey::Enter},
    {"RETURN", InputKey::Enter},
    {"SPACE", InputKey::Space},
    {"SPC", InputKey::Space},
    {"TAB", InputKey::Tab},
    {"ESC", InputKey::Escape},
    {"ESCAPE", InputKey::Escape},
    {"BS", InputKey::Backspace},
    {"BACKSPACE", InputKey::Backspace},
    {"DEL", InputKey::Delete},
    {"DELETE", InputKey::Delete},
    {"INS", InputKey::Insert},
    {"INSERT", InputKey::Insert},
    {"HOME", InputKey::Home},
    {"END", InputKey::End},
    {"PGUP", InputKey::PageUp},
    {"PAGEUP", InputKey::PageUp},
    {"PAGE_UP", InputKey::PageUp},
    {"PGDN", InputKey::PageDown},
    {"PAGEDOWN", InputKey::PageDown},
    {"PAGE_DOWN", InputKey::PageDown},
    {"UP", InputKey::ArrowUp},
    {"DOWN", InputKey::ArrowDown},
    {"LEFT", InputKey::ArrowLeft},
    {"RIGHT", InputKey::ArrowRight},
    {"F1", InputKey::F1},
    {"F2", InputKey::F2},
    {"F3", InputKey::F3},
    {"F4", InputKey::F4},
    {"F5", InputKey::F5},
    {"F6", InputKey::F6},
    {"F7", InputKey::F7},
    {"F8", InputKey::F8},
    {"F9", InputKey::F9},
    {"F10", InputKey::F10},
    {"F11", InputKey::F11},
    {"F12", InputKey::F12},
    {"SHIFT", InputKey::ShiftLeft},
    {"LSHIFT", InputKey::ShiftLeft},
    {"RSHIFT", InputKey::ShiftRight},
    {"CTRL", InputKey::ControlLeft},
    {"LCTRL", InputKey::ControlLeft},
    {"CONTROL", InputKey::ControlLeft},
    {"RCTRL", InputKey::ControlRight},
    {"ALT", InputKey::AltLeft},
    {"LALT", InputKey::AltLeft},
    {"WIN", InputKey::MetaLeft},
    {"META", InputKey::MetaLeft},
    {"SUPER", InputKey::MetaLeft},
    {"CAPS", InputKey::CapsLock},
    {"CAPSLOCK", InputKey::CapsLock},
    {"PAUSE", InputKey::Pause},
    {"PRTSCR", InputKey::PrintScreen},
    {"PRINTSCREEN", InputKey::PrintScreen},
    {"SCROLLLOCK", InputKey::ScrollLock},
    {"NUM0", InputKey::Digit0},
    {"NUM1", InputKey::Digit1},
    {"NUM2", InputKey::Digit2},
    {"NUM3", InputKey::Digit3},
    {"NUM4", InputKey::Digit4},
    {"NUM5", InputKey::Digit5},
    {"NUM6", InputKey::Digit6},
    {"NUM7", InputKey::Digit7},
    {"NUM8", InputKey::Digit8},
    {"NUM9", InputKey::Digit9},
}};

// Names for the keys that macros record beyond those above, so that a converted
// recording types the same keys. Scripts know them; hot keys keep to the table above.
constexpr std::array<NamedKey, 31> script_only_keys{{
    {"RALT", InputKey::AltRight},
    {"RWIN", InputKey::MetaRight},
    {"NUMLOCK", InputKey::NumLock},
    {"NUMPAD0", InputKey::Numpad0},
    {"NUMPAD1", InputKey::Numpad1},
    {"NUMPAD2", InputKey::Numpad2},
    {"NUMPAD3", InputKey::Numpad3},
    {"NUMPAD4", InputKey::Numpad4},
    {"NUMPAD5", InputKey::Numpad5},
    {"NUMPAD6", InputKey::Numpad6},
    {"NUMPAD7", InputKey::Numpad7},
    {"NUMPAD8", InputKey::Numpad8},
    {"NUMPAD9", InputKey::Numpad9},
    {"NUMPAD_MULTIPLY", InputKey::NumpadMultiply},
    {"NUMPAD_ADD", InputKey::NumpadAdd},
    {"NUMPAD_SUBTRACT", InputKey::NumpadSubtract},
    {"NUMPAD_DECIMAL", InputKey::NumpadDecimal},
    {"NUMPAD_DIVIDE", InputKey::NumpadDivide},
    {"SEMICOLON", InputKey::Semicolon},
    {"EQUAL", InputKey::Equal},
    {"COMMA", InputKey::Comma},
    {"MINUS", InputKey::Minus},
    {"PERIOD", InputKey::Period},
    {"SLASH", InputKey::Slash},
    {"BACKQUOTE", InputKey::Backquote},
    {"LBRACKET", InputKey::BracketLeft},
    {"BACKSLASH", InputKey::Backslash},
    {"RBRACKET", InputKey::BracketRight},
    {"QUOTE", InputKey::Quote},
    {"INTLBACKSLASH", InputKey::IntlBackslash},
    {"NUMPAD_ENTER", InputKey::NumpadEnter},
}};

// The longest table name; anything longer after upper-casing cannot match.
constexpr std::size_t longest_name = 15;

enum class NameSet : std::uint8_t { HotKeys, Scripts };

InputKey offset_key(InputKey first, int offset) {
    return static_cast<InputKey>(static_cast<int>(first) + offset);
}

std::optional<InputKey> find_key(std::string_view name, NameSet names) {
    // Every code point (at most four bytes) maps to at least one, so a name of more than
    // four bytes per table character cannot match; it is refused before any mapping.
    if (name.empty() || name.size() > 4 * longest_name) return std::nullopt;
    const std::string upper = text::to_upper(name);
    if (upper.size() == 1) {
        const char character = upper[0];
        if (character >= '0' && character <= '9')
            return offset_key(InputKey::Digit0, character - '0');
        if (character >= 'A' && character <= 'Z')
            return offset_key(InputKey::KeyA, character - 'A');
        return std::nullopt;
    }
    if (upper.size() > longest_name) return std::nullopt;
    for (const NamedKey& entry : named_keys) {
        if (entry.name == upper) return entry.key;
    }
    if (names == NameSet::Scripts) {
        for (const NamedKey& entry : script_only_keys) {
            if (entry.name == upper) return entry.key;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<InputKey> key_from_name(std::string_view name) {
    return find_key(name, NameSet::Scripts);
}

std::optional<InputKey> hotkey_from_name(std::string_view name) {
    return find_key(name, NameSet::HotKeys);
}

std::optional<InputKey> parse_key_name(std::string_view name, std::uint64_t line,
                                       ParseErrors& errors) {
    auto key = key_from_name(name);
    if (!key) {
        errors.push_back(
            {line, fmt::format("不明なキー: '{}' (例: A, ENTER, CTRL, SHIFT, F1…F12)", name)});
    }
    return key;
}

}  // namespace dovrenik
