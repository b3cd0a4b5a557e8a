/*
 * Compares, character for character, the script text made from a macro and the key names that go
 * into it. vk_to_key_name is checked by itself against a table of codes. The other tests build a
 * macro with macro_named, pass it to convert_macro_to_scr and compare the entire returned string,
 * so the header, the blank line after it, the order of the steps and the end without a line feed
 * all count.
 */
#include "script/macro_to_script.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

MacroData macro_named(std::string name, std::vector<MacroEvent> events) {
    MacroData macro;
    macro.name = std::move(name);
    macro.events = std::move(events);
    return macro;
}

// The fallback is upper-case hexadecimal padded to at least two digits and not cut to two: 10
// gives 0A, 0 gives 00 and 256 gives 100.
TEST(VkToKeyNameTest, NamedCodesAndHexadecimalFallback) {
    struct Case {
        std::uint32_t vk;
        const char* name;
    };
    const Case cases[] = {
        {48, "0"},
        {57, "9"},
        {65, "A"},
        {90, "Z"},
        {112, "F1"},
        {123, "F12"},
        {8, "BACKSPACE"},
        {9, "TAB"},
        {13, "ENTER"},
        {16, "SHIFT"},
        {17, "CTRL"},
        {18, "ALT"},
        {20, "CAPSLOCK"},
        {27, "ESC"},
        {32, "SPACE"},
        {33, "PGUP"},
        {34, "PGDN"},
        {35, "END"},
        {36, "HOME"},
        {37, "LEFT"},
        {38, "UP"},
        {39, "RIGHT"},
        {40, "DOWN"},
        {45, "INSERT"},
        {46, "DELETE"},
        {91, "WIN"},
        {160, "LSHIFT"},
        {161, "RSHIFT"},
        {162, "LCTRL"},
        {163, "RCTRL"},
        // Every other code in the fallback form, the keys that recordings store beyond
        // the named ones among them: left and right Alt, right Super, Num Lock, Pause,
        // Print Screen, Scroll Lock, the keypad and the punctuation keys.
        {164, "VK_0xA4"},
        {165, "VK_0xA5"},
        {92, "VK_0x5C"},
        {144, "VK_0x90"},
        {19, "VK_0x13"},
        {44, "VK_0x2C"},
        {145, "VK_0x91"},
        {96, "VK_0x60"},
        {111, "VK_0x6F"},
        {186, "VK_0xBA"},
        {226, "VK_0xE2"},
        {10, "VK_0x0A"},
        {93, "VK_0x5D"},
        {108, "VK_0x6C"},
        {0, "VK_0x00"},
        {256, "VK_0x100"},
        {4096, "VK_0x1000"},
        {124, "VK_0x7C"},
        {47, "VK_0x2F"},
        {std::numeric_limits<std::uint32_t>::max(), "VK_0xFFFFFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vk_to_key_name(c.vk), c.name) << c.vk;
    }
}

// Lines are joined by line feeds, not ended by them. The header and the blank line alone therefore
// give a single line feed, while a macro with steps has two before its first step and none after
// its last.
TEST(ConvertMacroToScrTest, EmptyMacroIsTheHeaderAndAnEmptyLine) {
    EXPECT_EQ(convert_macro_to_scr(macro_named("メモ", {})), "# メモ から変換\n");
}

TEST(ConvertMacroToScrTest, EveryStepKind) {
    using namespace macro_event;
    // The first number of a step is its delay, written as a WAIT line before the step, and a delay
    // of 0 writes nothing: KeyUp{120, 65} becomes WAIT 120, then KEY_UP A. An explicit Wait step
    // is written even when it is 0. The final move has the largest 64-bit delay and both
    // coordinate limits.
    const MacroData macro =
        macro_named("demo", {KeyDown{0, 65}, KeyUp{120, 65}, MouseMove{0, -5, 1080},
                             MouseDown{7, MouseButton::Left}, MouseUp{0, MouseButton::Right},
                             MouseDown{0, MouseButton::Middle}, Wait{0}, Wait{250},
                             Scroll{3, 10, 20, 2, -3}, KeyDown{0, 164}, KeyDown{0, 112},
                             MouseMove{18446744073709551615u, 2147483647, -2147483648}});
    EXPECT_EQ(convert_macro_to_scr(macro),
              "# demo から変換\n"
              "\n"
              "KEY_DOWN A\n"
              "WAIT 120\n"
              "KEY_UP A\n"
              "MOUSE_MOVE -5 1080\n"
              "WAIT 7\n"
              "MOUSE_DOWN left\n"
              "MOUSE_UP right\n"
              "MOUSE_DOWN middle\n"
              "WAIT 0\n"
              "WAIT 250\n"
              "WAIT 3\n"
              "SCROLL DOWN 3\n"
              "KEY_DOWN VK_0xA4\n"
              "KEY_DOWN F1\n"
              "WAIT 18446744073709551615\n"
              "MOUSE_MOVE 2147483647 -2147483648");
}

// A script line holds one direction, so a vertical amount that is not 0 wins and the horizontal
// one is dropped, as is the pointer position. With both at 0 the horizontal rule applies and gives
// LEFT 0.
TEST(ConvertMacroToScrTest, ScrollRules) {
    using macro_event::Scroll;
    struct Case {
        std::int32_t delta_x;
        std::int32_t delta_y;
        const char* line;
    };
    // Its magnitude, 2147483648, does not fit in the same signed type, so negating it there would
    // overflow.
    constexpr std::int32_t most_negative = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {0, 3, "SCROLL UP 3"},
        {0, -3, "SCROLL DOWN 3"},
        {2, -3, "SCROLL DOWN 3"},
        {-7, 1, "SCROLL UP 1"},
        {4, 0, "SCROLL RIGHT 4"},
        {-4, 0, "SCROLL LEFT 4"},
        {0, 0, "SCROLL LEFT 0"},
        {0, most_negative, "SCROLL DOWN 2147483648"},
        {most_negative, 0, "SCROLL LEFT 2147483648"},
    };
    for (const Case& c : cases) {
        const MacroData macro = macro_named("s", {Scroll{0, 100, 200, c.delta_x, c.delta_y}});
        EXPECT_EQ(convert_macro_to_scr(macro), std::string("# s から変換\n\n") + c.line)
            << c.delta_x << "," << c.delta_y;
    }
}

// A break left in the name would end the comment line and turn WIN_CLOSE Editor into a statement.
// Each break character becomes one blank, so the CR LF pair leaves two, and the final CR adds one
// to the blank before the suffix.
TEST(ConvertMacroToScrTest, LineBreaksInTheNameBecomeBlanks) {
    const MacroData macro = macro_named("evil\nWIN_CLOSE Editor\r\nx\r", {macro_event::Wait{5}});
    EXPECT_EQ(convert_macro_to_scr(macro), "# evil WIN_CLOSE Editor  x  から変換\n\nWAIT 5");
}

}  // namespace
}  // namespace dovrenik
