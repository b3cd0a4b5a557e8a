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
                           "NUMLOCK",
                           "RALT",
                           "NUMPAD1",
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
}

TEST(KeyNamesTest, EveryNamedKeyHasAStoredCode) {
    // The hot-key settings rely on this: a name that resolves can always be a hot key.
    const char* names[] = {"ENTER",      "SPACE", "TAB",   "ESC", "BS",   "DEL",  "INS",   "HOME",
                           "END",        "PGUP",  "PGDN",  "UP",  "DOWN", "LEFT", "RIGHT", "SHIFT",
                           "RSHIFT",     "CTRL",  "RCTRL", "ALT", "WIN",  "CAPS", "PAUSE", "PRTSCR",
                           "SCROLLLOCK", "NUM3",  "F1",    "F12", "Q",    "7"};
    for (const char* name : names) {
        const auto key = key_from_name(name);
        ASSERT_TRUE(key) << name;
        EXPECT_NE(key_to_vk(*key), 0u) << name;
    }
}

}  // namespace
}  // namespace dovrenik
