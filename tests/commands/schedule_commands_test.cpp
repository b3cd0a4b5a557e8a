// The schedule commands through the real router: every check of create_schedule with its
// text, the record it builds, the argument errors of its input, and the other three
// commands with their saves.

#include "commands/schedule_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

using testing_support::RouterFixture;
using testing_support::TemporaryConfig;
using Json = nlohmann::json;

// Stands before errors in the shape or type of the input. Failed checks of the values come without
// it, so a test can tell the two apart.
constexpr const char* argument_prefix = "ERR invalid args `input` for command `create_schedule`: ";

// An input that passes the checks. The tests change a field or two of it, so that a refusal can be
// traced to that change.
Json valid_input() {
    return Json{{"name", "daily"},     {"target_type", "macro"},
                {"target_id", "m-1"},  {"trigger_type", "interval"},
                {"interval_secs", 60}, {"speed", 1},
                {"loop_count", 2}};
}

// The count is of whole pieces: 200 times 予 is 200 characters but 600 bytes.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int index = 0; index < count; ++index) out += piece;
    return out;
}

// Runs the commands through the router on a temporary configuration. The configuration is declared
// before the router, so it exists first and is removed last.
class ScheduleCommands : public ::testing::Test {
  protected:
    std::string create(const Json& input) {
        return route("create_schedule", Json{{"input", input}}.dump());
    }
    // For inputs that should be accepted. Parsing is told not to throw, so an error answer is
    // reported by the check above it and does not end the test with a parse exception.
    Json created(const Json& input) {
        const std::string answer = create(input);
        EXPECT_FALSE(answer.starts_with("ERR")) << answer;
        return Json::parse(answer, nullptr, false);
    }
    std::filesystem::path schedules_file() const {
        return config.root() / "dovrenik" / "schedules.json";
    }
    // Reads the file with the program's own reader, so a test sees what was saved and not what the
    // running program holds in memory.
    std::vector<Schedule> file_list() const {
        std::ifstream file(schedules_file());
        std::stringstream text;
        text << file.rdbuf();
        return read_schedule_list(text.str()).value();
    }

    TemporaryConfig config;
    RouterFixture route;
};

TEST_F(ScheduleCommands, EveryCheckAnswersItsTextAndChangesNothing) {
    struct Case {
        const char* what;
        Json changes;
        std::string answer;
    };
    // Each entry replaces fields of the valid input and names the answer without its ERR mark. The
    // entries with two bad fields fix the order of the checks: name comes before trigger type, and
    // so does speed. The last interval, 253402300800, is the number of seconds from 1970 to the
    // start of the year 10000, so adding it to the current time leaves the four-digit years.
    const std::vector<Case> cases = {
        {"blank name", {{"name", "   "}}, "name は空にできません"},
        {"ideographic blanks", {{"name", "\u3000\t"}}, "name は空にできません"},
        {"201 characters",
         {{"name", repeated("a", 201)}},
         "name は 200 文字以内で指定してください"},
        {"201 Japanese", {{"name", repeated("予", 201)}}, "name は 200 文字以内で指定してください"},
        {"empty target", {{"target_id", ""}}, "target_id は空にできません"},
        {"slow",
         {{"speed", 0.09}},
         "speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 0.09）"},
        {"fast", {{"speed", 20}}, "speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 20）"},
        {"negative",
         {{"speed", -1.5}},
         "speed は 0.1 〜 10.0 の範囲で指定してください（指定値: -1.5）"},
        {"focus without title",
         {{"trigger_type", "window_focus"}},
         "window_focus トリガーには window_title が必要です"},
        {"focus with null title",
         {{"trigger_type", "window_focus"}, {"window_title", nullptr}},
         "window_focus トリガーには window_title が必要です"},
        {"focus with blank title",
         {{"trigger_type", "window_focus"}, {"window_title", "  "}},
         "window_focus トリガーには window_title が必要です"},
        {"interval without seconds",
         {{"interval_secs", nullptr}},
         "interval トリガーには interval_secs が必要です"},
        {"interval of 0", {{"interval_secs", 0}}, "interval_secs は 1 以上を指定してください"},
        {"once without time", {{"trigger_type", "once"}}, "once トリガーには run_at が必要です"},
        {"once without offset",
         {{"trigger_type", "once"}, {"run_at", "2026-07-01T09:00:00"}},
         "run_at の解析に失敗しました: '2026-07-01T09:00:00'（ISO 8601 形式で指定してください）"},
        {"once not a time",
         {{"trigger_type", "once"}, {"run_at", "tomorrow"}},
         "run_at の解析に失敗しました: 'tomorrow'（ISO 8601 形式で指定してください）"},
        {"capital trigger",
         {{"trigger_type", "Once"}, {"run_at", "2026-07-01T09:00:00Z"}},
         "未知のトリガータイプ: 'Once' (once / interval / window_focus を指定してください)"},
        {"empty trigger",
         {{"trigger_type", ""}},
         "未知のトリガータイプ: '' (once / interval / window_focus を指定してください)"},
        {"first failure only", {{"name", ""}, {"trigger_type", "weekly"}}, "name は空にできません"},
        {"speed before trigger",
         {{"speed", 0}, {"trigger_type", "weekly"}},
         "speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 0）"},
        {"interval past the year 9999",
         {{"interval_secs", 18446744073709551615ull}},
         "実行間隔が大きすぎます: 18446744073709551615 秒"},
        {"interval just past the year 9999",
         {{"interval_secs", 253402300800ull}},
         "実行間隔が大きすぎます: 253402300800 秒"},
    };
    for (const Case& item : cases) {
        Json input = valid_input();
        // Fields of the same name are overwritten and the others are kept. A null in the changes
        // is written into the input as null and does not remove the key.
        input.update(item.changes);
        // A null interval is turned into an absent key, so this case tests the missing field. The
        // contains check has to come first, because reading an absent key from a constant object
        // is not allowed.
        if (item.changes.contains("interval_secs") && item.changes["interval_secs"].is_null()) {
            input.erase("interval_secs");
        }
        EXPECT_EQ(create(input), "ERR " + item.answer) << item.what;
    }
    // Checked once after all refusals: a single schedule added, or a single save made, by any of
    // them would show here.
    EXPECT_EQ(route("list_schedules"), "[]");
    EXPECT_FALSE(std::filesystem::exists(schedules_file()));
}

TEST_F(ScheduleCommands, AcceptedInputsAreStoredAsReceived) {
    Json input = valid_input();
    // The blanks around the name are stored as given; the emptiness check looks past them but does
    // not trim the value.
    input["name"] = " word ";
    input["target_type"] = "Script";  // only "script" exactly means a script
    input["speed"] = 0.1;
    // A loop count of 0 is accepted and stored, and 0.1 and 1 are the lowest accepted speed and
    // interval.
    input["loop_count"] = 0;
    input["interval_secs"] = 1;
    Json first = created(input);
    EXPECT_EQ(first["name"], " word ");
    EXPECT_EQ(first["target_type"], "macro");
    EXPECT_EQ(first["speed"], 0.1);
    EXPECT_EQ(first["loop_count"], 0);
    EXPECT_EQ(first["enabled"], true);
    EXPECT_TRUE(first["last_run_at"].is_null());
    const Timestamp created_at = parse_rfc3339(first["created_at"].get<std::string>()).value();
    // The first run of an interval is counted from the creation time, here one second later, and
    // not started at once.
    EXPECT_EQ(parse_rfc3339(first["next_run_at"].get<std::string>()).value(),
              add_seconds(created_at, 1));
    EXPECT_TRUE(is_valid_uuid(first["id"].get<std::string>()));

    Json focus = valid_input();
    focus.erase("interval_secs");
    focus["trigger_type"] = "window_focus";
    focus["window_title"] = " Editor ";
    focus["target_type"] = "script";
    // The upper ends of the ranges: speed 10.0 and a name of exactly 200 characters are still
    // accepted.
    focus["speed"] = 10.0;
    focus["name"] = repeated("予", 200);
    Json second = created(focus);
    EXPECT_EQ(second["trigger"], (Json{{"type", "window_focus"}, {"title", " Editor "}}));
    EXPECT_EQ(second["target_type"], "script");
    // A focus trigger waits for a window and not for a time, so it has no next run to store.
    EXPECT_TRUE(second["next_run_at"].is_null());

    Json once = valid_input();
    once["trigger_type"] = "once";
    once["run_at"] = "2020-07-01T09:00:00.250+09:00";  // in the past: still its next time
    once["name"] = repeated("a", 200);
    // An explicit null is accepted for an interval that the trigger does not use.
    once["interval_secs"] = nullptr;
    Json third = created(once);
    // The time is stored in UTC with its milliseconds: 09:00:00.250 at +09:00 is 00:00:00.250Z on
    // the same day.
    EXPECT_EQ(third["trigger"], (Json{{"type", "once"}, {"run_at", "2020-07-01T00:00:00.250Z"}}));
    EXPECT_EQ(third["next_run_at"], "2020-07-01T00:00:00.250Z");

    // The answers are the records as listed and as stored, in creation order.
    const std::string listed = route("list_schedules");
    EXPECT_EQ(Json::parse(listed), (Json{first, second, third}));
    // Writing the stored records again gives the listed text character for character, so file and
    // answer agree in key order and number format too.
    EXPECT_EQ(write_json(file_list(), JsonStyle::Compact), listed);
}

TEST_F(ScheduleCommands, InputArgumentErrorsComeFromTheReader) {
    struct Case {
        Json input;
        std::string reason;
    };
    Json missing_name = valid_input();
    missing_name.erase("name");
    Json missing_loops = valid_input();
    missing_loops.erase("loop_count");
    Json text_speed = valid_input();
    text_speed["speed"] = "fast";
    Json negative_loops = valid_input();
    negative_loops["loop_count"] = -1;
    Json large_loops = valid_input();
    // 4294967296 is one more than the largest u32, so it has to be refused and not wrapped round
    // to 0.
    large_loops["loop_count"] = 4294967296ull;
    Json float_interval = valid_input();
    // A number written with a decimal point is refused as an interval even when it is whole. The
    // speed field is more lenient and takes the integer 1.
    float_interval["interval_secs"] = 60.0;
    Json number_title = valid_input();
    number_title["window_title"] = 5;
    Json null_name = valid_input();
    null_name["name"] = nullptr;
    // The last three entries are wrong as a whole and not in one field: an array that is too
    // short, a text and a null.
    const std::vector<Case> cases = {
        {missing_name, "missing field `name`"},
        {missing_loops, "missing field `loop_count`"},
        {text_speed, "invalid type: string \"fast\", expected f64"},
        {negative_loops, "invalid value: integer `-1`, expected u32"},
        {large_loops, "invalid value: integer `4294967296`, expected u32"},
        {float_interval, "invalid type: floating point `60.0`, expected u64"},
        {number_title, "invalid type: integer `5`, expected a string"},
        {null_name, "invalid type: null, expected a string"},
        {Json::array({"a", "macro", "m"}),
         "invalid length 3, expected struct CreateScheduleInput with 9 elements"},
        {"text", "invalid type: string \"text\", expected struct CreateScheduleInput"},
        {nullptr, "invalid type: null, expected struct CreateScheduleInput"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(create(item.input), argument_prefix + item.reason) << item.input.dump();
    }
    // Without the input key there is nothing to read, so the message names the missing key of the
    // command instead of a field.
    EXPECT_EQ(route("create_schedule", "{}"),
              "ERR invalid args `input` for command `create_schedule`: command create_schedule "
              "missing required key input");
}

TEST_F(ScheduleCommands, InputAsAnArrayOfItsNineValuesAndUnknownKeysSkipped) {
    // The values are taken by position, so an unused field needs a null to keep its place: the
    // title is the seventh value, the speed the eighth and the loop count the ninth.
    Json array = Json::array({"a", "macro", "m", "window_focus", nullptr, nullptr, "Term", 2.5, 7});
    Json from_array = created(array);
    EXPECT_EQ(from_array["trigger"]["title"], "Term");
    EXPECT_EQ(from_array["speed"], 2.5);
    EXPECT_EQ(from_array["loop_count"], 7);

    Json extra = valid_input();
    extra["colour"] = "blue";
    extra["window_title"] = 12;  // a defined key is still read and checked
    EXPECT_EQ(create(extra),
              std::string(argument_prefix) + "invalid type: integer `12`, expected a string");
    // With the bad title gone the unknown colour is all that is left over, and it does not stop
    // the schedule from being created.
    extra.erase("window_title");
    EXPECT_EQ(created(extra)["name"], "daily");
}

TEST_F(ScheduleCommands, EnableAndDeleteAnswerNullAndSaveEvenForUnknownIds) {
    const Json first = created(valid_input());
    const std::string id = first["id"];
    EXPECT_EQ(route("set_schedule_enabled", Json{{"id", id}, {"enabled", false}}.dump()), "null");
    EXPECT_FALSE(file_list().at(0).enabled);

    // The file is removed so that its return proves a save. The list comes back with its one
    // schedule, which shows that the unknown id changed nothing.
    std::filesystem::remove(schedules_file());
    EXPECT_EQ(route("set_schedule_enabled", R"({"id":"nobody","enabled":true})"), "null");
    EXPECT_EQ(file_list().size(), 1u);
    std::filesystem::remove(schedules_file());
    EXPECT_EQ(route("delete_schedule", R"({"id":"nobody"})"), "null");
    EXPECT_EQ(file_list().size(), 1u);

    EXPECT_EQ(route("delete_schedule", Json{{"id", id}}.dump()), "null");
    EXPECT_EQ(route("list_schedules"), "[]");
    // Deleting the last schedule writes an empty list; the file is not removed.
    EXPECT_TRUE(file_list().empty());
    // The arguments are checked before the id is looked up, so a missing enabled is an error even
    // for an id that does not exist.
    EXPECT_EQ(route("set_schedule_enabled", R"({"id":"x"})"),
              "ERR invalid args `enabled` for command `set_schedule_enabled`: command "
              "set_schedule_enabled missing required key enabled");
}

TEST_F(ScheduleCommands, FailedSaveIsAnsweredAndTheScheduleStaysListed) {
    config.break_writes();
    const std::string answer = create(valid_input());
    EXPECT_TRUE(answer.starts_with("ERR ")) << answer;
    // The schedule enters the list in memory before the save and is not taken out when the save
    // fails. A caller that sees the error must not assume that nothing was added.
    EXPECT_EQ(Json::parse(route("list_schedules")).size(), 1u);
    // Deleting saves even when no schedule matches, so this too meets the broken folder.
    EXPECT_TRUE(route("delete_schedule", R"({"id":"x"})").starts_with("ERR "));

    config.restore_writes();
    created(valid_input());
    // A save writes the whole list, so the schedule whose own save failed reaches the file
    // together with the new one.
    EXPECT_EQ(file_list().size(), 2u);
}

TEST(ScheduleSpeedText, ShortestDecimalWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // The text has to lead back to the same number with as few digits as possible: 0.09 stays
    // short, while 10.000000000000002 needs all its digits to differ from 10. Large and small
    // values are written out with zeros, so 1e-7 becomes 0.0000001, whole numbers get no decimal
    // point, and negative zero keeps its sign.
    for (const Case& item :
         {Case{20, "20"}, Case{0.05, "0.05"}, Case{0.09, "0.09"},
          Case{10.000000000000002, "10.000000000000002"}, Case{1e20, "100000000000000000000"},
          Case{1.5e21, "1500000000000000000000"}, Case{1e-7, "0.0000001"},
          Case{-2.5e-5, "-0.000025"}, Case{0, "0"}, Case{-0.0, "-0"}, Case{123.456, "123.456"}}) {
        EXPECT_EQ(schedule_commands::format_speed(item.value), item.text) << item.text;
    }
}

}  // namespace
}  // namespace dovrenik
