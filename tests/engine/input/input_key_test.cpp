#include "engine/input/input_key.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

namespace dovrenik {
namespace {

InputKey member(std::size_t index) { return static_cast<InputKey>(index); }

TEST(InputKeyTest, CodesOfSelectedKeys) {
    struct Case {
        InputKey key;
        std::uint32_t vk;
    };
    const Case cases[] = {
        {InputKey::AltLeft, 18},       {InputKey::AltRight, 18},    {InputKey::ControlLeft, 162},
        {InputKey::ControlRight, 163}, {InputKey::ShiftLeft, 160},  {InputKey::ShiftRight, 161},
        {InputKey::MetaLeft, 91},      {InputKey::MetaRight, 91},   {InputKey::Pause, 19},
        {InputKey::PrintScreen, 44},   {InputKey::ScrollLock, 145}, {InputKey::NumLock, 0},
        {InputKey::Digit0, 48},        {InputKey::Digit9, 57},      {InputKey::KeyA, 65},
        {InputKey::KeyQ, 81},          {InputKey::KeyZ, 90},        {InputKey::F1, 112},
        {InputKey::F12, 123},          {InputKey::Numpad5, 0},      {InputKey::Comma, 0},
        {InputKey::IntlBackslash, 0},  {InputKey::Fn, 0},           {InputKey::Unidentified, 0},
        {InputKey::Enter, 13},         {InputKey::NumpadEnter, 0},  {InputKey::Delete, 46},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_to_vk(c.key), c.vk) << static_cast<int>(c.key);
    }
}

TEST(InputKeyTest, PlaybackTableIsExactlyTheListedCodes) {
    const std::set<std::uint32_t> played = {8,  9,  13, 16, 17, 18, 20, 27, 32,  33,  34,  35,
                                            36, 37, 38, 39, 40, 45, 46, 91, 160, 161, 162, 163};
    for (std::uint32_t vk = 0; vk < 1024; ++vk) {
        const bool digit = vk >= 48 && vk <= 57;
        const bool letter = vk >= 65 && vk <= 90;
        const bool function = vk >= 112 && vk <= 123;
        const bool expected = played.count(vk) || digit || letter || function;
        EXPECT_EQ(vk_to_key(vk).has_value(), expected) << vk;
    }
    EXPECT_FALSE(vk_to_key(std::numeric_limits<std::uint32_t>::max()));
    EXPECT_EQ(vk_to_key(16), InputKey::ShiftLeft);
    EXPECT_EQ(vk_to_key(17), InputKey::ControlLeft);
    EXPECT_EQ(vk_to_key(18), InputKey::AltLeft);
    EXPECT_EQ(vk_to_key(160), InputKey::ShiftLeft);
    EXPECT_EQ(vk_to_key(161), InputKey::ShiftRight);
    EXPECT_EQ(vk_to_key(163), InputKey::ControlRight);
    EXPECT_EQ(vk_to_key('M'), InputKey::KeyM);
    EXPECT_EQ(vk_to_key('7'), InputKey::Digit7);
    EXPECT_EQ(vk_to_key(119), InputKey::F8);
}

TEST(InputKeyTest, RoundTripGivesTheKeyExceptTheDocumentedOnes) {
    for (std::size_t index = 0; index < input_key_count; ++index) {
        const InputKey key = member(index);
        const std::uint32_t vk = key_to_vk(key);
        if (vk == 0) {
            continue;
        }
        const auto back = vk_to_key(vk);
        switch (key) {
            case InputKey::AltRight:
                EXPECT_EQ(back, InputKey::AltLeft);
                break;
            case InputKey::MetaRight:
                EXPECT_EQ(back, InputKey::MetaLeft);
                break;
            case InputKey::Pause:
            case InputKey::PrintScreen:
            case InputKey::ScrollLock:
                EXPECT_FALSE(back);
                break;
            default:
                EXPECT_EQ(back, key) << index;
        }
    }
}

TEST(InputKeyTest, KeycodesResolveBothWays) {
    std::size_t with_keycode = 0;
    for (std::size_t index = 0; index < input_key_count; ++index) {
        const InputKey key = member(index);
        const auto keycode = x11_keycode_of(key);
        if (!keycode) {
            EXPECT_TRUE(key == InputKey::MetaRight || key == InputKey::Fn ||
                        key == InputKey::Unidentified);
            continue;
        }
        ++with_keycode;
        EXPECT_EQ(physical_key_from_x11_keycode(*keycode), (PhysicalKey{key, 0}));
    }
    EXPECT_EQ(with_keycode, 103u);
    EXPECT_EQ(x11_keycode_of(InputKey::KeyQ), 24);
    EXPECT_EQ(x11_keycode_of(InputKey::KeyM), 58);
    EXPECT_EQ(x11_keycode_of(InputKey::Digit0), 19);
    EXPECT_EQ(x11_keycode_of(InputKey::F11), 95);
    EXPECT_EQ(x11_keycode_of(InputKey::NumpadDecimal), 91);
}

TEST(InputKeyTest, UnclaimedKeycodeIsUnidentifiedCarryingIt) {
    const PhysicalKey super_right = physical_key_from_x11_keycode(134);
    EXPECT_EQ(super_right.key, InputKey::Unidentified);
    EXPECT_EQ(super_right.raw_keycode, 134);
    EXPECT_EQ(key_to_vk(super_right.key), 0u);
    EXPECT_EQ(x11_keycode_of(super_right), 134);
    EXPECT_FALSE(x11_keycode_of(PhysicalKey{InputKey::MetaRight, 0}));
    EXPECT_FALSE(x11_keycode_of(PhysicalKey{InputKey::Fn, 0}));
    EXPECT_EQ(x11_keycode_of(PhysicalKey{InputKey::Enter, 0}), 36);
    // Out of the X11 range: reported, but nothing to press back.
    EXPECT_FALSE(x11_keycode_of(physical_key_from_x11_keycode(300)));
}

}  // namespace
}  // namespace dovrenik
