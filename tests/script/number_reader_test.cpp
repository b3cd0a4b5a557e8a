/*
 * Fixes which spellings of a number are accepted, where each integer width ends and how a double
 * is written back as text. The readers take the whole text or refuse it, without trimming blanks,
 * and a refusal differs from a value of 0. Integers outside their width are refused, while
 * decimals too large or too small for a double still give a value.
 */
#include "script/number_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dovrenik::number_reader {
namespace {

// Each width is tried at its largest value and one past it. Leading zeros and a plus sign are
// fine, but a minus sign is refused even in "-0".
TEST(NumberReaderTest, UnsignedWidthsAndSigns) {
    EXPECT_EQ(read_u8("255"), 255);
    EXPECT_EQ(read_u8("+0255"), 255);
    EXPECT_FALSE(read_u8("256"));
    EXPECT_EQ(read_u32("4294967295"), 4294967295u);
    EXPECT_FALSE(read_u32("4294967296"));
    EXPECT_EQ(read_u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(read_u64("18446744073709551616"));
    EXPECT_FALSE(read_u64("99999999999999999999999"));
    for (const char* text :
         {"", "+", "-0", "-1", "++1", "1 ", " 1", "1a", "0x1", "\uFF11", "1.0"}) {
        EXPECT_FALSE(read_u64(text)) << text;
    }
}

TEST(NumberReaderTest, SignedWidths) {
    EXPECT_EQ(read_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read_i32("+2147483647"), std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(read_i32("2147483648"));
    EXPECT_FALSE(read_i32("-2147483649"));
    // Unlike the unsigned readers, the signed ones accept a minus sign before zero.
    EXPECT_EQ(read_i32("-0"), 0);
    EXPECT_EQ(read_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(read_i64("9223372036854775808"));
    for (const char* text : {"", "-", "+", "+-1", "--1", "1e3", " -1"}) {
        EXPECT_FALSE(read_i64(text)) << text;
    }
}

TEST(NumberReaderTest, Decimals) {
    struct Case {
        const char* text;
        double value;
    };
    // Overflow gives an infinity and underflow gives 0. The digits and the exponent have to be
    // weighed together: in the last row 1e-30 times 1e330 is 1e300, though 1e330 alone is beyond a
    // double, and zero digits stay 0 under any exponent.
    const Case cases[] = {
        {"5", 5},
        {"5.", 5},
        {"5.25", 5.25},
        {".25", 0.25},
        {"-.25", -0.25},
        {"+1e3", 1000},
        {"1E-2", 0.01},
        {"1e+2", 100},
        {"5.e1", 50},
        {"007", 7},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1e-400", 0},
        {"inf", INFINITY},
        {"-Infinity", -INFINITY},
        {"INF", INFINITY},
        {"1e99999999999999999999", INFINITY},
        {"0e99999999999999999999", 0},
        {"0.000000000000000000000000000001e330", 1e300},
    };
    for (const Case& c : cases) {
        const auto value = read_decimal(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*read_decimal("nan")));
    EXPECT_TRUE(std::isnan(*read_decimal("-NaN")));
    EXPECT_EQ(read_decimal("5e-324"), std::numeric_limits<double>::denorm_min());
    for (const char* text : {"", ".", "+", "-", "e5", "5e", "5e+", "1.2.3", "nan(1)", "infin",
                             "0x1p3", "1_0", "1,5", " 1", "1 ", "++1", "\uFF15"}) {
        EXPECT_FALSE(read_decimal(text)) << text;
    }
}

// No exponent is written at any size; zeros fill the places instead, so 1.5e22 is 15 followed by
// 21 zeros. Negative zero keeps its sign.
TEST(NumberReaderTest, FormatIsPositionalWithTheFewestDigits) {
    EXPECT_EQ(format_decimal(40000), "40000");
    EXPECT_EQ(format_decimal(-32768.5), "-32768.5");
    EXPECT_EQ(format_decimal(0.1), "0.1");
    EXPECT_EQ(format_decimal(1e-7), "0.0000001");
    EXPECT_EQ(format_decimal(1e300), "1" + std::string(300, '0'));
    EXPECT_EQ(format_decimal(1.5e22), "15" + std::string(21, '0'));
    EXPECT_EQ(format_decimal(-0.0), "-0");
    EXPECT_EQ(format_decimal(INFINITY), "inf");
    EXPECT_EQ(format_decimal(-INFINITY), "-inf");
    EXPECT_EQ(format_decimal(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(format_decimal(123456.789), "123456.789");
}

}  // namespace
}  // namespace dovrenik::number_reader
