#include "common/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dovrenik::text {
namespace {

TEST(UnicodeTest, FullUpperCaseMapping) {
    struct Case {
        const char* input;
        const char* upper;
    };
    const Case cases[] = {
        {"set", "SET"},
        {"\u017Fet", "SET"},         // long s
        {"\u0131f", "IF"},           // dotless i
        {"i", "I"},                  // no Turkish tailoring
        {"stra\u00DFe", "STRASSE"},  // sharp s expands
        {"\uFB01le", "FILE"},        // fi ligature expands
        {"\uFB03", "FFI"},
        {"\u2170\u24D0", "\u2160\u24B6"},  // small roman numeral one, circled a
        {"\u01C5", "\u01C4"},              // title-case dz with caron
        {"\u0390", "\u0399\u0308\u0301"},  // iota with dialytika and tonos, three points
        {"\u1FB3", "\u0391\u0399"},        // alpha with ypogegrammeni
        {"\u0587", "\u0535\u0552"},        // Armenian ligature ech yiwn
        {"\U00010428", "\U00010400"},      // Deseret, four bytes
        {"\u00B5", "\u039C"},              // micro sign
        {"\u212A", "\u212A"},              // Kelvin sign is already upper case
        {"日本語 abc", "日本語 ABC"},
        {"\xFF"
         "a\xC3",
         "\xFF"
         "A\xC3"},  // invalid bytes pass through
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_upper(c.input), c.upper) << c.input;
    }
}

TEST(UnicodeTest, WhiteSpaceIsExactlyTheUnicodeSet) {
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                              0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t point : white)
        EXPECT_TRUE(is_white_space(point)) << static_cast<std::uint32_t>(point);
    const char32_t not_white[] = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x180E,
                                  0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001, 0x1FFF};
    for (char32_t point : not_white)
        EXPECT_FALSE(is_white_space(point)) << static_cast<std::uint32_t>(point);
}

TEST(UnicodeTest, TrimAndDecodeHandleEdgesAndBrokenText) {
    EXPECT_EQ(trim_white_space("\u3000\t a b \u00A0\u2029"), "a b");
    EXPECT_EQ(trim_white_space("\u3000"), "");
    EXPECT_EQ(trim_white_space("\xE3\x80"), "\xE3\x80");  // a truncated U+3000 is not blank
    EXPECT_EQ(trim_white_space("x\x80\xA0"), "x\x80\xA0");
    EXPECT_EQ(decode_at("\xC0\x80", 0).point, invalid_code_point);          // overlong
    EXPECT_EQ(decode_at("\xED\xA0\x80", 0).point, invalid_code_point);      // surrogate
    EXPECT_EQ(decode_at("\xF4\x90\x80\x80", 0).point, invalid_code_point);  // beyond U+10FFFF
    EXPECT_EQ(decode_at("\xF0\x9F\x98\x80", 0).point, 0x1F600u);
    EXPECT_EQ(decode_at("\xF0\x9F\x98\x80", 0).length, 4u);
    EXPECT_EQ(count_code_points("a\u3000\U0001F600\xFF"), 4u);
}

}  // namespace
}  // namespace dovrenik::text
