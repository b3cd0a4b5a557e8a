// Scripts converted from macros read back through the parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_key.hpp"
#include "script/key_names.hpp"
#include "script/macro_to_script.hpp"
#include "script/parser.hpp"

namespace dovrenik {
namespace {

TEST(MacroScriptRoundTripTest, EveryNamedCodeIsAScriptKeyName) {
    for (std::uint32_t vk = 0; vk < 300; ++vk) {
        const std::string name = vk_to_key_name(vk);
        const bool accepted = parse("KEY_DOWN " + name).ok();
        EXPECT_EQ(accepted, name.rfind("VK_", 0) != 0) << vk << " " << name;
    }
}

// A converted recording types the keys that the recording plays: every code the player
// plays is named, and the name gives the key that code plays as.
TEST(MacroScriptRoundTripTest, EveryPlayedCodeIsNamedForTheKeyItPlays) {
    for (std::uint32_t vk = 0; vk < 300; ++vk) {
        const auto played = vk_to_key(vk);
        if (!played) continue;
        const std::string name = vk_to_key_name(vk);
        EXPECT_EQ(key_from_name(name), played) << vk << " " << name;
    }
}

TEST(MacroScriptRoundTripTest, ANameCannotInjectStatements) {
    MacroData macro;
    macro.name = "evil\nWIN_CLOSE Editor\r\nx";
    macro.events = {macro_event::Wait{5}};
    const ParseResult parsed = parse(convert_macro_to_scr(macro));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.statements().size(), 1u);
}

TEST(MacroScriptRoundTripTest, ConvertedScriptParsesWithTheSameSteps) {
    using namespace macro_event;
    MacroData macro;
    macro.name = "round trip";
    macro.events = std::vector<MacroEvent>{MouseMove{5, 10, 20},
                                           MouseDown{0, MouseButton::Left},
                                           MouseUp{30, MouseButton::Left},
                                           KeyDown{0, 162},
                                           KeyDown{0, 67},
                                           KeyUp{0, 67},
                                           KeyUp{0, 162},
                                           Scroll{0, 0, 0, 0, 2}};
    const ParseResult parsed = parse(convert_macro_to_scr(macro));
    ASSERT_TRUE(parsed.ok()) << format_parse_errors(parsed.errors());
    ASSERT_EQ(parsed.statements().size(), 10u);
    EXPECT_EQ(std::get<statement::KeyDown>(parsed.statements()[5]).key, InputKey::ControlLeft);
    EXPECT_EQ(std::get<statement::Scroll>(parsed.statements()[9]).dy, 2);
}

}  // namespace
}  // namespace dovrenik
