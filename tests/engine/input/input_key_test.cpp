#include "engine/input/input_key.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

namespace dovrenik {
namespace {

InputKey member(std::size_t index) { return static_cast<InputKey>(index); }

// The Windows numbering by US-layout position: a German layout's ä key is the US ' key,
// and is stored and played as that physical key. The left Alt key is the generic Alt; the
// right one (AltGr) keeps a code of its own, so that it comes back as AltGr.
TEST(InputKeyTest, CodesOfSelectedKeys) {
    struct Case {
        InputKey key;
        std::uint32_t vk;
    };
    const Case cases[] = {
        {InputKey::AltLeft, 18},
        {InputKey::AltRight, 165},
        {InputKey::ControlLeft, 162},
        {InputKey::ControlRight, 163},
        {InputKey::ShiftLeft, 160},
        {InputKey::ShiftRight, 161},
        {InputKey::MetaLeft, 91},
        {InputKey::MetaRight, 92},
        {InputKey::Pause, 19},
        {InputKey::PrintScreen, 44},
        {InputKey::ScrollLock, 145},
        {InputKey::NumLock, 144},
        {InputKey::Digit0, 48},
        {InputKey::Digit9, 57},
        {InputKey::KeyA, 65},
        {InputKey::KeyQ, 81},
        {InputKey::KeyZ, 90},
        {InputKey::F1, 112},
        {InputKey::F12, 123},
        {InputKey::Enter, 13},
        {InputKey::Delete, 46},
        {InputKey::Semicolon, 186},
        {InputKey::Equal, 187},
        {InputKey::Comma, 188},
        {InputKey::Minus, 189},
        {InputKey::Period, 190},
        {InputKey::Slash, 191},
        {InputKey::Backquote, 192},
        {InputKey::BracketLeft, 219},
        {InputKey::Backslash, 220},
        {InputKey::BracketRight, 221},
        {InputKey::Quote, 222},
        {InputKey::IntlBackslash, 226},
        {InputKey::Numpad0, 96},
        {InputKey::Numpad5, 101},
        {InputKey::Numpad9, 105},
        {InputKey::NumpadMultiply, 106},
        {InputKey::NumpadAdd, 107},
        {InputKey::NumpadSubtract, 109},
        {InputKey::NumpadDecimal, 110},
        {InputKey::NumpadDivide, 111},
        {InputKey::NumpadEnter, 13},
        {InputKey::Fn, 0},
        {InputKey::Unidentified, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_to_vk(c.key), c.vk) << static_cast<int>(c.key);
    }
}

TEST(InputKeyTest, PlaybackTableIsExactlyTheRecordedCodesAndTheGenericModifiers) {
    // 164: the left Alt key as recordings stored it before it was stored as 18.
    std::set<std::uint32_t> played = {16, 17, 18, 164};
    for (std::size_t index = 0; index < input_key_count; ++index) {
        if (const std::uint32_t vk = key_to_vk(member(index))) played.insert(vk);
    }
    for (std::uint32_t vk = 0; vk < 1024; ++vk) {
        EXPECT_EQ(vk_to_key(vk).has_value(), played.count(vk) == 1) << vk;
    }
    EXPECT_FALSE(vk_to_key(std::numeric_limits<std::uint32_t>::max()));
    struct Case {
        std::uint32_t vk;
        InputKey key;
    };
    // Codes written elsewhere in the same numbering play too, the generic modifiers on
    // the left-hand side, and so does the left Alt key's own code of older recordings.
    const Case cases[] = {
        {16, InputKey::ShiftLeft},     {17, InputKey::ControlLeft},
        {18, InputKey::AltLeft},       {160, InputKey::ShiftLeft},
        {161, InputKey::ShiftRight},   {162, InputKey::ControlLeft},
        {163, InputKey::ControlRight}, {164, InputKey::AltLeft},
        {165, InputKey::AltRight},     {91, InputKey::MetaLeft},
        {92, InputKey::MetaRight},     {19, InputKey::Pause},
        {44, InputKey::PrintScreen},   {145, InputKey::ScrollLock},
        {144, InputKey::NumLock},      {13, InputKey::Enter},
        {97, InputKey::Numpad1},       {110, InputKey::NumpadDecimal},
        {222, InputKey::Quote},        {226, InputKey::IntlBackslash},
        {'M', InputKey::KeyM},         {'7', InputKey::Digit7},
        {119, InputKey::F8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vk_to_key(c.vk), c.key) << c.vk;
    }
    for (std::uint32_t unplayed : {0u, 7u, 108u, 124u, 166u, 223u, 255u, 256u}) {
        EXPECT_FALSE(vk_to_key(unplayed)) << unplayed;
    }
}

// Every key but Fn and Unidentified is recorded with a code and played back as itself;
// keypad Enter, stored as Enter, comes back as the main Enter.
TEST(InputKeyTest, EveryKeyButFnAndUnidentifiedComesBackAsItself) {
    for (std::size_t index = 0; index < input_key_count; ++index) {
        const InputKey key = member(index);
        const std::uint32_t vk = key_to_vk(key);
        if (key == InputKey::Fn || key == InputKey::Unidentified) {
            EXPECT_EQ(vk, 0u);
            continue;
        }
        ASSERT_NE(vk, 0u) << index;
        EXPECT_EQ(vk_to_key(vk), key == InputKey::NumpadEnter ? InputKey::Enter : key) << index;
    }
}

TEST(InputKeyTest, KeycodesResolveBothWays) {
    std::size_t with_keycode = 0;
    for (std::size_t index = 0; index < input_key_count; ++index) {
        const InputKey key = member(index);
        const auto keycode = x11_keycode_of(key);
        if (!keycode) {
            EXPECT_TRUE(key == InputKey::Fn || key == InputKey::Unidentified);
            continue;
        }
        ++with_keycode;
        EXPECT_EQ(physical_key_from_x11_keycode(*keycode), (PhysicalKey{key, 0}));
    }
    EXPECT_EQ(with_keycode, 104u);
    EXPECT_EQ(x11_keycode_of(InputKey::KeyQ), 24);
    EXPECT_EQ(x11_keycode_of(InputKey::KeyM), 58);
    EXPECT_EQ(x11_keycode_of(InputKey::Digit0), 19);
    EXPECT_EQ(x11_keycode_of(InputKey::F11), 95);
    EXPECT_EQ(x11_keycode_of(InputKey::NumpadDecimal), 91);
    EXPECT_EQ(x11_keycode_of(InputKey::MetaRight), 134);  // the right Super key
}

TEST(InputKeyTest, UnclaimedKeycodeIsUnidentifiedCarryingIt) {
    const PhysicalKey menu = physical_key_from_x11_keycode(135);
    EXPECT_EQ(menu.key, InputKey::Unidentified);
    EXPECT_EQ(menu.raw_keycode, 135);
    EXPECT_EQ(key_to_vk(menu.key), 0u);
    EXPECT_EQ(x11_keycode_of(menu), 135);
    EXPECT_EQ(physical_key_from_x11_keycode(134), (PhysicalKey{InputKey::MetaRight, 0}));
    EXPECT_FALSE(x11_keycode_of(PhysicalKey{InputKey::Fn, 0}));
    EXPECT_EQ(x11_keycode_of(PhysicalKey{InputKey::Enter, 0}), 36);
    // Out of the X11 range: reported, but nothing to press back.
    EXPECT_FALSE(x11_keycode_of(physical_key_from_x11_keycode(300)));
}

}  // namespace
}  // namespace dovrenik
