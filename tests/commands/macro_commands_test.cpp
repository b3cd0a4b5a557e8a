// The macro library commands through the router: name limits in code points, and
// overlapping edits of one macro from many tasks, none of them lost.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "commands/macro_commands.hpp"
#include "common/text.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik {
namespace {

using testing_support::RouterFixture;
using testing_support::TemporaryConfig;

// A character counts once however many UTF-8 bytes it takes: 名前 is six bytes and counts 2, and the
// four-byte emoji with a letter also counts 2.
TEST(MacroCommands, TextsAreCountedInCodePoints) {
    EXPECT_EQ(text::count_code_points(""), 0u);
    EXPECT_EQ(text::count_code_points("abc"), 3u);
    EXPECT_EQ(text::count_code_points("名前"), 2u);
    EXPECT_EQ(text::count_code_points("😀a"), 2u);
    EXPECT_EQ(macro_commands::copy_suffix("ja"), " (コピー)");
    // The language has to match ja exactly; another case, a trailing space or an empty text gets
    // the English suffix.
    for (const char* other : {"en", "JA", "", "ja "}) {
        EXPECT_EQ(macro_commands::copy_suffix(other), " (Copy)") << other;
    }
}

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(MacroCommands, NameAndDescriptionLimits) {
    TemporaryConfig config;
    RouterFixture call;
    MacroData macro = MacroData::create("m");
    ASSERT_TRUE(MacroStore::save(macro).ok());
    const std::string id = macro.id;
    struct Case {
        std::string command;
        std::string text;
        bool accepted;
    };
    // Each limit is tried at its last accepted length and at one past it. 200 times 名 is 600
    // bytes, so a limit counted in bytes would turn the third case away.
    const std::vector<Case> cases = {
        {"rename_macro", repeat("x", 200), true},
        {"rename_macro", repeat("x", 201), false},
        {"rename_macro", repeat("名", 200), true},
        {"rename_macro", repeat("名", 201), false},
        {"set_macro_description", repeat("説", 1000), true},
        {"set_macro_description", repeat("説", 1001), false},
    };
    for (const auto& item : cases) {
        const std::string key = item.command == "rename_macro" ? "name" : "description";
        const std::string answer =
            call(item.command, "{\"id\":\"" + id + "\",\"" + key + "\":\"" + item.text + "\"}");
        EXPECT_EQ(answer.starts_with("ERR "), !item.accepted) << item.command << " " << answer;
    }
}

TEST(MacroCommands, OverlappingEditsOfOneMacroAreAllKept) {
    TemporaryConfig config;
    RouterFixture fixture;
    MacroData macro = MacroData::create("m");
    ASSERT_TRUE(MacroStore::save(macro).ok());
    const std::string id = macro.id;
    constexpr int kEdits = 48;
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < kEdits; ++i) {
        // The async policy runs each call on its own thread; the default policy could defer the
        // calls to get() and run them one by one, with no overlap to test. The counter is copied
        // because it changes while the tasks run.
        answers.push_back(std::async(std::launch::async, [&, i] {
            return fixture("insert_macro_event",
                           "{\"id\":\"" + id +
                               "\",\"index\":0,\"event\":{\"type\":\"wait\",\"delay\":" +
                               std::to_string(i) + "}}");
        }));
    }
    // get() waits for its task, so the macro is loaded after the last edit has been answered.
    for (auto& answer : answers) EXPECT_FALSE(answer.get().starts_with("ERR"));
    auto stored = MacroStore::load(id);
    ASSERT_TRUE(stored.ok());
    // The tasks finish in no fixed order and all insert at index 0, so the count is compared and
    // not the order. An edit saved over another's result would leave fewer than 48 events.
    EXPECT_EQ(stored->events.size(), static_cast<std::size_t>(kEdits));
}

}  // namespace
}  // namespace dovrenik
