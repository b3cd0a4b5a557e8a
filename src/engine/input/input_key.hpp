#pragma once
// Physical keys and their Windows-style virtual-key codes. The keycodes are those of an
// X server whose keyboard goes through the Linux input layer (evdev code + 8).

#include <cstdint>
#include <optional>

namespace dovrenik {

// The closed set of physical keys, named after the W3C UI Events key codes. Fn has no
// X11 keycode; Unidentified stands for any keycode no other member claims (see
// PhysicalKey for the keycode it carries).
enum class InputKey : std::uint8_t {
    AltLeft,
    AltRight,
    ControlLeft,
    ControlRight,
    ShiftLeft,
    ShiftRight,
    MetaLeft,
    MetaRight,
    CapsLock,
    Backspace,
    Tab,
    Enter,
    Escape,
    Space,
    PageUp,
    PageDown,
    End,
    Home,
    ArrowLeft,
    ArrowUp,
    ArrowRight,
    ArrowDown,
    PrintScreen,
    Insert,
    Delete,
    Pause,
    ScrollLock,
    NumLock,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Backquote,
    Minus,
    Equal,
    BracketLeft,
    BracketRight,
    Semicolon,
    Quote,
    Backslash,
    IntlBackslash,
    Comma,
    Period,
    Slash,
    NumpadEnter,
    NumpadSubtract,
    NumpadAdd,
    NumpadMultiply,
    NumpadDivide,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    NumpadDecimal,
    Fn,
    Unidentified,
};

inline constexpr std::size_t input_key_count = static_cast<std::size_t>(InputKey::Unidentified) + 1;

// A key as the listener reports it and the synthesiser takes it: the member, and for
// Unidentified the raw X11 keycode it stands for (0 for every other member).
struct PhysicalKey {
    InputKey key = InputKey::Unidentified;
    std::uint8_t raw_keycode = 0;
    bool operator==(const PhysicalKey&) const = default;
};

// The stored code of a key, by its place on a US keyboard (the punctuation keys are the
// OEM codes of that layout, so a German layout's ä key is stored as the US ' key); 0 only
// for Fn and Unidentified. Keypad Enter is stored as Enter, the left Alt key as the
// generic Alt 18, the right Alt (AltGr) key as its own 165. A key whose code is 0 cannot
// serve as a hot key.
std::uint32_t key_to_vk(InputKey key);

// The key a stored code is played as, or none for a code no key gives. Every code
// key_to_vk gives plays as its own key (13 as the main Enter); the generic 16/17/18 play
// as the left-hand key, and so does 164, the left Alt key's own code.
std::optional<InputKey> vk_to_key(std::uint32_t vk);

// The X11 keycode of a member, or none for Fn and Unidentified.
std::optional<std::uint8_t> x11_keycode_of(InputKey key);

// What the listener reports for a keycode: its member, or Unidentified carrying it.
PhysicalKey physical_key_from_x11_keycode(std::uint32_t keycode);

// What the synthesiser presses: the member's keycode, or the carried one for
// Unidentified; none for Fn (and an Unidentified carrying 0).
std::optional<std::uint8_t> x11_keycode_of(PhysicalKey key);

}  // namespace dovrenik
