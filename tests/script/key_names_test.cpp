#include "script/key_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/key_name_table.hpp"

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
        {"PrintScreen", InputKey::PrintScreen},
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
    const char* names[] = {"", "PAGE UP", "CTRL+C",
                           // Keys the language has no name for.
                           "NUMLOCK", "RALT", "RWIN", "RMETA", "NUMPAD1", "NUMPAD_ENTER", ",",
                           "COMMA", "SEMICOLON", "QUOTE", "INTLBACKSLASH", " A", "A ", "CTRL C",
                           "F13", "F0", "AA", "ctrlx",
                           "\xE3\x80\x80"
                           "A",
                           "\xEF\xBC\xA1" /* full-width A */, "ENTER\n", "\xFF",
                           // The code form is no name: hot keys do not take it.
                           "VK_0xA4", "VK_0x0A"};
    for (const char* name : names) {
        EXPECT_FALSE(key_from_name(name)) << name;
    }
    EXPECT_FALSE(key_from_name(std::string(200, 'A')));
    EXPECT_FALSE(key_from_name("PRINTSCREENX"));  // one past the longest name
}

// Every name gives a key with a stored code, so every name the scripts take can serve as
// a hot key, and the settings take the same names.
TEST(KeyNamesTest, EveryNamedKeyHasAStoredCode) {
    for (const auto& entry : key_name_table::names) {
        EXPECT_EQ(key_from_name(entry.name), entry.key) << entry.name;
        EXPECT_NE(key_to_vk(entry.key), 0u) << entry.name;
    }
    EXPECT_EQ(key_name_table::names.size(), 65u);
}

// The "VK_0x.." form that a conversion writes for a code without a name is no key name: a
// key statement refuses it at its line, like any name the table lacks.
TEST(KeyNamesTest, KeyStatementsRefuseTheCodeFormOfAConvertedRecording) {
    struct Case {
        const char* text;
        std::optional<InputKey> key;
    };
    const Case cases[] = {
        {"ENTER", InputKey::Enter}, {"lctrl", InputKey::ControlLeft}, {"VK_0xA4", std::nullopt},
        {"VK_0xA5", std::nullopt},  {"VK_0x90", std::nullopt},        {"VK_0xBA", std::nullopt},
        {"VK_0x0D", std::nullopt},  {"VK_0x00", std::nullopt},        {"0xA4", std::nullopt},
    };
    for (const Case& c : cases) {
        ParseErrors errors;
        EXPECT_EQ(parse_key_name(c.text, 3, errors), c.key) << c.text;
        if (c.key) {
            EXPECT_TRUE(errors.empty()) << c.text;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.text;
            EXPECT_EQ(errors[0].line, 3u);
            EXPECT_EQ(errors[0].message, std::string("不明なキー: '") + c.text +
                                             "' (例: A, ENTER, CTRL, SHIFT, F1…F12)");
        }
    }
}

}  // namespace
}  // namespace dovrenik
