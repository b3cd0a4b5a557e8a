/*
 * Calls the functions behind the script text commands directly, without a router. A small helper
 * turns each result into one string, so values and errors are compared in the same way. The
 * conversion tests need a temporary configuration first, because the macro store reads and writes
 * there.
 */
#include "commands/script_text_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_test_support.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik {
namespace {

using script_text_commands::macro_to_script;
using script_text_commands::validate_script;

std::string answer(const Result<std::string>& result) {
    return result.ok() ? result.value() : "ERR " + result.error().message;
}

TEST(ValidateScriptCommandTest, AnswersTheErrorsAsDataNeverAsAnError) {
    EXPECT_EQ(answer(validate_script("")), "[]");
    EXPECT_EQ(answer(validate_script("# only a comment\n\n  \n")), "[]");
    EXPECT_EQ(answer(validate_script("WAIT 1\nKEY A\n")), "[]");
    const std::string answered = answer(validate_script("WAIT 1\nfoo\n\n\nbar x\nEND"));
    ASSERT_EQ(answered.rfind("[{\"line\":2,\"message\":\"不明なコマンド: 'FOO' — ", 0), 0u)
        << answered;
    EXPECT_NE(answered.find("},{\"line\":5,\"message\":\"不明なコマンド: 'BAR' — "),
              std::string::npos);
    EXPECT_NE(answered.find("},{\"line\":6,\"message\":\"END に対応するブロックがありません\"}]"),
              std::string::npos);
}

TEST(MacroToScriptCommandTest, ConvertsAStoredMacroAndSavesNothing) {
    testing_support::TemporaryConfig config;
    MacroData macro = MacroData::create("録画 \"1\"");
    macro.events = {macro_event::KeyDown{0, 65}, macro_event::KeyUp{120, 65}};
    ASSERT_TRUE(MacroStore::save(macro).ok());
    const auto folder = config.root() / "dovrenik" / "macros";
    const auto before = std::filesystem::last_write_time(folder / (macro.id + ".json"));

    // Code 65 is the A key. The delay of 120 becomes a WAIT before its event, while a delay of 0
    // adds no line. The answer is a JSON string, hence the escaped quotes and line breaks.
    EXPECT_EQ(answer(macro_to_script(macro.id)),
              "\"# 録画 \\\"1\\\" から変換\\n\\nKEY_DOWN A\\nWAIT 120\\nKEY_UP A\"");
    EXPECT_EQ(std::filesystem::last_write_time(folder / (macro.id + ".json")), before);
}

TEST(MacroToScriptCommandTest, AnUnknownMacroAnswersTheStoreText) {
    testing_support::TemporaryConfig config;
    const std::string id = "0f2c4b9e-8d1a-4c3b-9e7f-123456789abc";
    EXPECT_EQ(answer(macro_to_script(id)), "ERR マクロファイルの読み込みに失敗: " + id);
    // An id that looks like a path gets the same answer as an unknown one.
    EXPECT_EQ(answer(macro_to_script("../../etc/passwd")),
              "ERR マクロファイルの読み込みに失敗: ../../etc/passwd");
    EXPECT_FALSE(std::filesystem::exists(config.root() / "dovrenik" / "macros" / (id + ".json")));
}

}  // namespace
}  // namespace dovrenik
