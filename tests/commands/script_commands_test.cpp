// The script library and run commands through the real router.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "command_test_support.hpp"
#include "script/parser.hpp"

namespace dovrenik {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

// Each test gets its own configuration folder and router. The members are built in the order of
// their declaration and destroyed in reverse, so the configuration is in place before the router
// starts and outlives it.
struct ScriptCommandsTest : ::testing::Test {
    TemporaryConfig config;
    RouterFixture call;

    // Saves through the router and returns the stored record. The check is an EXPECT because an
    // ASSERT cannot stand in a function that returns a value; after a refusal json::parse throws
    // on the ERR text, so the test still ends here.
    json save(const std::string& name, const std::string& content) {
        const std::string answer =
            call("save_script", json{{"name", name}, {"content", content}}.dump());
        EXPECT_EQ(answer.rfind("ERR", 0), std::string::npos) << answer;
        std::this_thread::sleep_for(5ms);  // keep the stamps of successive saves apart
        return json::parse(answer);
    }
    // Returns the raw answer, which may be an ERR text, so callers that expect a record parse it
    // themselves.
    std::string load_text(const std::string& id) {
        return call("load_script", json{{"id", id}}.dump());
    }
    // Keeps the order of the answer, which is what the tests on sorting compare.
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const auto& entry : json::parse(call("list_scripts"))) names.push_back(entry["name"]);
        return names;
    }
    // Bounds for what never comes (a minute), not for the speed of a loaded machine.
    bool wait_until_idle() {
        for (int i = 0; i < 6000; ++i) {
            // The router answers JSON text, so the boolean is compared as the word false.
            if (call("is_script_running") == "false") return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The run's thread sends its events on its own time: a stop before its first statement
    // is a run that printed nothing.
    bool wait_for_event(const std::string& name) {
        for (int i = 0; i < 6000; ++i) {
            if (!events_named(name).empty()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Copies the matching events in the order they were recorded, so a test can compare the
    // complete list and notice a duplicate as well as a missing one.
    std::vector<RecordedEvent> events_named(const std::string& name) {
        std::vector<RecordedEvent> picked;
        for (auto& event : call.app.events()) {
            if (event.name == name) picked.push_back(event);
        }
        return picked;
    }
};

TEST_F(ScriptCommandsTest, SaveStoresAnythingAndListsNewestFirst) {
    EXPECT_EQ(call("list_scripts"), "[]");
    // Neither the empty name nor a text that is no valid script stops a save; the parser's verdict
    // matters only when the script is run.
    json empty = save("", "FOO bar\nLOOP");
    EXPECT_EQ(empty["name"], "");
    EXPECT_EQ(empty["content"], "FOO bar\nLOOP");
    EXPECT_EQ(empty["description"], "");
    EXPECT_TRUE(empty["folder"].is_null());
    save("second", "");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"second", ""}));
    // The whole record is compared, so the answer of the save and the stored script must agree in
    // every field, ids and stamps included.
    EXPECT_EQ(json::parse(call("load_script", json{{"id", empty["id"]}}.dump())), empty);
}

// The order shows in calls with two faults: an empty name wins over an oversized content, and a
// long description wins over an id that does not exist. The id is looked up only once the fields
// have passed.
TEST_F(ScriptCommandsTest, UpdateChecksItsFieldsInOrderBeforeLoading) {
    const std::string id = save("s", "PRINT a")["id"];
    const std::string missing = "00000000-0000-4000-8000-000000000000";
    // The fields are taken by value, so adding the id does not touch the caller's object. An empty
    // {} arrives as null and becomes an object when the id is set.
    auto update = [&](json fields, const std::string& target) {
        fields["id"] = target;
        return call("update_script", fields.dump());
    };
    // This character takes three bytes in UTF-8, so the name has 300 bytes but 100 characters. Its
    // acceptance below shows that the limit of 200 counts characters.
    std::string japanese_100;
    for (int i = 0; i < 100; ++i) japanese_100 += "名";
    const std::string name_error = "ERR スクリプト名を空にすることはできません";
    const std::string long_name_error = "ERR スクリプト名は 200 文字以内にしてください";
    const std::string description_error = "ERR 説明文は 1000 文字以内にしてください";
    const std::string size_error = "ERR スクリプトのサイズが上限（512KB）を超えています";
    EXPECT_EQ(update({{"name", ""}, {"content", std::string(600000, 'x')}}, id), name_error);
    // Each of these values is one past its limit: 201, 1001 and 524289, where 512KB is 512 * 1024
    // = 524288.
    EXPECT_EQ(update({{"name", std::string(201, 'n')}}, id), long_name_error);
    EXPECT_EQ(update({{"description", std::string(1001, 'd')}}, missing), description_error);
    EXPECT_EQ(update({{"content", std::string(524289, 'c')}}, id), size_error);
    EXPECT_EQ(json::parse(load_text(id))["name"], "s") << "a refused update writes nothing";

    // All three fields sit exactly on their limits and are accepted in one call.
    json changed = json::parse(update({{"name", std::string(200, 'n')},
                                       {"description", std::string(1000, 'd')},
                                       {"content", std::string(524288, 'c')}},
                                      id));
    EXPECT_EQ(changed["name"], std::string(200, 'n'));
    // A null content counts as absent and keeps the old text, while an empty description is a
    // value and replaces the old one.
    changed = json::parse(
        update({{"name", japanese_100}, {"description", ""}, {"content", nullptr}}, id));
    EXPECT_EQ(changed["name"], japanese_100);
    EXPECT_EQ(changed["description"], "");
    EXPECT_EQ(changed["content"], std::string(524288, 'c'));
    EXPECT_EQ(update({}, missing), "ERR スクリプトファイルの読み込みに失敗: " + missing);
}

TEST_F(ScriptCommandsTest, UpdateWithoutFieldsOnlyMovesTheScriptToTheHead) {
    json first = save("first", "PRINT 1");
    save("second", "PRINT 2");
    // The pause at the end of save() has passed by now, so the new stamp differs from both earlier
    // ones and puts this script before the second.
    json updated = json::parse(call("update_script", json{{"id", first["id"]}}.dump()));
    EXPECT_EQ(updated["content"], first["content"]);
    EXPECT_EQ(updated["created_at"], first["created_at"]);
    EXPECT_NE(updated["updated_at"], first["updated_at"]);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(ScriptCommandsTest, DuplicateAppendsTheSuffixOfTheLanguage) {
    json source = save("元", "PRINT x");
    // save() sends only a name and a content, so folder and description are added afterwards. The
    // source object here still holds the old values, which is why the copies are compared with
    // literals.
    call("set_script_folder", json{{"id", source["id"]}, {"folder", "F"}}.dump());
    call("update_script", json{{"id", source["id"]}, {"description", "説明"}}.dump());
    // The language is matched exactly: only the lower-case ja gets the Japanese suffix, while JA
    // and the empty text fall back to the English one. Each copy is made from the source, so
    // suffixes do not pile up.
    for (auto [lang, name] : {std::pair{"ja", "元 (コピー)"}, std::pair{"JA", "元 (Copy)"},
                              std::pair{"", "元 (Copy)"}}) {
        json copy = json::parse(
            call("duplicate_script", json{{"id", source["id"]}, {"lang", lang}}.dump()));
        EXPECT_EQ(copy["name"], name) << lang;
        EXPECT_NE(copy["id"], source["id"]);
        EXPECT_EQ(copy["content"], "PRINT x");
        EXPECT_EQ(copy["description"], "説明");
        EXPECT_EQ(copy["folder"], "F");
    }
}

// An empty folder name is stored as such, whereas a call without the field resets the folder to
// null. The two must stay distinct in the record.
TEST_F(ScriptCommandsTest, FolderEmptyTextIsKeptAndAbsenceRemovesIt) {
    const std::string id = save("s", "")["id"];
    EXPECT_EQ(call("set_script_folder", json{{"id", id}, {"folder", ""}}.dump()), "null");
    EXPECT_EQ(json::parse(load_text(id))["folder"], "");
    EXPECT_EQ(call("set_script_folder", json{{"id", id}}.dump()), "null");
    EXPECT_TRUE(json::parse(load_text(id))["folder"].is_null());
}

TEST_F(ScriptCommandsTest, DeleteOfAnAbsentScriptAnswersNull) {
    // This id was never saved, yet the answer is the same as for a real deletion, so deleting
    // twice is no error.
    EXPECT_EQ(call("delete_script", R"({"id":"00000000-0000-4000-8000-000000000001"})"), "null");
    const std::string id = save("s", "")["id"];
    EXPECT_EQ(call("delete_script", json{{"id", id}}.dump()), "null");
    EXPECT_EQ(call("list_scripts"), "[]");
}

TEST_F(ScriptCommandsTest, RunScriptAnswersParseErrorsAsLinesAndStartsNothing) {
    const std::string text = "PRINT ok\nFOO\nPRINT ok\nPRINT ok\nWAIT x";
    const std::string id = save("bad", text)["id"];
    const std::string expected = "ERR " + format_parse_errors(parse(text).errors());
    EXPECT_EQ(call("run_script", json{{"id", id}, {"speed", 1}, {"loopCount", 1}}.dump()),
              expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1);
    EXPECT_EQ(expected.rfind("ERR 行 2: ", 0), 0u);
    EXPECT_NE(expected.find("\n行 5: "), std::string::npos);
    // No waiting is needed, because a script with errors is refused before any run starts.
    EXPECT_EQ(call("is_script_running"), "false");
    EXPECT_TRUE(call.app.events().empty());
    EXPECT_EQ(call("run_script", R"({"id":"nope","speed":1,"loopCount":1})"),
              "ERR スクリプトファイルの読み込みに失敗: nope");
}

TEST_F(ScriptCommandsTest, RunPauseResumeStopAndTheEventsOfOneRun) {
    // The long wait holds the run at its second statement, so it is still active during all the
    // calls below and ends only through the stop.
    json script = save("長い", "PRINT start\nWAIT 3600000\nPRINT never");
    EXPECT_EQ(call("pause_script"), "null");
    EXPECT_FALSE(call.state.script_runner.flags().paused.load()) << "nothing runs: no pause";
    const std::string start = json{{"id", script["id"]}, {"speed", 0}, {"loopCount", 0}}.dump();
    EXPECT_EQ(call("run_script", start), "null");
    EXPECT_EQ(call("is_script_running"), "true");
    // Renaming during the run does not change the name of its end.
    call("update_script", json{{"id", script["id"]}, {"name", "renamed"}}.dump());
    EXPECT_EQ(call("run_script", start), "null") << "a second start is answered and ignored";
    ASSERT_TRUE(wait_for_event("script_print"));
    EXPECT_EQ(call("pause_script"), "null");
    EXPECT_TRUE(call.state.script_runner.flags().paused.load());
    EXPECT_EQ(call("resume_script"), "null");
    EXPECT_FALSE(call.state.script_runner.flags().paused.load());
    EXPECT_EQ(call("stop_script"), "null");
    ASSERT_TRUE(wait_until_idle());
    // The flag falls before the end is sent: the end is awaited on its own.
    ASSERT_TRUE(wait_for_event("script_stopped"));
    // The end carries the name from the start of the run although the script has been renamed
    // since. A single entry also proves that the second start launched nothing.
    EXPECT_EQ(events_named("script_stopped"),
              (std::vector<RecordedEvent>{{"script_stopped", "\"長い\""}}));
    EXPECT_EQ(events_named("run_ended"),
              (std::vector<RecordedEvent>{
                  {"run_ended", R"({"target_type":"script","status":"stopped"})"}}));
    EXPECT_EQ(events_named("script_print"),
              (std::vector<RecordedEvent>{{"script_print", "\"start\""}}));
    EXPECT_EQ(call.app.events().front(),
              (RecordedEvent{"script_progress", R"({"step":0,"total":3})"}));
    // The pause and the resume told nobody: the run's own events are all there is.
    const auto events = call.app.events();
    // The number of progress events is left open; the other three are one script_print, one
    // script_stopped and one run_ended.
    EXPECT_EQ(events.size(), events_named("script_progress").size() + 3);
    // With no run left, stop and resume are still answered with null.
    EXPECT_EQ(call("stop_script"), "null");
    EXPECT_EQ(call("resume_script"), "null");
}

TEST_F(ScriptCommandsTest, RunArgumentsAreCheckedByTheRouter) {
    // No script x exists, yet the answer names the argument: types and ranges are checked before
    // the script is loaded. Only the start of the message is compared.
    EXPECT_EQ(call("run_script", R"({"id":"x","speed":1,"loopCount":-1})")
                  .rfind("ERR invalid args `loopCount`", 0),
              0u);
    EXPECT_EQ(call("run_script", R"({"id":"x","speed":"fast","loopCount":1})")
                  .rfind("ERR invalid args `speed`", 0),
              0u);
}

}  // namespace
}  // namespace dovrenik
