/*
 * Pins the JSON text of AppSettings in both directions: what write_json produces and what
 * read_app_settings accepts or rejects. The write tests fix key order, indentation and number
 * spelling, then feed the text back through the reader. The read tests show that absent keys fall
 * back to the struct's defaults, while one unusable value fails the whole read with a message that
 * ends in line and column.
 */
#include <gtest/gtest.h>

#include <limits>

#include "storage/schema.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

TEST(SchemaSettingsWrite, DefaultsAreByteExact) {
    const AppSettings defaults;
    EXPECT_EQ(write_json(defaults, JsonStyle::Pretty),
              "{\n"
              "  \"record_hotkey\": \"F9\",\n"
              "  \"play_hotkey\": \"F5\",\n"
              "  \"pause_hotkey\": \"F6\",\n"
              "  \"find_image_threshold\": 0.85,\n"
              "  \"mouse_move_interval_ms\": 0,\n"
              "  \"use_relative_coords\": false,\n"
              "  \"mcp_port\": 39000\n"
              "}");
    EXPECT_EQ(
        write_json(defaults, JsonStyle::Compact),
        R"({"record_hotkey":"F9","play_hotkey":"F5","pause_hotkey":"F6","find_image_threshold":0.85,)"
        R"("mouse_move_interval_ms":0,"use_relative_coords":false,"mcp_port":39000})");
}

TEST(SchemaSettingsWrite, RoundTripOfEveryFieldAtItsRangeEnd) {
    AppSettings settings;
    settings.record_hotkey = "Ctrl+\"F9\"";
    settings.play_hotkey = "";
    settings.pause_hotkey = "変換";
    settings.find_image_threshold = 1.0;
    settings.mouse_move_interval_ms = 18446744073709551615ull;
    settings.use_relative_coords = true;
    settings.mcp_port = 65535;
    const std::string text = write_json(settings, JsonStyle::Pretty);
    EXPECT_NE(text.find("\"find_image_threshold\": 1.0,"), std::string::npos);
    auto read = read_app_settings(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, settings);
    EXPECT_EQ(write_json(*read, JsonStyle::Pretty), text);

    // NaN has no JSON number, so it is written as null, which the reader refuses for a double.
    // This comes last because NaN is unequal to itself and would break the equality check above.
    settings.find_image_threshold = std::numeric_limits<double>::quiet_NaN();
    const std::string with_null = write_json(settings, JsonStyle::Compact);
    EXPECT_NE(with_null.find(R"("find_image_threshold":null,)"), std::string::npos);
    EXPECT_FALSE(read_app_settings(with_null).ok());
}

TEST(SchemaSettingsRead, AbsentKeysTakeTheirDefaults) {
    EXPECT_EQ(*read_app_settings("{}"), AppSettings{});
    // Key lookup is case-sensitive: had Record_hotkey matched record_hotkey, the integer 5 would
    // have failed the read as a non-string.
    EXPECT_EQ(*read_app_settings(" {\"theme\": \"dark\", \"Record_hotkey\": 5}\n"), AppSettings{});
    // An integer literal is accepted for the double field, so 1 reads as 1.0.
    auto partial = read_app_settings(R"({"mcp_port":40000,"find_image_threshold":1})");
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial->mcp_port, 40000);
    EXPECT_EQ(partial->find_image_threshold, 1.0);
    EXPECT_EQ(partial->record_hotkey, "F9");
}

TEST(SchemaSettingsRead, OneBadValueFailsTheDocument) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Columns count from 1, and a rejected number, string or null is reported at the character
    // after it: in {"mcp_port":70000} the digits fill columns 13 to 17, so the error names 18. The
    // duplicate key is reported at column 35, where its second value starts. The integer
    // 18446744073709551616 is 2^64, one above the u64 range, so it is treated as a floating point
    // number and fails by type instead of by value.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"  \n ", "EOF while parsing a value at line 2 column 2"},
        {R"({"mcp_port":70000})",
         "invalid value: integer `70000`, expected u16 at line 1 column 18"},
        {R"({"mcp_port":39000.5})",
         "invalid type: floating point `39000.5`, expected u16 at line 1 column 20"},
        {R"({"mcp_port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 15"},
        {R"({"record_hotkey":null})", "invalid type: null, expected a string at line 1 column 22"},
        {R"({"find_image_threshold":null})",
         "invalid type: null, expected f64 at line 1 column 29"},
        {R"({"find_image_threshold":"0.9"})",
         "invalid type: string \"0.9\", expected f64 at line 1 column 30"},
        {R"({"mouse_move_interval_ms":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 47"},
        {R"({"use_relative_coords":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 29"},
        {R"({"play_hotkey":"F1","play_hotkey":"F2"})",
         "duplicate field `play_hotkey` at line 1 column 35"},
        {R"({} {})", "trailing characters at line 1 column 4"},
        {R"(["F9"])", "invalid type: sequence, expected struct AppSettings at line 1 column 1"},
    };
    for (const auto& item : cases) {
        auto read = read_app_settings(item.text);
        ASSERT_FALSE(read.ok()) << item.text;
        EXPECT_EQ(read.error().message, item.message) << item.text;
    }
}

}  // namespace
}  // namespace dovrenik
