// The library tools over real store files, called through tools/call.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../script/script_run_support.hpp"
#include "mcp/tool_declarations.hpp"
#include "mcp/tools.hpp"
#include "mcp_test_support.hpp"
#include "script/key_names.hpp"
#include "script/scr_keywords.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::mcp::testing {
namespace {

// Calls the library tools by name over a loopback HTTP server and compares their answer texts,
// mostly word for word. The fixture's helpers put macros, scripts and plain files straight into
// the private config folder the tools read, so a test can set up a state without relying on the
// tools it checks. GoogleTest builds a new fixture per test, so each starts with an empty library.
// The harness must exist before anything is saved, because it is what points the environment at
// that folder. The free functions further down cut the language reference into headings, examples,
// statement words and key names, which the closing tests hold against the keyword tables, the
// parser and the key lookup.
class LibraryToolsTest : public ::testing::Test {
  protected:
    ServerHarness harness;

    // Returns the saved object because tests need its generated id for the expected texts. The
    // save is checked with EXPECT, not ASSERT, since ASSERT cannot be used in a function that
    // returns a value; after a failed save the test therefore runs on.
    MacroData save_macro(const std::string& name, std::vector<MacroEvent> events = {},
                         const std::string& description = "") {
        MacroData macro = MacroData::create(name);
        macro.events = std::move(events);
        macro.description = description;
        EXPECT_TRUE(MacroStore::save(macro).ok());
        return macro;
    }
    ScriptData save_script(const std::string& name, const std::string& content) {
        ScriptData script = ScriptData::create(name, content);
        EXPECT_TRUE(ScriptStore::save(script).ok());
        return script;
    }
    // Replaces the whole file if it exists. The parent folders are created first because nothing
    // may have been saved yet, and the temporary stream closes at the end of its statement, so the
    // next tool call reads the complete text.
    void write_config_file(const std::string& relative, const std::string& text) {
        auto path = harness.folders.config_dir() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A listing that fails counts as 0, the same as an empty one.
    std::size_t script_count() {
        auto list = ScriptStore::list();
        return list.ok() ? list->size() : 0;
    }
};

TEST_F(LibraryToolsTest, EmptyLibrary) {
    EXPECT_EQ(harness.call("list_macros"), "マクロがありません");
    EXPECT_EQ(harness.call("list_scripts"), "スクリプトがありません");
    EXPECT_EQ(harness.call("list_images"),
              "テンプレート画像がありません。UIの「テンプレート画像」パネルから登録してください。");
    EXPECT_EQ(harness.call("get_execution_log"), "実行履歴はありません");
    EXPECT_EQ(harness.call("get_macro", {{"name_or_id", "x"}}),
              "ERROR: マクロが見つかりません: \"x\"");
    EXPECT_EQ(harness.call("get_script", {{"name_or_id", "x"}}),
              "ERROR: スクリプトが見つかりません: \"x\"");
}

TEST_F(LibraryToolsTest, MissingArguments) {
    // The rows vary how the argument can be absent: no arguments at all, an array that merely
    // holds the key's name, a plain string in place of the object, and values that are a number,
    // null, a boolean or a list. Each must give the same answer as a missing key.
    const std::vector<std::pair<std::string, nlohmann::json>> rows = {
        {"get_macro", nlohmann::json::object()},
        {"get_macro", nlohmann::json::array({"name_or_id"})},
        {"get_macro", {{"name_or_id", 5}}},
        {"get_script", {{"name_or_id", nullptr}}},
        {"update_script", {{"content", "WAIT 1"}}},
        {"delete_macro", "text"},
        {"delete_script", nlohmann::json::object()},
        {"macro_to_script", {{"name_or_id", true}}},
        {"run_script", nlohmann::json::object()},
        {"run_macro", {{"name_or_id", {1}}}},
    };
    for (const auto& [tool, arguments] : rows) {
        SCOPED_TRACE(tool + " " + arguments.dump());
        EXPECT_EQ(harness.call(tool, arguments), "ERROR: name_or_id required");
    }
    EXPECT_EQ(harness.call("create_script", {{"content", "WAIT 1"}}), "ERROR: name required");
    EXPECT_EQ(harness.call("create_script", {{"name", "a"}}), "ERROR: content required");
    // No script "a" exists here, so this answer also shows that a missing argument is reported
    // before the target is looked up.
    EXPECT_EQ(harness.call("update_script", {{"name_or_id", "a"}}), "ERROR: content required");
}

// Each tool looks its target up as its declaration says: a macro by a MacroTarget, a
// script by a ScriptTarget. A script's name given to a macro tool is not found, and the
// other way round; the right kind is.
TEST_F(LibraryToolsTest, EveryTargetIsLookedUpInTheLibraryItsDeclarationNames) {
    // The rows come from the declarations themselves, so a newly declared tool with a macro or
    // script target is covered without a change here.
    for (const ToolDeclaration& tool : declared::tools) {
        for (const DeclaredToolArgument& argument : tool.arguments) {
            const bool macro = argument.kind == ArgumentKind::MacroTarget;
            if (!macro && argument.kind != ArgumentKind::ScriptTarget) continue;
            SCOPED_TRACE(std::string(tool.name));
            harness.player.is_running.store(false);  // a run tool of the row before started one
            harness.runner.is_running.store(false);
            // A delete tool removes the sample in its own row, so the samples are put back
            // whenever a library has become empty.
            if (MacroStore::list()->empty()) save_macro("only a macro");
            if (ScriptStore::list()->empty()) save_script("only a script", "WAIT 1");
            const std::string key(argument.key);
            const std::string other = macro ? "only a script" : "only a macro";
            const std::string not_found =
                macro ? "ERROR: マクロが見つかりません: \"only a script\""
                      : "ERROR: スクリプトが見つかりません: \"only a macro\"";
            // The content is there for update_script, which requires it and checks its syntax
            // before the lookup; it has to be valid, or the answer would be a syntax error instead
            // of the one expected. Tools that do not need it get it all the same.
            EXPECT_EQ(harness.call(std::string(tool.name), {{key, other}, {"content", "WAIT 2"}}),
                      not_found);
            const std::string own = macro ? "only a macro" : "only a script";
            // The successful answers differ from tool to tool, so only the absence of the "not
            // found" wording is checked.
            EXPECT_EQ(harness.call(std::string(tool.name), {{key, own}, {"content", "WAIT 2"}})
                          .find("見つかりません"),
                      std::string::npos);
        }
    }
}

// The table refuses before any body runs, for every tool the catalogue marks: a required
// argument that is there but of another kind counts as missing too.
TEST_F(LibraryToolsTest, EveryRequiredArgumentIsCheckedBeforeTheBodyRuns) {
    const std::string big(600'000, 'x');  // a body that ran first would answer the size
    for (const auto& tool : list_tools()) {
        const auto& schema = tool["inputSchema"];
        if (!schema.contains("required")) continue;
        const std::string name = tool["name"];
        // The content is oversized from the start: 600,000 bytes against a limit of 524,288. The
        // loop below then makes one required key wrong at a time. For a tool that requires name
        // and then content, the first call has name = 7 and must answer "name required", and the
        // second has name = "absent" and content = 7 and must answer "content required".
        nlohmann::json arguments = {{"content", big}};
        for (const auto& key : schema["required"]) {
            SCOPED_TRACE(name + " " + key.get<std::string>());
            const std::string expected = "ERROR: " + key.get<std::string>() + " required";
            nlohmann::json without = arguments;
            without[key.get<std::string>()] = 7;
            EXPECT_EQ(harness.call(name, without), expected);
            // The key gets a usable string before the next one is tried, so that the next answer
            // can only be about the next key. This relies on keys being checked in the order the
            // schema lists them.
            arguments[key.get<std::string>()] = key == "content" ? big : "absent";
        }
    }
    EXPECT_EQ(script_count(), 0u);
}

TEST_F(LibraryToolsTest, ListsAndLookups) {
    // The order of the saves matters: lists show the last updated entry first, so the second macro
    // is expected on top.
    auto older = save_macro("first", {macro_event::Wait{5}});
    auto newer = save_macro(older.id);  // named like the other's identifier
    save_script("s1", "WAIT 1");
    auto second = save_script("s2", "WAIT 2");

    EXPECT_EQ(harness.call("list_macros"),
              fmt::format("- {} (ID: {}, ステップ: 0件)\n- first (ID: {}, ステップ: 1件)", older.id,
                          newer.id, older.id));
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // "begins with". The prefix stops before the id of s1, which was not kept.
    EXPECT_EQ(
        harness.call("list_scripts").rfind(fmt::format("- s2 (ID: {})\n- s1 (ID: ", second.id), 0),
        0u);
    // The identifier wins over a name that equals it.
    EXPECT_EQ(harness.call("get_macro", {{"name_or_id", older.id}}).rfind("# first\n", 0), 0u);
    // Names are compared with regard to case.
    EXPECT_EQ(harness.call("get_script", {{"name_or_id", "S2"}}),
              "ERROR: スクリプトが見つかりません: \"S2\"");
    EXPECT_EQ(harness.call("get_script", {{"name_or_id", "s2"}}), "# s2\n\n```\nWAIT 2\n```");
    EXPECT_EQ(harness.call("get_script", {{"name_or_id", second.id}}), "# s2\n\n```\nWAIT 2\n```");

    // Two scripts of one name: the one listed first (updated last) is found.
    auto duplicate = save_script("s1", "WAIT 9");
    EXPECT_EQ(harness.call("get_script", {{"name_or_id", "s1"}}), "# s1\n\n```\nWAIT 9\n```");
    (void)duplicate;
}

TEST_F(LibraryToolsTest, GetMacroDescribesEverySteps) {
    // The first field is the delay, except in Wait, where it is the duration itself and no delay
    // is printed. Key code 65 is shown by its name, A. Of Scroll{2, 7, 8, -1, 3} only the delay 2
    // and the amounts -1 and 3 appear in the text, not the 7 and 8.
    std::vector<MacroEvent> events = {
        macro_event::KeyDown{10, 65},
        macro_event::KeyUp{20, 65},
        macro_event::MouseMove{30, 100, -5},
        macro_event::MouseDown{0, MouseButton::Right},
        macro_event::MouseUp{1, MouseButton::Middle},
        macro_event::Scroll{2, 7, 8, -1, 3},
        macro_event::Wait{500},
    };
    auto macro = save_macro("steps", events, "説明文");
    EXPECT_EQ(harness.call("get_macro", {{"name_or_id", "steps"}}),
              fmt::format("# steps\nID: {}\n説明: 説明文\nステップ数: 7\n\nステップ一覧:\n"
                          "     1. KeyDown A (delay: 10ms)\n"
                          "     2. KeyUp A (delay: 20ms)\n"
                          "     3. MouseMove (100, -5) (delay: 30ms)\n"
                          "     4. MouseDown Right (delay: 0ms)\n"
                          "     5. MouseUp Middle (delay: 1ms)\n"
                          "     6. Scroll Δ(-1, 3) (delay: 2ms)\n"
                          "     7. Wait 500ms",
                          macro.id));
    // Without a description its line is left out altogether, and without steps the text ends at
    // the list heading with no newline after it.
    auto empty = save_macro("empty");
    EXPECT_EQ(harness.call("get_macro", {{"name_or_id", "empty"}}),
              fmt::format("# empty\nID: {}\nステップ数: 0\n\nステップ一覧:", empty.id));

    std::vector<MacroEvent> many(10'000, macro_event::Wait{1});
    save_macro("many", many);
    std::string text = harness.call("get_macro", {{"name_or_id", "many"}});
    // Step numbers are right-aligned to four places after an indent of two: step 1 has five spaces
    // before it and step 9999 has two. Step 10000 no longer fits, so it keeps the indent and makes
    // its line one place wider instead of being cut.
    EXPECT_NE(text.find("\n  9999. Wait 1ms\n  10000. Wait 1ms"), std::string::npos);
}

TEST_F(LibraryToolsTest, CreateAndUpdateScripts) {
    std::string created = harness.call("create_script", {{"name", "新規"}, {"content", "WAIT 10"}});
    // ASSERT, because the next step cuts the id out of this text and would be meaningless on
    // another answer.
    ASSERT_EQ(created.rfind("スクリプト \"新規\" を作成しました (ID: ", 0), 0u) << created;
    // Skips the five characters of "(ID: " and takes the 36 after them, leaving out the closing
    // bracket. The load that follows fails if this is not exactly the stored id.
    std::string id = created.substr(created.find("(ID: ") + 5, 36);
    auto stored = ScriptStore::load(id);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->content, "WAIT 10");
    EXPECT_EQ(stored->description, "");

    EXPECT_EQ(harness.call("update_script", {{"name_or_id", "新規"}, {"content", "WAIT 20"}}),
              "スクリプト \"新規\" を更新しました");
    EXPECT_EQ(ScriptStore::load(id)->content, "WAIT 20");
    // An update changes the script in place: it is still found under the same id and keeps its
    // creation time.
    EXPECT_EQ(ScriptStore::load(id)->created_at, stored->created_at);

    // The parser's own line, alone, after the heading line.
    std::string refused =
        harness.call("create_script", {{"name", "bad"}, {"content", "WAIT 1\nFOO"}});
    EXPECT_EQ(refused.rfind("ERROR: 構文エラー:\n行 2: 不明なコマンド: 'FOO'", 0), 0u) << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1);
    // Syntax is checked before the lookup.
    EXPECT_EQ(harness.call("update_script", {{"name_or_id", "nobody"}, {"content", "FOO"}})
                  .rfind("ERROR: 構文エラー:\n行 1: ", 0),
              0u);
    // The same unknown name with valid content gets past the syntax check and now fails at the
    // lookup.
    EXPECT_EQ(harness.call("update_script", {{"name_or_id", "nobody"}, {"content", "WAIT 1"}}),
              "ERROR: スクリプトが見つかりません: \"nobody\"");

    // 512 * 1024 = 524,288 bytes is still accepted, and one byte more is refused. Newlines alone
    // are a valid script, so the size is the only thing that can decide here.
    std::string at_limit(524'288, '\n');
    EXPECT_EQ(harness.call("create_script", {{"name", "big"}, {"content", at_limit}})
                  .rfind("スクリプト \"big\" を作成しました", 0),
              0u);
    EXPECT_EQ(harness.call("create_script", {{"name", "bigger"}, {"content", at_limit + "\n"}}),
              "ERROR: スクリプトのサイズが上限（512KB）を超えています");
    // Empty strings are present arguments, so they pass the "required" check, and an empty script
    // is valid.
    EXPECT_EQ(harness.call("create_script", {{"name", ""}, {"content", ""}})
                  .rfind("スクリプト \"\" を作成しました", 0),
              0u);
    // The three are the first one, "big" and the one with the empty name; "bad" and "bigger" left
    // nothing behind.
    EXPECT_EQ(script_count(), 3u);  // nothing stored for the refused ones
}

TEST_F(LibraryToolsTest, DeleteTools) {
    auto macro = save_macro("gone");
    save_script("gone too", "WAIT 1");
    // Deletes by id, yet the answer quotes the name. The second call then looks for that name and
    // must not find it.
    EXPECT_EQ(harness.call("delete_macro", {{"name_or_id", macro.id}}),
              "マクロ \"gone\" を削除しました。");
    EXPECT_EQ(harness.call("delete_macro", {{"name_or_id", "gone"}}),
              "ERROR: マクロが見つかりません: \"gone\"");
    EXPECT_EQ(harness.call("delete_script", {{"name_or_id", "gone too"}}),
              "スクリプト \"gone too\" を削除しました。");
    EXPECT_EQ(harness.call("list_macros"), "マクロがありません");
    EXPECT_EQ(harness.call("list_scripts"), "スクリプトがありません");
}

// The tools write the files that the page lists and tell no window of it: the page lists
// again when it does so of its own accord.
TEST_F(LibraryToolsTest, WritesTellNoWindow) {
    save_macro("m");
    // The order counts: the script has to be created before it is updated and updated before it is
    // deleted, since each call works on what the one before left.
    const std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"create_script", {{"name", "s"}, {"content", "WAIT 1"}}},
        {"update_script", {{"name_or_id", "s"}, {"content", "WAIT 2"}}},
        {"delete_script", {{"name_or_id", "s"}}},
        {"delete_macro", {{"name_or_id", "m"}}},
    };
    for (const auto& [tool, arguments] : calls) {
        SCOPED_TRACE(tool + " " + arguments.dump());
        EXPECT_EQ(harness.call(tool, arguments).rfind("ERROR", 0), std::string::npos);
    }
    EXPECT_EQ(script_count(), 0u);
    EXPECT_EQ(harness.call("list_macros"), "マクロがありません");
    // The harness hands this recorder to the tools as their event sink, so an event from any of
    // the calls above would be in it.
    EXPECT_TRUE(harness.events.events().empty());
}

TEST_F(LibraryToolsTest, MacroToScriptLeavesFilesAlone) {
    auto macro = save_macro("conv", {macro_event::KeyDown{0, 65}, macro_event::KeyUp{100, 65}});
    auto path = harness.folders.config_dir() / "macros" / (macro.id + ".json");
    // The file's modification time is taken before the call and compared after it; a rewrite with
    // the same content would normally show too.
    auto before = std::filesystem::last_write_time(path);
    std::string text = harness.call("macro_to_script", {{"name_or_id", "conv"}});
    EXPECT_EQ(text.rfind("マクロ \"conv\" をSCRに変換しました。create_script または update_script "
                         "で保存できます。\n\n```\n",
                         0),
              0u)
        << text;
    // The answer ends with the closing fence itself, with no newline after it. Only the frame
    // around the script is compared, not the converted script.
    EXPECT_EQ(text.substr(text.size() - 4), "\n```");
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST_F(LibraryToolsTest, ImagesAndLog) {
    // Of the four files only the two ending in lower-case .png are listed, and B comes before a
    // because capitals sort first. The content "x" is no image, so the listing cannot depend on
    // decoding the files.
    for (const char* name : {"a.png", "B.png", "b.PNG", "c.jpg"})
        write_config_file(std::string("images/") + name, "x");
    EXPECT_EQ(harness.call("list_images"),
              "テンプレート画像 (2件):\n  - B (ファイル: B.png)\n  - a (ファイル: a.png)\n\n"
              "使用例: FIND_IMAGE <名前> bx by");

    nlohmann::json log = nlohmann::json::array();
    // 120 entries are more than both the default of 10 and the cap of 100, so either bound shows
    // in the number of lines. Even numbers are macros and odd ones scripts. With a limit of 2 the
    // answer holds n0 and n1, the first two of the file.
    for (int i = 0; i < 120; ++i) {
        log.push_back({{"id", fmt::format("id{}", i)},
                       {"name", fmt::format("n{}", i)},
                       {"target_type", i % 2 ? "script" : "macro"},
                       {"started_at", "2026-01-01T00:00:00+00:00"},
                       {"status", "completed"}});
    }
    write_config_file("execution_log.json", log.dump(2));
    std::string two = harness.call("get_execution_log", {{"limit", 2}});
    EXPECT_EQ(two,
              "[2026-01-01T00:00:00+00:00] MACRO n0 - completed\n"
              "[2026-01-01T00:00:00+00:00] SCRIPT n1 - completed");
    // The answer has no newline at its end, so the lines are the newlines plus one. A text without
    // entries would also count as 1, which is why the limit of 0 is checked by its wording
    // instead.
    auto count_lines = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n') + 1;
    };
    EXPECT_EQ(count_lines(harness.call("get_execution_log")), 10);
    // A limit above 100 is cut to 100. One that is no whole number, such as 5.0, or is negative is
    // not rounded or refused but replaced by the default of 10, while 0 is taken as given and
    // yields no entries.
    EXPECT_EQ(count_lines(harness.call("get_execution_log", {{"limit", 500}})), 100);
    EXPECT_EQ(count_lines(harness.call("get_execution_log", {{"limit", 5.0}})), 10);
    EXPECT_EQ(count_lines(harness.call("get_execution_log", {{"limit", -1}})), 10);
    EXPECT_EQ(harness.call("get_execution_log", {{"limit", 0}}), "実行履歴はありません");

    // A log that cannot be parsed is answered like an empty one, not with an error.
    write_config_file("execution_log.json", "not json");
    EXPECT_EQ(harness.call("get_execution_log"), "実行履歴はありません");
}

// The lines of a text that start with `mark`, in order.
std::vector<std::string> lines_starting(const std::string& text, std::string_view mark) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(mark, 0) == 0) found.push_back(line);
    return found;
}

// The reference's sections in their order, and its notes: eight, the catchable failures
// naming only statements that can fail (FIND_IMAGE never does).
TEST_F(LibraryToolsTest, ReferenceText) {
    // The extra argument must not be refused.
    std::string text = harness.call("get_scr_reference", {{"ignored", 1}});
    EXPECT_EQ(text.rfind("# SCR スクリプトコマンドリファレンス\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    // The space in the mark keeps out third-level headings, whose third character is another '#'.
    // The whole list is compared, so a section added, dropped or moved in the reference has to be
    // changed here too.
    EXPECT_EQ(lines_starting(text, "## "),
              (std::vector<std::string>{"## 基本コマンド",
                                        "## 変数・演算",
                                        "## 条件分岐",
                                        "## ループ",
                                        "## クリップボード",
                                        "## ウィンドウ操作（タイトル部分一致）",
                                        "## 呼び出し",
                                        "## コメント",
                                        "## 使用できるキー名",
                                        "## スクリプト例",
                                        "## ループ制御",
                                        "## デバッグ",
                                        "## 画像認識（要: テンプレート画像登録）",
                                        "## HTTP",
                                        "## 色操作",
                                        "## エラーハンドリング",
                                        "## OCR（文字認識）",
                                        "## 通知・ファイル",
                                        "## ウィンドウ待機",
                                        "## 文字列操作",
                                        "## 注意事項",
                                        "## 画像認識の典型パターン"}));
    // Counts every line of the reference that starts with "- ", wherever it stands, so a bullet in
    // any other section would change the number as well.
    const auto notes = lines_starting(text, "- ");
    EXPECT_EQ(notes.size(), 8u);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "- HTTP_GET・READ_FILE の失敗は TRY/CATCH で捕捉できます"),
              notes.end());
    for (const char* value : {"(ネストは最大10段)", "見つからなければ -1, -1", "# 既定 5000ms",
                              "application/json", "(既定 5000ms)", "(既定 10000ms)"}) {
        EXPECT_NE(text.find(value), std::string::npos) << value;
    }
}

// The fenced script under a third-level heading of the reference.
std::string example_under(const std::string& reference, const std::string& heading) {
    // The newline in the search keeps a longer heading with the same beginning from matching. An
    // unknown heading gives an empty string, which callers must check for.
    const auto at = reference.find("### " + heading + "\n");
    if (at == std::string::npos) return {};
    const auto open = reference.find("```\n", at);
    const auto close = reference.find("```\n", open + 4);
    // Both fences are four characters with their newline. With the opening one at 100 and the
    // closing one at 130, the script starts at 104 and is 26 long, its last newline included.
    return reference.substr(open + 4, close - open - 4);
}

// The words that start the lines of the reference's fenced blocks.
std::set<std::string, std::less<>> fenced_leading_words(const std::string& reference) {
    std::set<std::string, std::less<>> words;
    std::istringstream lines(reference);
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        // Each fence line switches between inside and outside and is never read as a statement
        // itself.
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        std::istringstream fields(line);
        std::string word;
        // Reading a word skips the indentation, so statements inside blocks count too. The capital
        // first letter leaves out comment lines, which start with '#'. The cast is needed because
        // isupper is undefined for the negative char values that UTF-8 bytes can have.
        if (fenced && fields >> word && std::isupper(static_cast<unsigned char>(word[0]))) {
            words.insert(word);
        }
    }
    return words;
}

// The reference teaches every statement of the language and no word the language lacks.
TEST_F(LibraryToolsTest, ReferenceTeachesExactlyTheLanguagesWords) {
    std::set<std::string, std::less<>> language;
    for (const auto keyword : scr_keywords::statements) language.emplace(keyword);
    for (const auto word : scr_keywords::block_words) language.emplace(word);
    const auto taught = fenced_leading_words(harness.call("get_scr_reference"));
    for (const auto& word : taught)
        EXPECT_TRUE(language.contains(word)) << "not a keyword: " << word;
    // Only the statements have to be taught. The block words are allowed in the examples by the
    // loop above but not demanded here.
    for (const auto keyword : scr_keywords::statements) {
        EXPECT_TRUE(taught.contains(keyword)) << "not taught: " << keyword;
    }
}

// The names of the reference's key list, ranges such as F1〜F12 spread out and the
// remarks in brackets left out.
std::set<std::string, std::less<>> taught_key_names(const std::string& reference) {
    const std::string heading = "## 使用できるキー名\n";
    const auto start = reference.find(heading);
    if (start == std::string::npos) return {};
    std::string list = reference.substr(start + heading.size());
    // The section ends before the next second-level heading; if none follows, the rest of the text
    // is kept.
    list = list.substr(0, list.find("\n## "));
    std::string plain;
    int depth = 0;
    // The depth goes up before a character is copied and down after it, so both brackets vanish
    // along with what they enclose. Commas and newlines become spaces, which lets the stream below
    // split the names.
    for (std::size_t at = 0; at < list.size(); ++at) {
        if (list.compare(at, 1, "(") == 0) ++depth;
        if (depth == 0) plain += list[at] == ',' || list[at] == '\n' ? ' ' : list[at];
        if (list.compare(at, 1, ")") == 0) --depth;
    }
    std::set<std::string, std::less<>> names;
    std::istringstream words(plain);
    const std::string range_mark = "〜";
    for (std::string word; words >> word;) {
        const auto mark = word.find(range_mark);
        if (mark == std::string::npos) {
            names.insert(word);
            continue;
        }
        const std::string first = word.substr(0, mark);
        // The range mark takes several bytes in UTF-8, so its size is used instead of 1.
        const std::string last = word.substr(mark + range_mark.size());
        std::size_t prefix = 0;
        // Finds the shared beginning but leaves at least one character on each side. For F1〜F12 it
        // stops after "F", giving the stem "F" and the range 1 to 12. Without that bound it would
        // take "F1" as shared and leave nothing to convert to a number.
        while (prefix + 1 < first.size() && prefix + 1 < last.size() &&
               first[prefix] == last[prefix])
            ++prefix;
        const std::string stem = first.substr(0, prefix);
        const std::string from = first.substr(prefix);
        const std::string to = last.substr(prefix);
        // Single letters such as A〜Z are walked by character code. Everything else, 0〜9 included,
        // is counted as numbers, with both ends part of the range.
        if (from.size() == 1 && to.size() == 1 &&
            !std::isdigit(static_cast<unsigned char>(from[0]))) {
            for (char letter = from[0]; letter <= to[0]; ++letter) names.insert(stem + letter);
        } else {
            for (int number = std::stoi(from); number <= std::stoi(to); ++number)
                names.insert(stem + std::to_string(number));
        }
    }
    return names;
}

// The reference's key list names only keys the language knows, its ranges included, and
// stands where the headings put it.
TEST_F(LibraryToolsTest, ReferenceKeyNamesAreKnownToTheLanguage) {
    const std::string text = harness.call("get_scr_reference");
    const auto taught = taught_key_names(text);
    // 20 names written out, F1 to F12, 26 letters and 10 digits make 68. The names are in a set,
    // so one listed twice would not raise the count.
    EXPECT_EQ(taught.size(), 20u + 12u + 26u + 10u);
    for (const char* name : {"ENTER", "PGDN", "CAPSLOCK", "WIN", "F1", "F12", "A", "Z", "0", "9"}) {
        EXPECT_TRUE(taught.contains(name)) << "not taught: " << name;
    }
    for (const auto& name : taught) EXPECT_TRUE(key_from_name(name).has_value()) << name;
    // The spread-out set says nothing of order or place, so the list is also compared as written,
    // with the headings on both sides.
    EXPECT_NE(
        text.find("## 使用できるキー名\nENTER, SPACE, TAB, ESC, BACKSPACE, DELETE, INSERT, HOME, "
                  "END, PGUP, PGDN,\nUP, DOWN, LEFT, RIGHT, SHIFT, CTRL, ALT, WIN, CAPSLOCK, "
                  "F1〜F12, A〜Z, 0〜9\n\n## スクリプト例\n"),
        std::string::npos);
}

TEST_F(LibraryToolsTest, ReferenceExamplesRunAsTheirHeadingsSay) {
    const std::string text = harness.call("get_scr_reference");
    for (const char* heading : {"ブラウザでURLを開く", "番号付きで繰り返し入力", "変数で分岐",
                                "ウィンドウを切り替えて入力・貼り付け"}) {
        const std::string example = example_under(text, heading);
        // Empty text parses without error, so a heading that is missing from the reference has to
        // be caught before the parse.
        ASSERT_FALSE(example.empty()) << heading;
        EXPECT_TRUE(parse(example).ok()) << heading;
    }
    const auto pattern = text.find("## 画像認識の典型パターン\n```\n");
    ASSERT_NE(pattern, std::string::npos);
    // This pattern stands under a second-level heading, which example_under does not look for, so
    // its block is cut out here: from the line after the opening fence up to the next fence.
    const auto body = text.find('\n', text.find("```", pattern)) + 1;
    EXPECT_TRUE(parse(text.substr(body, text.find("```", body) - body)).ok());

    script_testing::DirectRun run;
    // Parsing shows only that the example is well formed. Running it shows that the numbering
    // starts at 1 and the loop stops after the third item.
    ASSERT_TRUE(run.run(example_under(text, "番号付きで繰り返し入力")).ok());
    EXPECT_EQ(run.typer.typed(), (std::vector<std::string>{"1. 項目", "2. 項目", "3. 項目"}));
    const auto sent = run.sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "key+ 36"), 3) << "one ENTER per item";
}

}  // namespace
}  // namespace dovrenik::mcp::testing
