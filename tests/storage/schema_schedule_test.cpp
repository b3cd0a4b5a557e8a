/*
 * Checks how schedule records turn into JSON text and back, and how new schedules are built. Write
 * tests compare the output of write_json with exact strings, then pass that text to
 * read_schedule_list, so key order, number format and null handling are all pinned. Read tests
 * start from hand-written JSON and look at the parsed record or at the start of the error message.
 * The construction test covers how the first run time depends on the trigger. The tests share only
 * two helpers that return fresh values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

// The parse result is dereferenced unchecked, so pass only valid RFC 3339 literals with a time and
// an offset.
Timestamp at(const char* text) { return *parse_rfc3339(text); }

// Returns one schedule per trigger kind. Each later record is a copy of the one before, so fields
// not reassigned carry over: all three share target_id "m" and the same created_at. The order
// matters, because callers use element 0 as the Once record.
std::vector<Schedule> sample_list() {
    Schedule once;
    once.id = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    once.name = "朝";
    once.target_type = ScheduleTargetType::Macro;
    once.target_id = "m";
    once.trigger = schedule_trigger::Once{at("2024-06-01T00:00:00Z")};
    once.speed = 1.5;
    once.loop_count = 0;
    once.enabled = false;
    // The fraction .250 must come back with its trailing zero, not shortened to .25.
    once.created_at = at("2024-05-01T00:00:00.250Z");
    once.last_run_at = at("2024-05-02T00:00:00Z");
    once.next_run_at = at("2024-06-01T00:00:00Z");
    Schedule focus = once;
    focus.id = "f";
    focus.name = "窓 \"タイトル\"";
    focus.target_type = ScheduleTargetType::Script;
    focus.trigger = schedule_trigger::WindowFocus{"メモ帳"};
    focus.speed = 1.0;
    // The largest 32-bit unsigned value, so a signed 32-bit loop count anywhere on the path would
    // show up.
    focus.loop_count = 4294967295u;
    focus.enabled = true;
    // The copy brought both run times along; clearing them gives the record that must be written
    // with null for each.
    focus.last_run_at.reset();
    focus.next_run_at.reset();
    Schedule interval = focus;
    interval.id = "i";
    // The largest 64-bit unsigned value. A detour through double would round it to
    // 18446744073709551616 and break both the text and the read-back comparison.
    interval.trigger = schedule_trigger::Interval{18446744073709551615ull};
    return {once, focus, interval};
}

// The strings are compared byte for byte, so a reordered key, a speed of 1.0 written as 1, or an
// escaped Japanese character fails the test. A deliberate format change has to update both
// literals.
TEST(SchemaScheduleWrite, ListIsByteExactInBothFormsAndReadsBack) {
    const auto list = sample_list();
    const std::string compact = write_json(list, JsonStyle::Compact);
    EXPECT_EQ(
        compact,
        R"([{"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","name":"朝","target_type":"macro",)"
        R"("target_id":"m","trigger":{"type":"once","run_at":"2024-06-01T00:00:00Z"},"speed":1.5,)"
        R"("loop_count":0,"enabled":false,"created_at":"2024-05-01T00:00:00.250Z",)"
        R"("last_run_at":"2024-05-02T00:00:00Z","next_run_at":"2024-06-01T00:00:00Z"},)"
        R"({"id":"f","name":"窓 \"タイトル\"","target_type":"script","target_id":"m",)"
        R"("trigger":{"type":"window_focus","title":"メモ帳"},"speed":1.0,"loop_count":4294967295,)"
        R"("enabled":true,"created_at":"2024-05-01T00:00:00.250Z","last_run_at":null,"next_run_at":null},)"
        R"({"id":"i","name":"窓 \"タイトル\"","target_type":"script","target_id":"m",)"
        R"("trigger":{"type":"interval","interval_secs":18446744073709551615},"speed":1.0,)"
        R"("loop_count":4294967295,"enabled":true,"created_at":"2024-05-01T00:00:00.250Z",)"
        R"("last_run_at":null,"next_run_at":null}])");
    const std::string pretty = write_json(list, JsonStyle::Pretty);
    // Only the first record is spelled out in pretty form; the pretty text of the full list is
    // checked by the read-back loop below.
    EXPECT_EQ(write_json(std::vector<Schedule>{list[0]}, JsonStyle::Pretty),
              R"([
  {
    "id": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",
    "name": "朝",
    "target_type": "macro",
    "target_id": "m",
    "trigger": {
      "type": "once",
      "run_at": "2024-06-01T00:00:00Z"
    },
    "speed": 1.5,
    "loop_count": 0,
    "enabled": false,
    "created_at": "2024-05-01T00:00:00.250Z",
    "last_run_at": "2024-05-02T00:00:00Z",
    "next_run_at": "2024-06-01T00:00:00Z"
  }
])");
    for (const std::string& text : {compact, pretty}) {
        auto read = read_schedule_list(text);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, list);
    }
    // An empty list stays on one line even in pretty style, with no line break between the
    // brackets.
    EXPECT_EQ(write_json(std::vector<Schedule>{}, JsonStyle::Pretty), "[]");
    EXPECT_TRUE(read_schedule_list("[]")->empty());
}

// JSON has no number for infinity, so the writer emits null, and the reader does not take null for
// speed. Such a record can therefore be written but not loaded again.
TEST(SchemaScheduleWrite, NonFiniteSpeedIsWrittenAsNullAndRefusedOnReading) {
    auto list = sample_list();
    // Keeps just the Once record, so the speed changed below is the only possible cause of the
    // refusal.
    list.resize(1);
    list[0].speed = std::numeric_limits<double>::infinity();
    const std::string text = write_json(list, JsonStyle::Compact);
    EXPECT_NE(text.find(R"("speed":null,)"), std::string::npos);
    auto read = read_schedule_list(text);
    ASSERT_FALSE(read.ok());
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // exact column open.
    EXPECT_EQ(read.error().message.rfind("invalid type: null, expected f64 at line 1 column ", 0),
              0u);
}

// The trigger's type key comes last here, so the reader has to hold the other trigger keys until
// it knows the variant. For an interval, run_at is then ignored, which is why its unparsable text
// does no harm. The unknown key "extra" is skipped as well.
TEST(SchemaScheduleRead, TriggerTagAnywhereOffsetsAndOptionalTimes) {
    auto read = read_schedule_list(
        R"([{"id":"x","name":"n","target_type":"macro","target_id":"t",)"
        R"("trigger":{"interval_secs":60,"run_at":"garbage?","type":"interval"},"speed":2,)"
        R"("loop_count":1,"enabled":true,"created_at":"2024-01-01T09:00:00+09:00","extra":1}])");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const Schedule& schedule = read->front();
    EXPECT_EQ(schedule.trigger, ScheduleTrigger(schedule_trigger::Interval{60}));
    // The input has the integer 2; it is accepted as a floating-point speed and written back as
    // 2.0 below.
    EXPECT_EQ(schedule.speed, 2.0);
    // Both run times are absent from the input, which reads the same as null; writing then spells
    // the nulls out.
    EXPECT_FALSE(schedule.last_run_at);
    EXPECT_FALSE(schedule.next_run_at);
    const std::string written = write_json(*read, JsonStyle::Compact);
    EXPECT_NE(written.find(R"("trigger":{"type":"interval","interval_secs":60},"speed":2.0,)"),
              std::string::npos);
    // The offset is folded into UTC: 09:00 at +09:00 is 00:00Z on the same day.
    EXPECT_NE(written.find(
                  R"("created_at":"2024-01-01T00:00:00Z","last_run_at":null,"next_run_at":null})"),
              std::string::npos);
}

// Each list built by the helper puts an intact record before the faulty one, so a reader that kept
// the good records and dropped the bad one would fail here.
TEST(SchemaScheduleRead, AFaultyRecordFailsTheWholeList) {
    const std::string good =
        R"({"id":"x","name":"n","target_type":"macro","target_id":"t","trigger":{"type":"once",)"
        R"("run_at":"2024-01-01T00:00:00Z"},"speed":1,"loop_count":1,"enabled":true,"created_at":"2024-01-01T00:00:00Z"})";
    // Swaps the first occurrence of "from" in the good record. That text must occur exactly as
    // written, because a failed find returns npos and replace then throws std::out_of_range.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return "[" + good + "," + text + "]";
    };
    struct Case {
        std::string text;
        std::string message_start;
    };
    // Most entries change one detail of the record. Where a type is swapped, the leftover run_at
    // stays in the trigger, and the expected error still concerns the new variant's own field. The
    // last entry bypasses the helper, since it needs a map where the list should be.
    const Case cases[] = {
        {with(R"(,"created_at":"2024-01-01T00:00:00Z")", ""),
         "missing field `created_at` at line 1 column "},
        {with(R"("macro")", R"("Macro")"),
         "unknown variant `Macro`, expected one of `macro`, `script` at"},
        {with(R"("type":"once",)", ""), "missing field `type` at line 1 column "},
        {with(R"("type":"once",)", R"("type":"once","type":"once",)"), "duplicate field `type` at"},
        {with(R"("type":"once")", R"("type":"daily")"),
         "unknown variant `daily`, expected one of `once`, `interval`, `window_focus` at"},
        {with(R"("type":"once",)", R"("type":"interval","interval_secs":60.0,)"),
         "invalid type: floating point `60.0`, expected u64 at"},
        {with(R"("type":"once",)", R"("type":"window_focus","title":null,)"),
         "invalid type: null, expected a string at"},
        {with(R"("run_at":"2024-01-01T00:00:00Z")", R"("run_at":"2024-01-01")"),
         "premature end of input at"},
        {with(R"("trigger":{"type":"once","run_at":"2024-01-01T00:00:00Z"})",
              R"("trigger":"once")"),
         "invalid type: string \"once\", expected internally tagged enum ScheduleTrigger at"},
        {with(R"("loop_count":1)", R"("loop_count":-1)"),
         "invalid value: integer `-1`, expected u32 at"},
        {with(R"("enabled":true)", R"("enabled":1)"),
         "invalid type: integer `1`, expected a boolean at"},
        {with(R"("speed":1)", R"("speed":"fast")"),
         "invalid type: string \"fast\", expected f64 at"},
        {R"({"id":"x"})", "invalid type: map, expected a sequence at line 1 column 1"},
    };
    for (const auto& item : cases) {
        auto read = read_schedule_list(item.text);
        ASSERT_FALSE(read.ok()) << item.text;
        // Prefix match again, so editing the good record does not force new column numbers.
        EXPECT_EQ(read.error().message.rfind(item.message_start, 0), 0u)
            << read.error().message << "\n  wanted: " << item.message_start;
    }
}

TEST(SchemaScheduleConstruct, NextRunFollowsTheTrigger) {
    // A Once time that has already passed is accepted and kept as next_run_at, neither refused nor
    // cleared.
    const Timestamp past = at("2000-01-01T00:00:00Z");
    auto once =
        Schedule::create("n", ScheduleTargetType::Macro, "t", schedule_trigger::Once{past}, 1.0, 1);
    ASSERT_TRUE(once.ok());
    EXPECT_EQ(once->next_run_at, past);
    EXPECT_TRUE(once->enabled);
    EXPECT_FALSE(once->last_run_at);
    EXPECT_TRUE(is_valid_uuid(once->id));

    auto interval = Schedule::create(" n ", ScheduleTargetType::Script, "t",
                                     schedule_trigger::Interval{90}, 2.5, 3);
    ASSERT_TRUE(interval.ok());
    // The name is stored with its surrounding spaces; creation does not trim it.
    EXPECT_EQ(interval->name, " n ");
    // The first run is counted from the record's own created_at. A second clock reading inside
    // create could differ from the first and break this equality.
    EXPECT_EQ(interval->next_run_at, add_seconds(interval->created_at, 90));

    auto focus = Schedule::create("n", ScheduleTargetType::Macro, "t",
                                  schedule_trigger::WindowFocus{"x"}, 1.0, 1);
    ASSERT_TRUE(focus.ok());
    // A window-focus trigger has no time to wait for, so next_run_at stays empty and is written as
    // null.
    EXPECT_FALSE(focus->next_run_at);
    EXPECT_NE(
        write_json(*focus, JsonStyle::Compact).find(R"("last_run_at":null,"next_run_at":null})"),
        std::string::npos);

    // An interval that would pass the last writable instant is refused, not wrapped.
    auto huge = Schedule::create("n", ScheduleTargetType::Macro, "t",
                                 schedule_trigger::Interval{UINT64_MAX}, 1.0, 1);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().message, "実行間隔が大きすぎます: 18446744073709551615 秒");
}

// These structs are only written here, never read back, so the literals alone fix their key names
// and order.
TEST(SchemaSchedulePayload, TriggeredPayloadIsCompact) {
    EXPECT_EQ(
        write_json(ScheduleTriggeredPayload{"s", ScheduleTargetType::Script, "t", 0.5, 2},
                   JsonStyle::Compact),
        R"({"schedule_id":"s","target_type":"script","target_id":"t","speed":0.5,"loop_count":2})");
    EXPECT_EQ(write_json(PlaybackProgress{3, 10}, JsonStyle::Compact),
              R"({"step_index":3,"total":10})");
}

}  // namespace
}  // namespace dovrenik
