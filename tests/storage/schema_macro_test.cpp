/*
 * Pins the JSON form of macros, their steps and the macro index, and the exact messages for input
 * that is refused. One sample macro with each kind of step is written in both styles, read back
 * and reused by the index and embedding tests. Faults are checked with line and column, which
 * depend on when the reader notices them: wrong record values at once, wrong step fields only
 * after the whole step. Steps are also read from an already parsed JSON value, where messages have
 * no position, and macros from inside a larger document. The last tests rely on the sample's exact
 * layout, so changing it moves their expected lines.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "storage/json_reader.hpp"
#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

using namespace macro_event;

// Dereferences the parse result unchecked, so it may only be given text that is a valid RFC 3339
// time.
Timestamp at(const char* text) { return *parse_rfc3339(text); }

// The values are picked for their edge cases: quotes, a tab, a line break, a backslash and a
// control byte in the texts, negative coordinates, and each step kind once. The expected texts
// below must change together with it.
MacroData sample_macro() {
    MacroData macro;
    macro.version = 1;
    macro.id = "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b";
    macro.name = "ログイン \"手順\"\t1";
    macro.description = "行1\n行2\\\x01";
    macro.created_at = at("2024-05-01T08:00:00Z");
    // Half a second is written back as .500, while the whole second in created_at gets no fraction
    // at all.
    macro.updated_at = at("2024-05-01T08:00:00.5Z");
    // The wait holds 2^64 - 1, the largest u64. A detour through a double would round it and break
    // the round trip.
    macro.events = {KeyDown{0, 65},
                    KeyUp{16, 65},
                    MouseMove{5, -10, 2000},
                    MouseDown{7, MouseButton::Left},
                    MouseUp{8, MouseButton::Middle},
                    Scroll{9, 0, 0, -1, 3},
                    Wait{18446744073709551615ull}};
    // An empty folder name is a value of its own and must be written as "", not as null.
    macro.folder = "";
    macro.coord_origin = CoordOrigin{15, -3};
    return macro;
}

constexpr const char* sample_pretty =
    R"({
  "version": 1,
  "id": "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b",
  "name": "ログイン \"手順\"\t1",
  "description": "行1\n行2\\\u0001",
  "created_at": "2024-05-01T08:00:00Z",
  "updated_at": "2024-05-01T08:00:00.500Z",
  "events": [
    {
      "type": "key_down",
      "delay": 0,
      "vk": 65
    },
    {
      "type": "key_up",
      "delay": 16,
      "vk": 65
    },
    {
      "type": "mouse_move",
      "delay": 5,
      "x": -10,
      "y": 2000
    },
    {
      "type": "mouse_down",
      "delay": 7,
      "button": "left"
    },
    {
      "type": "mouse_up",
      "delay": 8,
      "button": "middle"
    },
    {
      "type": "scroll",
      "delay": 9,
      "x": 0,
      "y": 0,
      "delta_x": -1,
      "delta_y": 3
    },
    {
      "type": "wait",
      "delay": 18446744073709551615
    }
  ],
  "folder": "",
  "coord_origin": [
    15,
    -3
  ]
})";

constexpr const char* sample_compact =
    R"({"version":1,"id":"0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b","name":"ログイン \"手順\"\t1",)"
    R"("description":"行1\n行2\\\u0001","created_at":"2024-05-01T08:00:00Z",)"
    R"("updated_at":"2024-05-01T08:00:00.500Z","events":[{"type":"key_down","delay":0,"vk":65},)"
    R"({"type":"key_up","delay":16,"vk":65},{"type":"mouse_move","delay":5,"x":-10,"y":2000},)"
    R"({"type":"mouse_down","delay":7,"button":"left"},{"type":"mouse_up","delay":8,"button":"middle"},)"
    R"({"type":"scroll","delay":9,"x":0,"y":0,"delta_x":-1,"delta_y":3},)"
    R"({"type":"wait","delay":18446744073709551615}],"folder":"","coord_origin":[15,-3]})";

TEST(SchemaMacroWrite, PrettyAndCompactFormsAreByteExactAndReadBack) {
    const MacroData macro = sample_macro();
    EXPECT_EQ(write_json(macro, JsonStyle::Pretty), sample_pretty);
    EXPECT_EQ(write_json(macro, JsonStyle::Compact), sample_compact);
    // Both layouts must read to the same macro, and writing that again must give the pretty text,
    // so nothing depends on the blanks in the input.
    for (const char* text : {sample_pretty, sample_compact}) {
        auto read = read_macro_data(text);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, macro);
        EXPECT_EQ(write_json(*read, JsonStyle::Pretty), sample_pretty);
    }
}

TEST(SchemaMacroWrite, NewMacroHasDefaultsAndOneClockReading) {
    const MacroData macro = MacroData::create("名前");
    EXPECT_EQ(macro.version, 1u);
    EXPECT_TRUE(is_valid_uuid(macro.id));
    EXPECT_EQ(macro.id.size(), 36u);
    // Index 14 is the first digit of the third group, which holds the version in a UUID; 4 means a
    // random one.
    EXPECT_EQ(macro.id[14], '4');
    EXPECT_EQ(macro.id.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(macro.created_at, macro.updated_at);
    // One stamp fills both time fields of the expected text, which works only because the two
    // times are equal.
    const std::string stamp = format_rfc3339(macro.created_at);
    EXPECT_EQ(write_json(macro, JsonStyle::Pretty),
              "{\n  \"version\": 1,\n  \"id\": \"" + macro.id +
                  "\",\n  \"name\": \"名前\",\n  \"description\": \"\",\n  \"created_at\": \"" +
                  stamp + "\",\n  \"updated_at\": \"" + stamp +
                  "\",\n  \"events\": [],\n  \"folder\": null,\n  \"coord_origin\": null\n}");
    EXPECT_NE(MacroData::create("名前").id, macro.id);
}

TEST(SchemaMacroRead, AbsentAndNullOptionalsReadAsNone) {
    // Left without its closing brace so that each case can add its own tail. The two times are the
    // same instant, 09:00 at +09:00 and 00:00 in UTC.
    const std::string base =
        R"({"version":7,"id":"i","name":"n","created_at":"2024-01-01T09:00:00+09:00",)"
        R"("updated_at":"2024-01-01T00:00:00Z","events":[])";
    auto absent = read_macro_data(base + "}");
    ASSERT_TRUE(absent.ok()) << absent.error().message;
    EXPECT_EQ(absent->description, "");
    EXPECT_FALSE(absent->folder);
    EXPECT_FALSE(absent->coord_origin);
    EXPECT_EQ(absent->created_at, absent->updated_at);
    // The offset isn't kept: created_at comes back in UTC with Z. The fields absent from the input
    // are written out with their defaults.
    EXPECT_EQ(
        write_json(*absent, JsonStyle::Compact),
        R"({"version":7,"id":"i","name":"n","description":"","created_at":"2024-01-01T00:00:00Z",)"
        R"("updated_at":"2024-01-01T00:00:00Z","events":[],"folder":null,"coord_origin":null})");
    // Null counts as absent for folder and coord_origin. It isn't accepted for description, which
    // the record faults below check.
    auto nulls = read_macro_data(base + R"(,"folder":null,"coord_origin":null,"extra":{"x":[1]}})");
    ASSERT_TRUE(nulls.ok()) << nulls.error().message;
    EXPECT_EQ(*nulls, *absent);
    // The version is only read as a number; zero isn't refused or replaced.
    auto version_zero = read_macro_data(
        R"({"version":0,"id":"i","name":"n","created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z","events":[]})");
    EXPECT_EQ(version_zero->version, 0u);
}

TEST(SchemaMacroRead, StepTypeMayStandAnywhereAndForeignKeysAreDropped) {
    // The type stands first, last and in the middle, so the other fields must be held until it is
    // known. The third text also carries vk and button, which belong to other step kinds. The
    // first text is the form that all three must be written back in.
    const char* texts[] = {
        R"({"type":"mouse_move","delay":1,"x":2,"y":3})",
        R"({"delay":1,"x":2,"y":3,"type":"mouse_move"})",
        R"({"delay":1,"type":"mouse_move","y":3,"x":2,"vk":9,"button":"left","note":[{}]})",
    };
    for (const char* text : texts) {
        JsonReader reader(text);
        auto event = read_macro_event(reader);
        ASSERT_TRUE(event.ok()) << text << ": " << event.error().message;
        EXPECT_EQ(*event, MacroEvent(MouseMove{1, 2, 3}));
        EXPECT_EQ(write_json(*event, JsonStyle::Compact), texts[0]);
    }
    // vk is a real field of key steps, but a wait has no use for it, so it is dropped like an
    // unknown key.
    JsonReader wait_reader(R"({"type":"wait","delay":4,"vk":65})");
    EXPECT_EQ(write_json(*read_macro_event(wait_reader), JsonStyle::Compact),
              R"({"type":"wait","delay":4})");
}

// A one-step macro whose step is `step`, on one line, so columns are easy to count.
std::string macro_with_step(const std::string& step) {
    return R"({"version":1,"id":"i","name":"n","created_at":"2024-01-01T00:00:00Z",)"
           R"("updated_at":"2024-01-01T00:00:00Z","events":[)" +
           step + "]}";
}

// Column of the character just after `step` inside macro_with_step.
std::size_t after_step(const std::string& step) {
    // With an empty step the text ends in "]}", so its size less 2 is the number of characters
    // before the step, here 115. For {"delay":1}, 11 characters long, the result is 115 + 11 + 1 =
    // 127.
    return macro_with_step("").size() - 2 + step.size() + 1;
}

TEST(SchemaMacroRead, StepFaultsFoundAtTheEndPointJustAfterTheStep) {
    struct Case {
        std::string step;
        std::string message;
    };
    // The position is the same wherever the bad value stands in the step, because the fields are
    // checked after the closing brace. Integers must be written as integers: 1.0 and 1e3 are
    // refused although they are whole. The range cases lie one past the limit, such as 4294967296
    // for u32 and -2147483649 for i32. When several fields are missing, as in the scroll, delay is
    // named first.
    const Case cases[] = {
        {R"({"type":"key_down","delay":1})", "missing field `vk`"},
        {R"({"type":"scroll"})", "missing field `delay`"},
        {R"({"delay":1})", "missing field `type`"},
        {R"({"type":"wait","delay":1,"delay":2})", "duplicate field `delay`"},
        {R"({"type":"wait","delay":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"type":"wait","delay":1.0})", "invalid type: floating point `1.0`, expected u64"},
        {R"({"type":"wait","delay":1e3})", "invalid type: floating point `1000.0`, expected u64"},
        {R"({"type":"wait","delay":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"type":"wait","delay":"5"})", "invalid type: string \"5\", expected u64"},
        {R"({"type":"wait","delay":null})", "invalid type: null, expected u64"},
        {R"({"type":"key_up","delay":0,"vk":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"mouse_move","delay":0,"x":2147483648,"y":0})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"type":"mouse_move","delay":0,"x":0,"y":-2147483649})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"type":"scroll","delay":0,"x":0,"y":0,"delta_x":[],"delta_y":0})",
         "invalid type: sequence, expected i32"},
        {R"({"type":"mouse_down","delay":0,"button":"Left"})",
         "unknown variant `Left`, expected one of `left`, `right`, `middle`"},
        {R"({"type":"mouse_up","delay":0,"button":1})",
         "invalid type: integer `1`, expected string or map"},
    };
    for (const auto& item : cases) {
        auto read = read_macro_data(macro_with_step(item.step));
        ASSERT_FALSE(read.ok()) << item.step;
        EXPECT_EQ(read.error().message,
                  item.message + " at line 1 column " + std::to_string(after_step(item.step)))
            << item.step;
    }
}

// A repeated key is noticed once its colon has been taken.
TEST(SchemaMacroRead, TagFaultsPointJustAfterTheTag) {
    struct Case {
        std::string step;
        std::size_t column_in_step;  // 1-based column inside the step text
        std::string message;
    };
    // The tag is checked as soon as it is read, so the position falls inside the step. In
    // {"type":"KEY_DOWN" the value ends at column 18, which gives 19. The repeated type is found
    // after its colon at column 32, which gives 33.
    const Case cases[] = {
        {R"({"type":"KEY_DOWN","delay":0,"vk":1})", 19,
         "unknown variant `KEY_DOWN`, expected one of `key_down`, `key_up`, `mouse_move`, "
         "`mouse_down`, `mouse_up`, `scroll`, `wait`"},
        {R"({"type":3})", 10, "invalid type: integer `3`, expected variant identifier"},
        {R"({"type":"wait","delay":0,"type":"wait"})", 33, "duplicate field `type`"},
        {R"("wait")", 7,
         "invalid type: string \"wait\", expected internally tagged enum MacroEvent"},
    };
    // This is the count of characters before the step, 115, so adding a 1-based column inside the
    // step gives the column in the line: 115 + 19 = 134 for the first case.
    const std::size_t step_start = macro_with_step("").size() - 2;
    for (const auto& item : cases) {
        auto read = read_macro_data(macro_with_step(item.step));
        ASSERT_FALSE(read.ok()) << item.step;
        EXPECT_EQ(read.error().message, item.message + " at line 1 column " +
                                            std::to_string(step_start + item.column_in_step))
            << item.step;
    }
}

TEST(SchemaMacroRead, RecordFaultsWithPositions) {
    // A complete set of required fields without the closing brace; the last cases append their own
    // endings and count columns from here.
    const std::string head =
        R"({"version":1,"id":"i","name":"n","created_at":"2024-01-01T00:00:00Z",)"
        R"("updated_at":"2024-01-01T00:00:00Z","events":[])";
    const std::size_t end_of_head = head.size();
    struct Case {
        std::string text;
        std::string message;
    };
    // A wrong value is reported where it stands, even if required fields are missing too:
    // {"version":-3} complains about -3, not about id. Missing fields show up only after the
    // closing brace, and the first one is named. Keys are case-sensitive, so Version is dropped as
    // unknown and version is missing. For coord_origin, too few numbers are noticed after the
    // closing bracket, but a third one is reported at its own first character, column 34.
    const Case cases[] = {
        {R"({"id":"i"})", "missing field `version` at line 1 column 11"},
        {R"({"version":1,"id":"i","name":"n","created_at":"2024-01-01T00:00:00Z","events":[]})",
         "missing field `updated_at` at line 1 column 82"},
        {R"({"Version":1})", "missing field `version` at line 1 column 14"},
        {R"({"version":1,"version":1})", "duplicate field `version` at line 1 column 24"},
        {R"({"version":-3})", "invalid value: integer `-3`, expected u32 at line 1 column 14"},
        {R"({"version":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 15"},
        {R"({"version":1,"description":null})",
         "invalid type: null, expected a string at line 1 column 32"},
        {R"({"version":1,"events":null})",
         "invalid type: null, expected a sequence at line 1 column 27"},
        {R"({"version":1,"created_at":"yesterday"})",
         "input contains invalid characters at line 1 column 38"},
        {R"({"version":1,"created_at":1})",
         "invalid type: integer `1`, expected an RFC 3339 formatted date and time string at line 1 "
         "column 28"},
        {R"({"version":1,"folder":5})",
         "invalid type: integer `5`, expected a string at line 1 column 24"},
        {R"({"version":1,"coord_origin":[1]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 32"},
        {R"({"version":1,"coord_origin":[]})",
         "invalid length 0, expected a tuple of size 2 at line 1 column 31"},
        {R"({"version":1,"coord_origin":[1,2,3]})", "trailing characters at line 1 column 34"},
        {R"({"version":1,"coord_origin":{"x":1}})",
         "invalid type: map, expected a tuple of size 2 at line 1 column 29"},
        {R"({"version":1,"coord_origin":[1,2.5]})",
         "invalid type: floating point `2.5`, expected i32 at line 1 column 35"},
        {"[1,\"i\"]", "invalid type: sequence, expected struct MacroData at line 1 column 1"},
        {head + "} {}", "trailing characters at line 1 column " + std::to_string(end_of_head + 3)},
        {head + ",\"name\":\"again\"}",
         "duplicate field `name` at line 1 column " + std::to_string(end_of_head + 9)},
    };
    for (const auto& item : cases) {
        auto read = read_macro_data(item.text);
        ASSERT_FALSE(read.ok()) << item.text;
        EXPECT_EQ(read.error().message, item.message) << item.text;
    }
}

TEST(SchemaMacroRead, PrettyFilePositionsCountLines) {
    std::string text = sample_pretty;
    // The second step's vk (line 17) becomes a fraction.
    text.replace(text.find("\"vk\": 65\n    },\n    {\n      \"type\": \"mouse_move\""), 8,
                 "\"vk\": 6.5");
    auto read = read_macro_data(text);
    ASSERT_FALSE(read.ok());
    // Found after the step was read: just after its closing brace on line 18.
    EXPECT_EQ(read.error().message,
              "invalid type: floating point `6.5`, expected u32 at line 18 column 6");

    std::string three = sample_pretty;
    three.replace(three.find("-3\n  ]"), 2, "-3,\n    4");
    EXPECT_EQ(read_macro_data(three).error().message, "trailing characters at line 52 column 5");
}

TEST(SchemaMacroRead, SignedRangeEndsAreAccepted) {
    // Both ends of the i32 range are valid, next to the refused values one step beyond. A delta of
    // -0 reads as plain 0.
    JsonReader reader(
        R"({"type":"scroll","delay":0,"x":-2147483648,"y":2147483647,"delta_x":0,"delta_y":-0})");
    auto event = read_macro_event(reader);
    ASSERT_TRUE(event.ok()) << event.error().message;
    EXPECT_EQ(*event, MacroEvent(Scroll{0, INT32_MIN, INT32_MAX, 0, 0}));
}

TEST(SchemaMacroRead, CommandArgumentStepHasTheSameRulesWithoutPosition) {
    using nlohmann::json;
    // A parsed JSON value no longer knows where its parts stood in the text, so this overload
    // returns the bare message without line and column.
    EXPECT_EQ(*read_macro_event(json::parse(R"({"delay":3,"vk":13,"type":"key_down"})")),
              MacroEvent(KeyDown{3, 13}));
    struct Case {
        const char* argument;
        const char* message;
    };
    // The wording matches the text reader's, including the refusal of 1.0 and of names in the
    // wrong case. The last two cases show that an array or null in place of the object is refused
    // as a whole.
    const Case cases[] = {
        {R"({"type":"key_down","delay":3})", "missing field `vk`"},
        {R"({"type":"Wait","delay":3})",
         "unknown variant `Wait`, expected one of `key_down`, `key_up`, `mouse_move`, "
         "`mouse_down`, "
         "`mouse_up`, `scroll`, `wait`"},
        {R"({"type":"wait","delay":1.0})", "invalid type: floating point `1.0`, expected u64"},
        {R"({"type":"wait","delay":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"type":"mouse_down","delay":0,"button":"LEFT"})",
         "unknown variant `LEFT`, expected one of `left`, `right`, `middle`"},
        {R"([1,2])", "invalid type: sequence, expected internally tagged enum MacroEvent"},
        {R"(null)", "invalid type: null, expected internally tagged enum MacroEvent"},
    };
    for (const auto& item : cases) {
        auto event = read_macro_event(json::parse(item.argument));
        ASSERT_FALSE(event.ok()) << item.argument;
        EXPECT_EQ(event.error().message, item.message);
    }
}

TEST(SchemaMacroIndex, RoundTripAndMetaFromMacro) {
    MacroData macro = sample_macro();
    const MacroMeta meta = MacroMeta::from(macro);
    // Counted from the sample's seven steps when the meta is made.
    EXPECT_EQ(meta.event_count, 7u);
    EXPECT_EQ(meta.folder, std::optional<std::string>(""));
    MacroIndex index;
    EXPECT_EQ(write_json(index, JsonStyle::Pretty), "{\n  \"version\": 1,\n  \"entries\": []\n}");
    // The second entry has no folder, so the output shows null beside the empty name of the first.
    index.entries = {meta, MacroMeta{"b", "二", 0, at("2024-01-01T00:00:00Z"), std::nullopt}};
    const std::string pretty = write_json(index, JsonStyle::Pretty);
    EXPECT_EQ(pretty,
              "{\n  \"version\": 1,\n  \"entries\": [\n    {\n      \"id\": "
              "\"0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b\",\n      \"name\": \"ログイン "
              "\\\"手順\\\"\\t1\",\n      \"event_count\": 7,\n      \"updated_at\": "
              "\"2024-05-01T08:00:00.500Z\",\n      \"folder\": \"\"\n    },\n    {\n      \"id\": "
              "\"b\",\n      \"name\": \"二\",\n      \"event_count\": 0,\n      \"updated_at\": "
              "\"2024-01-01T00:00:00Z\",\n      \"folder\": null\n    }\n  ]\n}");
    EXPECT_EQ(*read_macro_index(pretty), index);
    // The entries alone are written as a bare array, without the version and the surrounding
    // object.
    EXPECT_EQ(
        write_json(index.entries, JsonStyle::Compact),
        R"([{"id":"0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b","name":"ログイン \"手順\"\t1","event_count":7,)"
        R"("updated_at":"2024-05-01T08:00:00.500Z","folder":""},{"id":"b","name":"二","event_count":0,)"
        R"("updated_at":"2024-01-01T00:00:00Z","folder":null}])");
    // An event_count read from the index is used as it stands.
    auto stale = read_macro_index(
        R"({"version":3,"entries":[{"id":"a","name":"n","event_count":99,"updated_at":"2024-01-01T00:00:00Z"}]})");
    ASSERT_TRUE(stale.ok());
    EXPECT_EQ(stale->entries[0].event_count, 99u);
    EXPECT_EQ(stale->version, 3u);
    EXPECT_EQ(read_macro_index(R"({"version":1})").error().message,
              "missing field `entries` at line 1 column 14");
    // Unlike folder, event_count is required. The entry's closing brace is at column 81, so the
    // fault is placed at 82.
    EXPECT_EQ(
        read_macro_index(
            R"({"version":1,"entries":[{"id":"a","name":"n","updated_at":"2024-01-01T00:00:00Z"}]})")
            .error()
            .message,
        "missing field `event_count` at line 1 column 82");
}

TEST(SchemaMacroIdentifiers, UuidFormCheck) {
    // Only the form counts: either letter case passes, and so do the all-zero id and one whose
    // version digit is 6.
    const char* valid[] = {
        "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b", "0F8E4C1A-3B2D-4E5F-9A6B-7C8D9E0F1A2B",
        "00000000-0000-0000-0000-000000000000", "aBcDeF01-2345-6789-abcd-ef0123456789"};
    // The form is hex groups of 8-4-4-4-12 digits and nothing around them. Two of these have the
    // right length of 36 with a hyphen out of place, so a check of length and characters alone
    // would let them in. The last one is 36 characters but 37 bytes, because its final letter
    // takes two bytes in UTF-8.
    const char* invalid[] = {"",
                             "0f8e4c1a3b2d4e5f9a6b7c8d9e0f1a2b",
                             "{0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b}",
                             " 0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b",
                             "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b ",
                             "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2g",
                             "0f8e4c1a-3b2d-4e5f-9a6b",
                             "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b-00",
                             "0f8e4c1a--3b2d-4e5f-9a6b-7c8d9e0f1a2",
                             "-0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b",
                             "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2b-",
                             "0f8e4c1-a3b2d-4e5f-9a6b-7c8d9e0f1a2b",
                             "../../../../etc/passwd-0000-0000-0000",
                             "0f8e4c1a-3b2d-4e5f-9a6b-7c8d9e0f1a2\xc3\xa9"};
    for (const char* text : valid) EXPECT_TRUE(is_valid_uuid(text)) << text;
    for (const char* text : invalid) EXPECT_FALSE(is_valid_uuid(text)) << text;
    // Repeated because new ids vary. Index 19 starts the fourth group, where a version 4 UUID
    // allows only 8, 9, a or b.
    for (int i = 0; i < 100; ++i) {
        const std::string id = new_uuid();
        ASSERT_TRUE(is_valid_uuid(id));
        ASSERT_EQ(id[14], '4');
        ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos);
    }
}

}  // namespace
}  // namespace dovrenik

namespace dovrenik {
namespace {

// A backup-like document: the macro is written at the depth where it stands, and read
// from a reader positioned inside the larger document, faults placed in that document.
TEST(SchemaMacroEmbedded, WrittenAtItsDepthAndReadInPlace) {
    MacroData macro = sample_macro();
    // Keeps only the key_down step, so "vk": 65 occurs once in the document and the replacement
    // further down hits the right place.
    macro.events.resize(1);
    JsonWriter writer(JsonStyle::Pretty);
    writer.begin_object();
    writer.key("macros");
    writer.begin_array();
    // The macro goes through the writer that is already two levels deep, so its indentation must
    // follow from the writer's state.
    write_value(writer, macro);
    writer.end_array();
    writer.end_object();
    const std::string document = writer.take();

    std::string expected = write_json(macro, JsonStyle::Pretty);
    std::string indented = "    ";
    // Shifts each line of the standalone form by four blanks, the depth of an array element here.
    // This works on raw line breaks because those inside strings are written as the two characters
    // \n and so aren't touched.
    for (const char c : expected) {
        indented.push_back(c);
        if (c == '\n') indented += "    ";
    }
    EXPECT_EQ(document, "{\n  \"macros\": [\n" + indented + "\n  ]\n}");

    // The steps down to the macro must come in this order, since the reader only moves forward:
    // open the record, take the key, open the array, then ask for an element. Only then does
    // read_macro_data find the macro next.
    JsonReader reader(document);
    ASSERT_TRUE(begin_record(reader, "struct ExportBundle").ok());
    ASSERT_EQ(**reader.next_key(), "macros");
    ASSERT_TRUE(begin_sequence(reader).ok());
    ASSERT_TRUE(*reader.next_element());
    auto read = read_macro_data(reader);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, macro);
    // Reading the macro must stop right after its closing brace. The enclosing loops can then see
    // the end of the array and of the object, and finish confirms that nothing follows.
    EXPECT_FALSE(*reader.next_element());
    EXPECT_FALSE(reader.next_key()->has_value());
    EXPECT_TRUE(reader.finish().ok());

    std::string broken = document;
    broken.replace(broken.find("\"vk\": 65"), 8, "\"vk\": -65");
    JsonReader broken_reader(broken);
    ASSERT_TRUE(begin_record(broken_reader, "struct ExportBundle").ok());
    (void)broken_reader.next_key();
    ASSERT_TRUE(begin_sequence(broken_reader).ok());
    ASSERT_TRUE(*broken_reader.next_element());
    // Line 15 holds the step's closing brace, indented by eight blanks.
    EXPECT_EQ(read_macro_data(broken_reader).error().message,
              "invalid value: integer `-65`, expected u32 at line 15 column 10");
}

}  // namespace
}  // namespace dovrenik
