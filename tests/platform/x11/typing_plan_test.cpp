// How a text is planned onto a keyboard map: the map's own keys where they give the
// character, lent keys for the rest (kept from text to text), in batches when there are
// too few to lend; the user's media keys only on a map without empty keys.

#include "platform/x11/typing_plan.hpp"

#include <gtest/gtest.h>

namespace dovrenik::typing {
namespace {

// Keycodes 10..17, two columns each: 10 a/A, 11 b/B, 12 KP_1/KP_End (keypad), 13 Shift_L,
// 14 and 15 empty, 16 a media key, 17 empty.
Keymap small_keymap() {
    Keymap keymap;
    keymap.min_keycode = 10;
    keymap.per_keycode = 2;
    keymap.keysyms = {'a', 'A', 'b', 'B', 0xffb1,     0xff9c, 0xffe1, 0,
                      0,   0,   0,   0,   0x1008ff12, 0,      0,      0};
    keymap.modifier_keycodes = {13};
    keymap.shift_keycode = 13;
    return keymap;
}

std::string describe(const std::vector<Batch>& batches) {
    std::string text;
    for (const Batch& batch : batches) {
        text += "[";
        for (const Binding& binding : batch.bindings) {
            text += std::to_string(binding.keycode) + "=" + std::to_string(binding.keysym) + " ";
        }
        text += "|";
        for (const Stroke& stroke : batch.strokes) {
            text +=
                " " + std::string(stroke.with_shift ? "S+" : "") + std::to_string(stroke.keycode);
        }
        text += "]";
    }
    return text;
}

TEST(TypingPlan, KeysymsOfText) {
    EXPECT_EQ(keysyms_of_text("aÄ\tz\r\nx\ry\x01\x7f"),
              (std::vector<std::uint32_t>{'a', 0xc4, 0xff09, 'z', 0xff0d, 'x', 0xff0d, 'y'}));
    EXPECT_EQ(keysyms_of_text("日😀\xff"), (std::vector<std::uint32_t>{0x010065e5, 0x0101f600}));
    std::u32string back;
    for (std::uint32_t keysym : keysyms_of_text("aÄж日😀\t\n")) back += character_of(keysym);
    EXPECT_EQ(back, U"aÄж日😀\t\n");
}

TEST(TypingPlan, MappedKeysLentKeysAndBatches) {
    struct Case {
        const char* what;
        std::string text;
        bool keys_as_mapped;
        std::string plan;
    };
    // Spare: 14 and 15 (a run of two without symbols), 17; not the media key 16.
    const Case cases[] = {
        {"own keys, Shift for the second level", "aBab", true, "[| 10 S+11 10 11]"},
        {"a digit the map has only on the keypad is lent a key", "1", true, "[14=49 | 14]"},
        {"one binding serves every repeat", "äaä", true, "[14=228 | 14 10 14]"},
        {"with Shift in effect every character is lent a key", "aA", false,
         "[14=97 15=65 | 14 15]"},
        {"more characters than spare keys: the one used longest ago, in a second batch", "äöüßé",
         true, "[14=228 15=246 17=252 | 14 15 17][14=223 15=233 | 14 15]"},
        {"lent anew: the key whose character comes again furthest ahead", "äöüßäüöü", true,
         "[14=228 15=246 17=252 | 14 15 17][15=223 | 15 14 17][15=246 | 15 17]"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(
            describe(plan(keysyms_of_text(item.text), small_keymap(), item.keys_as_mapped).batches),
            item.plan)
            << item.what;
    }
}

// Keys lent by an earlier text keep their characters: no binding for those, new ones on
// keys never lent, and a lent key lent anew only once every spare key is lent, the one
// used longest ago first.
TEST(TypingPlan, KeysLentByEarlierTextsAreTypedOnAndLentAgainLongestUnusedFirst) {
    struct Case {
        const char* what;
        std::vector<Binding> lent;
        std::string text;
        std::string plan;
        std::vector<Binding> lent_after;
    };
    const std::vector<Binding> all_lent{{14, 228}, {15, 246}, {17, 252}};
    const Case cases[] = {
        {"a lent character on its key, a new one on a key never lent",
         {{15, 228}},
         "äö",
         "[14=246 | 15 14]",
         {{15, 228}, {14, 246}}},
        {"every spare lent: the one used longest ago",
         all_lent,
         "é",
         "[14=233 | 14]",
         {{15, 246}, {17, 252}, {14, 233}}},
        {"a use makes a key the last to be lent anew",
         all_lent,
         "äé",
         "[15=233 | 14 15]",
         {{17, 252}, {14, 228}, {15, 233}}},
        {"a key no longer spare is not lent", {{10, 228}}, "ä", "[14=228 | 14]", {{14, 228}}},
        {"a media key lent on another map is not lent while empty keys are spare",
         {{16, 223}},
         "ß",
         "[14=223 | 14]",
         {{14, 223}}},
    };
    for (const Case& item : cases) {
        const Plan planned = plan(keysyms_of_text(item.text), small_keymap(), true, item.lent);
        EXPECT_EQ(describe(planned.batches), item.plan) << item.what;
        EXPECT_EQ(planned.lent, item.lent_after) << item.what;
    }
}

// A map without either cannot type the text whole, and says where it fails first.
TEST(TypingPlan, AMapWithoutEmptyKeysLendsMediaKeysAndOneWithoutEitherNamesWhatItCannotType) {
    Keymap keymap = small_keymap();
    keymap.keysyms = {'a', 'A', 'b', 'B', 0xffb1,     0xff9c, 0xffe1, 0,
                      'c', 0,   'd', 0,   0x1008ff12, 0,      'f',    0};
    const Plan on_media_key = plan(keysyms_of_text("aäb"), keymap, true);
    EXPECT_EQ(describe(on_media_key.batches), "[16=228 | 10 16 11]");
    EXPECT_EQ(on_media_key.untypable, std::nullopt);
    keymap.set_keysym_at(16, 0, 'e');
    const Plan without_keys = plan(keysyms_of_text("abäöb"), keymap, true);
    EXPECT_EQ(describe(without_keys.batches), "[| 10 11 11]");
    EXPECT_EQ(without_keys.untypable, 2u);
}

}  // namespace
}  // namespace dovrenik::typing
