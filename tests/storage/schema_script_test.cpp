/*
 * Checks the JSON form of scripts and of the script index, in both directions, along with the
 * creation of new scripts. Scripts are written in pretty and compact style, compared byte for byte
 * and read back to an equal value. Faulty input is matched against complete error messages,
 * including the column, so these tests also fix how far the reader gets before it gives up. The
 * index tests cover the shorter entries that ScriptMeta::from derives from a full script.
 */
#include <gtest/gtest.h>

#include "storage/json_reader.hpp"
#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

// Dereferences the parse result unchecked, so the literal must be a valid RFC 3339 time.
Timestamp at(const char* text) { return *parse_rfc3339(text); }

TEST(SchemaScriptWrite, PrettyAndCompactFormsAreByteExactAndReadBack) {
    ScriptData script;
    script.id = "11111111-2222-4333-8444-555555555555";
    script.name = "毎朝の確認";
    script.description = "";
    script.content = "CLICK 10, 20\nTYPE \"こんにちは\\n\"\r\n\x7f\x1f";
    script.created_at = at("2024-01-02T03:04:05.123456Z");
    // Nine fractional digits here against six in created_at: both must survive at full length, so
    // timestamps need nanosecond precision.
    script.updated_at = at("2024-01-02T03:04:05.123456789Z");
    script.folder = std::nullopt;
    const std::string pretty =
        "{\n"
        "  \"id\": \"11111111-2222-4333-8444-555555555555\",\n"
        "  \"name\": \"毎朝の確認\",\n"
        "  \"description\": \"\",\n"
        "  \"content\": \"CLICK 10, 20\\nTYPE \\\"こんにちは\\\\n\\\"\\r\\n\x7f\\u001f\",\n"
        "  \"created_at\": \"2024-01-02T03:04:05.123456Z\",\n"
        "  \"updated_at\": \"2024-01-02T03:04:05.123456789Z\",\n"
        "  \"folder\": null\n"
        "}";
    EXPECT_EQ(write_json(script, JsonStyle::Pretty), pretty);
    const std::string compact =
        "{\"id\":\"11111111-2222-4333-8444-555555555555\",\"name\":\"毎朝の確認\",\"description\":"
        "\"\","
        "\"content\":\"CLICK 10, 20\\nTYPE \\\"こんにちは\\\\n\\\"\\r\\n\x7f\\u001f\","
        "\"created_at\":\"2024-01-02T03:04:05.123456Z\","
        "\"updated_at\":\"2024-01-02T03:04:05.123456789Z\",\"folder\":null}";
    EXPECT_EQ(write_json(script, JsonStyle::Compact), compact);
    for (const std::string& text : {pretty, compact}) {
        auto read = read_script_data(text);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, script);
    }
    // An empty folder name is a value of its own and must not collapse into null on the way
    // through JSON.
    script.folder = "";
    EXPECT_EQ(read_script_data(write_json(script, JsonStyle::Pretty))->folder,
              std::optional<std::string>(""));
}

TEST(SchemaScriptRead, DefaultsExtrasAndFaults) {
    // Keys come in a different order from the written one, and the nested "extra" value has to be
    // skipped whole. Leaving out description gives an empty string, and leaving out folder gives
    // no folder.
    const std::string minimal =
        R"({"content":"","updated_at":"2024-01-01T00:00:00Z","name":"n","id":"i",)"
        R"("created_at":"2024-01-01T00:00:00Z","extra":[1,{"deep":null}]})";
    auto read = read_script_data(minimal);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->description, "");
    EXPECT_FALSE(read->folder);
    EXPECT_EQ(
        write_json(*read, JsonStyle::Compact),
        R"({"id":"i","name":"n","description":"","content":"","created_at":"2024-01-01T00:00:00Z",)"
        R"("updated_at":"2024-01-01T00:00:00Z","folder":null})");

    struct Case {
        std::string text;
        std::string message;
    };
    // The column is one past the last character consumed: in {"content":7} the 7 is character 12,
    // so the error says 13. For the repeated id the colon is already consumed, giving 16, and for
    // "[]" nothing is, giving 1. A null description is refused although a missing one is fine.
    // Wrong values are reported as soon as they are met, before missing fields, which is why these
    // short objects do not complain about the absent name.
    const Case cases[] = {
        {R"({"id":"i","name":"n","created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z"})",
         "missing field `content` at line 1 column 94"},
        {R"({"description":null})", "invalid type: null, expected a string at line 1 column 20"},
        {R"({"id":"i","id":"j"})", "duplicate field `id` at line 1 column 16"},
        {R"({"content":7})", "invalid type: integer `7`, expected a string at line 1 column 13"},
        {R"({"updated_at":"2024-01-01T00:00:00"})", "premature end of input at line 1 column 36"},
        {R"({"folder":false})",
         "invalid type: boolean `false`, expected a string at line 1 column 16"},
        {"[]", "invalid type: sequence, expected struct ScriptData at line 1 column 1"},
    };
    for (const auto& item : cases) {
        auto failed = read_script_data(item.text);
        ASSERT_FALSE(failed.ok()) << item.text;
        EXPECT_EQ(failed.error().message, item.message) << item.text;
    }
}

TEST(SchemaScriptIndex, VersionKeyIsIgnoredAndEntriesAreRequired) {
    ScriptIndex index;
    EXPECT_EQ(write_json(index, JsonStyle::Pretty), "{\n  \"entries\": []\n}");
    index.entries = {ScriptMeta{"a", "名", at("2024-01-01T00:00:00Z"), std::string("f")}};
    const std::string pretty = write_json(index, JsonStyle::Pretty);
    EXPECT_EQ(
        pretty,
        "{\n  \"entries\": [\n    {\n      \"id\": \"a\",\n      \"name\": \"名\",\n"
        "      \"updated_at\": \"2024-01-01T00:00:00Z\",\n      \"folder\": \"f\"\n    }\n  ]\n}");
    EXPECT_EQ(*read_script_index(pretty), index);
    // The bare entry list has its own form, an array without the surrounding "entries" object.
    EXPECT_EQ(write_json(index.entries, JsonStyle::Compact),
              R"([{"id":"a","name":"名","updated_at":"2024-01-01T00:00:00Z","folder":"f"}])");

    auto versioned = read_script_index(R"({"version":1,"entries":[]})");
    ASSERT_TRUE(versioned.ok());
    // The version key is dropped on reading, so writing the index again does not bring it back.
    EXPECT_EQ(write_json(*versioned, JsonStyle::Compact), R"({"entries":[]})");
    EXPECT_EQ(read_script_index(R"({"version":1})").error().message,
              "missing field `entries` at line 1 column 14");
    // Both entries lack updated_at, but reading stops at the first one, whose closing brace is
    // character 33; hence column 34.
    EXPECT_EQ(
        read_script_index(R"({"entries":[{"id":"a","name":"n"},{"id":"b"}]})").error().message,
        "missing field `updated_at` at line 1 column 34");
}

// Two scripts with the same name and content must still get different ids. Equal created_at and
// updated_at need a single clock reading, since two readings could differ.
TEST(SchemaScriptConstruct, NewScriptHasOneClockReadingAndAFreshId) {
    const ScriptData first = ScriptData::create("名", "WAIT 1");
    const ScriptData second = ScriptData::create("名", "WAIT 1");
    EXPECT_EQ(first.created_at, first.updated_at);
    EXPECT_TRUE(is_valid_uuid(first.id));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.content, "WAIT 1");
    EXPECT_EQ(first.description, "");
    EXPECT_FALSE(first.folder);
    const ScriptMeta meta = ScriptMeta::from(first);
    EXPECT_EQ(meta.id, first.id);
    EXPECT_EQ(meta.updated_at, first.updated_at);
    EXPECT_EQ(write_json(ScriptProgress{2, 3}, JsonStyle::Compact), R"({"step":2,"total":3})");
}

}  // namespace
}  // namespace dovrenik
