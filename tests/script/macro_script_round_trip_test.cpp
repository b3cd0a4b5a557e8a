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

// Every name the conversion writes is a key name of the language.
TEST(MacroScriptRoundTripTest, EveryNamedCodeIsAScriptKeyName) {
    for (std::uint32_t vk = 0; vk < 300; ++vk) {
        const std::string name = vk_to_key_name(vk);
        if (name.rfind("VK_0x", 0) == 0) continue;
        EXPECT_TRUE(key_from_name(name)) << vk << " " << name;
    }
}

// The line of a code with a name parses to the key that code plays as; the line of a code
// in the "VK_0x.." form is refused by the parser at that line.
TEST(MacroScriptRoundTripTest, NamedCodesConvertToTheKeyTheyPlayAndTheCodeFormIsRefused) {
    for (std::uint32_t vk = 0; vk < 300; ++vk) {
        const std::string name = vk_to_key_name(vk);
        const ParseResult parsed = parse("WAIT 1\nKEY_DOWN " + name);
        if (name.rfind("VK_0x", 0) == 0) {
            ASSERT_FALSE(parsed.ok()) << vk << " " << name;
            ASSERT_EQ(parsed.errors().size(), 1u) << vk;
            EXPECT_EQ(parsed.errors()[0].line, 2u) << vk;
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << vk << " " << name;
        EXPECT_EQ(std::get<statement::KeyDown>(parsed.statements()[1]).key, vk_to_key(vk))
            << vk << " " << name;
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
