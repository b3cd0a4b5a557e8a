/*
 * Pins the JSON form of the log entry list and of the image list. Log entries are written in both
 * styles and compared byte for byte, then read back; faulty texts must give an exact message with
 * line and column. Image entries are only written here. Because comparisons are on whole strings,
 * a change in key order, spacing or escaping fails these tests.
 */
#include <gtest/gtest.h>

#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

TEST(SchemaLogWrite, EntriesAreByteExactAndReadBack) {
    // The second entry has empty strings, which are still written as keys, and a status whose
    // quotes and line break must be escaped.
    const std::vector<LogEntry> entries = {
        {"e1", "毎朝の確認", "script", "2024-05-01T08:00:00.123+00:00", "ok"},
        {"e2", "", "", "2024-05-01T07:00:00+00:00", "\"quoted\"\n"},
    };
    const std::string pretty = write_json(entries, JsonStyle::Pretty);
    EXPECT_EQ(pretty,
              "[\n"
              "  {\n"
              "    \"id\": \"e1\",\n"
              "    \"name\": \"毎朝の確認\",\n"
              "    \"target_type\": \"script\",\n"
              "    \"started_at\": \"2024-05-01T08:00:00.123+00:00\",\n"
              "    \"status\": \"ok\"\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"e2\",\n"
              "    \"name\": \"\",\n"
              "    \"target_type\": \"\",\n"
              "    \"started_at\": \"2024-05-01T07:00:00+00:00\",\n"
              "    \"status\": \"\\\"quoted\\\"\\n\"\n"
              "  }\n"
              "]");
    EXPECT_EQ(
        write_json(entries, JsonStyle::Compact),
        R"([{"id":"e1","name":"毎朝の確認","target_type":"script","started_at":"2024-05-01T08:00:00.123+00:00","status":"ok"},)"
        R"({"id":"e2","name":"","target_type":"","started_at":"2024-05-01T07:00:00+00:00","status":"\"quoted\"\n"}])");
    EXPECT_EQ(*read_log_entries(pretty), entries);
    // An empty list has no line breaks even in the pretty style.
    EXPECT_EQ(write_json(std::vector<LogEntry>{}, JsonStyle::Pretty), "[]");
    EXPECT_TRUE(read_log_entries("[]")->empty());
}

TEST(SchemaLogRead, EveryKeyIsARequiredStringAndExtrasAreDropped) {
    // Keys come in reverse order with a nested extra one; writing the result puts them back in the
    // fixed order without it.
    auto extra = read_log_entries(
        R"([{"status":"ok","started_at":"x","target_type":"macro","name":"n","id":"i","note":{"a":[]}}])");
    ASSERT_TRUE(extra.ok()) << extra.error().message;
    EXPECT_EQ(write_json(*extra, JsonStyle::Compact),
              R"([{"id":"i","name":"n","target_type":"macro","started_at":"x","status":"ok"}])");
    struct Case {
        const char* text;
        const char* message;
    };
    // Columns are 1-based. A wrong scalar is reported just after it: in [{"id":1}] the 1 is at
    // column 8, so the error says 9. A wrong object is reported at its opening brace, hence column
    // 1. The missing status is noticed after the closing brace at column 57, so it gives 58.
    const Case cases[] = {
        {R"([{"id":"i","name":"n","target_type":"t","started_at":"s"}])",
         "missing field `status` at line 1 column 58"},
        {R"([{"id":"i","id":"j"}])", "duplicate field `id` at line 1 column 17"},
        {R"([{"id":1}])", "invalid type: integer `1`, expected a string at line 1 column 9"},
        {R"({"entries":[]})", "invalid type: map, expected a sequence at line 1 column 1"},
        {R"(["entry"])",
         "invalid type: string \"entry\", expected struct LogEntry at line 1 column 9"},
        {"[", "EOF while parsing a list at line 1 column 2"},
    };
    for (const auto& item : cases) {
        auto read = read_log_entries(item.text);
        ASSERT_FALSE(read.ok()) << item.text;
        EXPECT_EQ(read.error().message, item.message) << item.text;
    }
}

// The comparison fixes name before filename and leaves non-ASCII text unescaped.
TEST(SchemaImageList, NameThenFilename) {
    EXPECT_EQ(write_json(std::vector<ImageMeta>{{"ボタン", "ボタン.png"}, {"a", "a.png"}},
                         JsonStyle::Compact),
              R"([{"name":"ボタン","filename":"ボタン.png"},{"name":"a","filename":"a.png"}])");
    EXPECT_EQ(write_json(std::vector<ImageMeta>{}, JsonStyle::Compact), "[]");
}

}  // namespace
}  // namespace dovrenik
