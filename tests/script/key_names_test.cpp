#include "script/key_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dovrenik {
namespace {

TEST(KeyNamesTest, KnownNames) {
    struct Case {
        const char* name;
        InputKey key;
    };
    const Case cases[] = {
        {"a", InputKey::KeyA},
        {"A", InputKey::KeyA},
        {"z", InputKey::KeyZ},
        {"0", InputKey::Digit0},
        {"9", InputKey::Digit9},
        {"enter", InputKey::Enter},
        {"Return", InputKey::Enter},
        {"Esc", InputKey::Escape},
        {"page_up", InputKey::PageUp},
        {"PgDn", InputKey::PageDown},
        {"NUM5", InputKey::Digit5},
        {"num0", InputKey::Digit0},
        {"WIN", InputKey::MetaLeft},
        {"meta", InputKey::MetaLeft},
        {"Super", InputKey::MetaLeft},
        {"ALT", InputKey::AltLeft},
        {"LALT", InputKey::AltLeft},
        {"rctrl", InputKey::ControlRight},
        {"control", InputKey::ControlLeft},
        {"RSHIFT", InputKey::ShiftRight},
        {"f9", InputKey::F9},
        {"F5", InputKey::F5},
        {"F6", InputKey::F6},
        {"F12", InputKey::F12},
        {"prtscr", InputKey::PrintScreen},
        {"ScrollLock", InputKey::ScrollLock},
        {"caps", InputKey::CapsLock},
        {"spc", InputKey::Space},
        {"bs", InputKey::Backspace},
        {"Del", InputKey::Delete},
        {"ins", InputKey::Insert},
        {"end", InputKey::End},
        {"pause", InputKey::Pause},
        // The names of the keys beyond the hot-key ones: the keypad is NUMPAD, NUM stays
        // the main digits.
        {"NUMPAD1", InputKey::Numpad1},
        {"numpad0", InputKey::Numpad0},
        {"NUMPAD9", InputKey::Numpad9},
        {"Numpad_Add", InputKey::NumpadAdd},
        {"NUMPAD_SUBTRACT", InputKey::NumpadSubtract},
        {"NUMPAD_MULTIPLY", InputKey::NumpadMultiply},
        {"NUMPAD_DIVIDE", InputKey::NumpadDivide},
        {"NUMPAD_DECIMAL", InputKey::NumpadDecimal},
        {"NUMPAD_ENTER", InputKey::NumpadEnter},
        {"NUMLOCK", InputKey::NumLock},
        {"RALT", InputKey::AltRight},
        {"RWIN", InputKey::MetaRight},
        {"comma", InputKey::Comma},
        {"PERIOD", InputKey::Period},
        {"SLASH", InputKey::Slash},
        {"SEMICOLON", InputKey::Semicolon},
        {"QUOTE", InputKey::Quote},
        {"LBRACKET", InputKey::BracketLeft},
        {"RBRACKET", InputKey::BracketRight},
        {"BACKSLASH", InputKey::Backslash},
        {"MINUS", InputKey::Minus},
        {"EQUAL", InputKey::Equal},
        {"BACKQUOTE", InputKey::Backquote},
        {"INTLBACKSLASH", InputKey::IntlBackslash},
        // Full case mapping: the long s upper-cases to S, the dotless i to I.
        {"\xC5\xBF"
         "hift",
         InputKey::ShiftLeft},
        {"\xC5\xBF", InputKey::KeyS},
        {"\xC4\xB1"
         "ns",
         InputKey::Insert},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
    }
}

TEST(KeyNamesTest, UnknownNames) {
    const char* names[] = {"",
                           "PAGE UP",
                           "CTRL+C",
                           "NUMPAD10",
                           "NUMPAD_",
                           "NUMPAD 1",
                           ",",
                           " A",
                           "A ",
                           "CTRL C",
                           "F13",
                           "F0",
                           "AA",
                           "ctrlx",
                           "\xE3\x80\x80"
                           "A",
                           "\xEF\xBC\xA1" /* full-width A */,
                           "ENTER\n",
                           "\xFF",
                           "VK_0x0A",
                           "RMETA"};
    for (const char* name : names) {
        EXPECT_FALSE(key_from_name(name)) << name;
    }
    EXPECT_FALSE(key_from_name(std::string(200, 'A')));
    EXPECT_FALSE(key_from_name("NUMPAD_MULTIPLYX"));  // one past the longest name
}

// Hot keys keep the names they always had; the names of the keypad, the punctuation
// keys, right Alt and right Super are for scripts only.
TEST(KeyNamesTest, HotKeysAcceptOnlyTheMainBlockNames) {
    for (const char* name :
         {"F9", "f5", "A", "7", "NUM7", "ENTER", "PGDN", "page_up", "SHIFT", "RCTRL", "ALT", "LALT",
          "SUPER", "CAPS", "PAUSE", "PRTSCR", "SCROLLLOCK", "ins"}) {
        EXPECT_EQ(hotkey_from_name(name), key_from_name(name)) << name;
        EXPECT_TRUE(hotkey_from_name(name)) << name;
    }
    for (const char* name : {"NUMPAD1", "NUMPAD_ADD", "NUMPAD_ENTER", "NUMLOCK", "RALT", "RWIN",
                             "COMMA", "SLASH", "QUOTE", "INTLBACKSLASH", "BACKQUOTE", ""}) {
        EXPECT_FALSE(hotkey_from_name(name)) << name;
    }
}

TEST(KeyNamesTest, EveryNamedKeyHasAStoredCode) {
    // The hot-key settings rely on this: a name that resolves can always be a hot key.
    const char* names[] = {"ENTER",         "SPACE",         "TAB",     "ESC",   "BS",     "DEL",
                           "INS",           "HOME",          "END",     "PGUP",  "PGDN",   "UP",
                           "DOWN",          "LEFT",          "RIGHT",   "SHIFT", "RSHIFT", "CTRL",
                           "RCTRL",         "ALT",           "WIN",     "CAPS",  "PAUSE",  "PRTSCR",
                           "SCROLLLOCK",    "NUM3",          "F1",      "F12",   "Q",      "7",
                           "NUMPAD0",       "NUMPAD_DIVIDE", "NUMLOCK", "RALT",  "RWIN",   "COMMA",
                           "INTLBACKSLASH", "NUMPAD_ENTER"};
    for (const char* name : names) {
        const auto key = key_from_name(name);
        ASSERT_TRUE(key) << name;
        EXPECT_NE(key_to_vk(*key), 0u) << name;
    }
}

}  // namespace
}  // namespace dovrenik
