/*
 * Pins down the exact text the JSON writer produces, character by character. The free functions
 * for strings and doubles are checked alone through tables of input and expected output, then
 * JsonWriter is driven through begin, key, value and end calls and its accumulated text is
 * compared as a whole. One sample document goes through both the pretty and the compact style, so
 * the two layouts are held to the same sequence of calls.
 */
#include "common/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace dovrenik {
namespace {

// append_json_string adds to the end of its argument, so starting from an empty string leaves just
// the quoted literal to compare.
std::string json_quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonWriterStrings, EscapesOnlyQuoteBackslashAndControls) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The input starting with a zero byte passes its length, 3, because a std::string built from
    // the bare literal would end at that byte. DEL and UTF-8 text are expected to come through
    // byte for byte.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"/slash/", R"("/slash/")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"\x7f", "\"\x7f\""},
        {"日本語のマクロ", "\"日本語のマクロ\""},
        {"😀 emoji", "\"😀 emoji\""},
        {"", R"("")"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(json_quoted(item.input), item.expected) << item.expected;
}

TEST(JsonWriterNumbers, DoublesUseShortestRoundTripForm) {
    struct Case {
        double value;
        const char* expected;
    };
    // The table fixes where the notation switches: 1e15 is still written out in digits but 1e16 is
    // not, and 0.00001 is written out but 0.000001 becomes 1e-6. Whole numbers written out keep a
    // ".0", while exponent forms such as 1e16 do not gain one.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.85, "0.85"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {1.8446744073709552e19, "1.8446744073709552e19"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {5e-324, "5e-324"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(format_json_double(item.value), item.expected);
        // Since -0.0 == 0.0, reading the text back could not show a lost sign; only the text
        // comparison above covers this case.
        if (std::string(item.expected) != "-0.0") {
            EXPECT_EQ(std::strtod(format_json_double(item.value).c_str(), nullptr), item.value)
                << item.expected;
        }
    }
}

TEST(JsonWriterNumbers, NonFiniteIsNull) {
    EXPECT_EQ(format_json_double(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_json_double(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(format_json_double(-std::numeric_limits<double>::infinity()), "null");
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_array();
    writer.number(std::nan(""));
    // The smallest 64-bit value is spelled as a subtraction because 9223372036854775808 alone does
    // not fit a signed 64-bit literal.
    writer.integer(-9223372036854775807 - 1);
    writer.unsigned_integer(18446744073709551615ull);
    writer.end_array();
    EXPECT_EQ(writer.text(), "[null,-9223372036854775808,18446744073709551615]");
}

// Inside an object each value follows its key; inside an array values come without one. The sample
// puts empty containers beside filled ones because the pretty style keeps the empty ones on one
// line.
void write_sample(JsonWriter& writer) {
    writer.begin_object();
    writer.key("a");
    writer.integer(1);
    writer.key("empty_list");
    writer.begin_array();
    writer.end_array();
    writer.key("empty_object");
    writer.begin_object();
    writer.end_object();
    writer.key("list");
    writer.begin_array();
    writer.boolean(true);
    writer.begin_object();
    writer.key("k");
    writer.null();
    writer.end_object();
    writer.begin_array();
    writer.string("x");
    writer.end_array();
    writer.end_array();
    writer.end_object();
}

TEST(JsonWriterLayout, PrettyAndCompactForms) {
    JsonWriter pretty(JsonStyle::Pretty);
    write_sample(pretty);
    EXPECT_EQ(pretty.text(),
              "{\n"
              "  \"a\": 1,\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"list\": [\n"
              "    true,\n"
              "    {\n"
              "      \"k\": null\n"
              "    },\n"
              "    [\n"
              "      \"x\"\n"
              "    ]\n"
              "  ]\n"
              "}");
    JsonWriter compact(JsonStyle::Compact);
    write_sample(compact);
    EXPECT_EQ(compact.text(),
              R"({"a":1,"empty_list":[],"empty_object":{},"list":[true,{"k":null},["x"]]})");
}

TEST(JsonWriterLayout, StartDepthIndentsARecordInsideALargerDocument) {
    // With a start depth of 2 the closing brace lands at 4 spaces, the key at 6 and the array
    // element at 8. The opening brace gets no indentation, so the caller can place it after text
    // already on the line.
    JsonWriter writer(JsonStyle::Pretty, 2);
    writer.begin_object();
    writer.key("n");
    writer.begin_array();
    writer.integer(1);
    writer.end_array();
    writer.end_object();
    EXPECT_EQ(writer.text(),
              "{\n"
              "      \"n\": [\n"
              "        1\n"
              "      ]\n"
              "    }");
}

TEST(JsonWriterLayout, KeysAreEscapedLikeStrings) {
    JsonWriter writer(JsonStyle::Compact);
    writer.begin_object();
    writer.key("a\"b\n");
    // The raw text becomes the value as it stands: the brackets appear unquoted in the result,
    // where string() would have made a string of them.
    writer.raw("[1,2]");
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"a\"b\n":[1,2]})");
}

}  // namespace
}  // namespace dovrenik
