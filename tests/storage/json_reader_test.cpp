/*
 * Pins down the JSON reader's grammar, positions, depth limit and number classes, largely by exact
 * error text. Syntax tests send a document through skip_value and finish; value tests pull
 * elements one at a time, where next_element must come before a read and returns false at the
 * closing bracket. Lines and columns start at 1, and where the text ends too early the column is
 * one past the last character.
 */
#include "storage/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dovrenik {
namespace {

// Reads one whole document of any shape, as a file reader would.
Status read_document(std::string_view text) {
    JsonReader reader(text);
    // A fault in the value returns here; finish runs after a complete value and rejects whatever
    // but white space follows it.
    TRY_STATUS(reader.skip_value());
    return reader.finish();
}

TEST(JsonReaderSyntax, FaultsCarryTheLineAndColumnWhereTheyWereNoticed) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The column is where the fault shows, not where the token began: in "[tru]" it is 5, the
    // bracket found in place of 'e', and in "[01]" it is 3, the digit after the zero. A number out
    // of range is the exception and points at its start, so "[1e400]" gives 2. A lone surrogate is
    // noticed after its four digits, at column 9. A newline starts again at column 1.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"   \n  ", "EOF while parsing a value at line 2 column 3"},
        {"{\"a\": 1} x", "trailing characters at line 1 column 10"},
        {"[1] [2]", "trailing characters at line 1 column 5"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        {"[1,\n]", "trailing comma at line 2 column 1"},
        {"{a: 1}", "key must be a string at line 1 column 2"},
        {"{\"a\": }", "expected value at line 1 column 7"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"nul", "EOF while parsing a value at line 1 column 4"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"[-]", "invalid number at line 1 column 3"},
        {"[1e]", "invalid number at line 1 column 4"},
        {"[1e400]", "number out of range at line 1 column 2"},
        {"[\"abc", "EOF while parsing a string at line 1 column 6"},
        {"[\"a\tb\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"[\"\\x\"]", "invalid escape at line 1 column 4"},
        {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
        {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
        {"[\"\\udc00\"]", "lone trailing surrogate in hex escape at line 1 column 9"},
        {"[\"\xff\"]", "invalid UTF-8 in string at line 1 column 3"},
        {"[\"\xe6\x97\"]", "invalid UTF-8 in string at line 1 column 3"},
        {"{\"a\": [1, 2}", "expected `,` or `]` at line 1 column 12"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
        // Columns count characters, not bytes: each of the three kanji is one column.
        {"{\"名前\": \"日本\" x}", "expected `,` or `}` at line 1 column 13"},
        {"{\n  \"a\": 1,\n  \"b\": [\n    true,\n    nope\n  ]\n}",
         "expected ident at line 5 column 6"},
    };
    for (const auto& item : cases) {
        const Status status = read_document(item.text);
        ASSERT_FALSE(status.ok()) << item.text;
        EXPECT_EQ(status.error().message, item.message) << item.text;
    }
}

TEST(JsonReaderSyntax, AcceptsEveryValueShape) {
    const char* documents[] = {
        "null",
        " true ",
        "\n[]\n",
        "{}",
        "-0",
        "[1.5e-3, -2E+2, 0.0, 18446744073709551616]",
        R"({"a": {"b": [{"c": null}, []]}, "d": "\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t"})",
    };
    for (const char* text : documents) {
        const Status status = read_document(text);
        EXPECT_TRUE(status.ok()) << text << ": " << status.error().message;
    }
}

TEST(JsonReaderDepth, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    for (const char bracket : {'[', '{'}) {
        std::string text;
        // 200,000 open levels would exhaust the stack of a reader that recursed without a limit.
        for (int i = 0; i < 200'000; ++i) text += bracket == '[' ? "[" : "{\"k\":";
        const Status status = read_document(text);
        ASSERT_FALSE(status.ok());
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. It stops before the column because an object level takes five characters and an
        // array level one.
        EXPECT_EQ(status.error().message.rfind(
                      "nesting deeper than 128 levels is not accepted at line 1", 0),
                  0u)
            << status.error().message;
    }
    // Exactly max_depth levels pass. One more fails at the opening bracket that exceeds the limit,
    // the 129th character.
    std::string limit_deep(JsonReader::max_depth, '[');
    limit_deep += std::string(JsonReader::max_depth, ']');
    EXPECT_TRUE(read_document(limit_deep).ok());
    std::string one_more(JsonReader::max_depth + 1, '[');
    one_more += std::string(JsonReader::max_depth + 1, ']');
    EXPECT_EQ(read_document(one_more).error().message,
              "nesting deeper than 128 levels is not accepted at line 1 column 129");
}

TEST(JsonReaderValues, StringsAreDecodedAndNumbersClassified) {
    JsonReader reader(R"(["a\"\u00e9\ud83d\ude00", 7, -7, 1.0, 1e3, 18446744073709551615,
                         18446744073709551616, -9223372036854775808, -9223372036854775809, -0])");
    ASSERT_TRUE(reader.begin_array().ok());
    ASSERT_TRUE(*reader.next_element());
    EXPECT_EQ(*reader.read_string(), "a\"é😀");

    // Steps to the next element and reads it as a number, so the calls below must follow the order
    // of the literals above.
    const auto next_number = [&] {
        EXPECT_TRUE(*reader.next_element());
        return *reader.read_number();
    };
    JsonNumber number = next_number();
    EXPECT_EQ(number.kind, JsonNumber::Kind::Unsigned);
    EXPECT_EQ(number.unsigned_value, 7u);
    number = next_number();
    EXPECT_EQ(number.kind, JsonNumber::Kind::Negative);
    EXPECT_EQ(number.negative_value, -7);
    number = next_number();
    // A fraction or an exponent makes a number floating point even when its value is whole: 1.0
    // stays "1.0" and 1e3 becomes "1000.0".
    EXPECT_EQ(JsonReader::describe(number), "floating point `1.0`");
    number = next_number();
    EXPECT_EQ(JsonReader::describe(number), "floating point `1000.0`");
    number = next_number();
    EXPECT_EQ(number.kind, JsonNumber::Kind::Unsigned);
    // 2^64 - 1 is the last value kept as an unsigned integer. The next literal is one larger and
    // turns into a rounded floating point number.
    EXPECT_EQ(number.unsigned_value, UINT64_MAX);
    number = next_number();
    EXPECT_EQ(JsonReader::describe(number), "floating point `1.8446744073709552e19`");
    number = next_number();
    EXPECT_EQ(number.kind, JsonNumber::Kind::Negative);
    // The same edge below zero: -2^63 still fits the negative kind, and one less becomes a float.
    EXPECT_EQ(number.negative_value, INT64_MIN);
    number = next_number();
    EXPECT_EQ(number.kind, JsonNumber::Kind::Float);
    number = next_number();
    // Minus zero counts as an integer and loses its sign.
    EXPECT_EQ(JsonReader::describe(number), "integer `0`");
    EXPECT_FALSE(*reader.next_element());
    EXPECT_TRUE(reader.finish().ok());
}

TEST(JsonReaderValues, InvalidTypeDescribesWhatWasFound) {
    struct Case {
        const char* text;
        const char* message;
    };
    // For scalars the column lies just after the value, so "null" gives 5; for a map or a sequence
    // it is the opening bracket, so " {" gives 2. Strings are escaped again in the message. -1 is
    // an integer outside the range, hence "invalid value" and not "invalid type".
    const Case cases[] = {
        {"null", "invalid type: null, expected u64 at line 1 column 5"},
        {"true", "invalid type: boolean `true`, expected u64 at line 1 column 5"},
        {"\"5\"", "invalid type: string \"5\", expected u64 at line 1 column 4"},
        {"\"a\\\"b\\n\"", "invalid type: string \"a\\\"b\\n\", expected u64 at line 1 column 9"},
        {"1.5", "invalid type: floating point `1.5`, expected u64 at line 1 column 4"},
        {" {\"a\": 1}", "invalid type: map, expected u64 at line 1 column 2"},
        {"[1]", "invalid type: sequence, expected u64 at line 1 column 1"},
        {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 3"},
    };
    for (const auto& item : cases) {
        JsonReader reader(item.text);
        // The limit is the largest 64-bit value, so no row fails for being too large; the last
        // argument is the text after "expected".
        auto value = read_unsigned(reader, UINT64_MAX, "u64");
        ASSERT_FALSE(value.ok()) << item.text;
        EXPECT_EQ(value.error().message, item.message);
    }
}

TEST(JsonReaderValues, WithoutPositionsTheMessageStandsAlone) {
    JsonReader reader("{\"a\": tru}", /*with_positions=*/false);
    EXPECT_EQ(reader.skip_value().error().message, "expected ident");
}

}  // namespace
}  // namespace dovrenik
