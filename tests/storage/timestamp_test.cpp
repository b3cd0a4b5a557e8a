/*
 * Pins down how instants are turned into RFC 3339 text, read back, compared and advanced. An
 * instant is a pair of seconds since 1970 and nanoseconds, and texts with different offsets are
 * expected to meet in the same pair. The format and parse checks lean on each other: stored texts
 * go out and back, and several expected instants are themselves parsed from text. The tests share
 * no state, so they can run in any order.
 */
#include "storage/timestamp.hpp"

#include <gtest/gtest.h>

namespace dovrenik {
namespace {

// The shortest of the four widths that loses nothing is expected: 120'000 ns is 120 microseconds,
// so it needs six digits and keeps its last zero, while 1 ns needs all nine.
TEST(TimestampFormat, FractionHasZeroThreeSixOrNineDigits) {
    struct Case {
        Timestamp instant;
        const char* stored;
        const char* log_form;
    };
    // Nanoseconds count forward from the second even before 1970, so {-1, 999'000'000} is one
    // millisecond before the epoch and prints as 23:59:59.999.
    const Case cases[] = {
        {{0, 0}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00"},
        {{1, 500'000'000}, "1970-01-01T00:00:01.500Z", "1970-01-01T00:00:01.500+00:00"},
        {{1'700'000'000, 1'000}, "2023-11-14T22:13:20.000001Z", "2023-11-14T22:13:20.000001+00:00"},
        {{1'700'000'000, 120'000},
         "2023-11-14T22:13:20.000120Z",
         "2023-11-14T22:13:20.000120+00:00"},
        {{1'700'000'000, 1},
         "2023-11-14T22:13:20.000000001Z",
         "2023-11-14T22:13:20.000000001+00:00"},
        {{-1, 999'000'000}, "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00"},
        {{951'782'400, 0}, "2000-02-29T00:00:00Z", "2000-02-29T00:00:00+00:00"},
        {Timestamp::earliest(), "0001-01-01T00:00:00Z", "0001-01-01T00:00:00+00:00"},
        {Timestamp::latest(), "9999-12-31T23:59:59.999999999Z",
         "9999-12-31T23:59:59.999999999+00:00"},
        // Past 2262, where a 64-bit nanosecond count would have overflowed.
        {{9'000'000'000, 250'000'000}, "2255-03-14T16:00:00.250Z", "2255-03-14T16:00:00.250+00:00"},
        {{10'000'000'000, 0}, "2286-11-20T17:46:40Z", "2286-11-20T17:46:40+00:00"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(format_rfc3339(item.instant), item.stored);
        EXPECT_EQ(format_rfc3339_offset(item.instant), item.log_form);
        auto back = parse_rfc3339(item.stored);
        // Must stop the test here on failure, because the next line dereferences the result.
        ASSERT_TRUE(back.ok()) << item.stored;
        EXPECT_EQ(*back, item.instant) << item.stored;
    }
}

// The local time minus its offset gives the instant, also across a date line: 19:30 on 29 February
// at -05:00 is 00:30 on 1 March in UTC.
TEST(TimestampParse, AnyOffsetIsTheSameInstant) {
    const Timestamp utc = *parse_rfc3339("2024-03-01T00:30:00Z");
    const char* same_instant[] = {
        "2024-03-01T09:30:00+09:00", "2024-02-29T19:30:00-05:00", "2024-03-01T00:30:00+00:00",
        "2024-03-01T00:30:00-00:00", "2024-03-01t00:30:00z",      "2024-03-01 00:30:00Z",
        "2024-03-01T00:30:00.000Z",  "2024-03-01T05:45:00+05:15",
    };
    for (const char* text : same_instant) {
        auto parsed = parse_rfc3339(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, utc) << text;
    }
    // The offset moves only the whole seconds; the fraction .5 stays and is written back with
    // three digits.
    EXPECT_EQ(format_rfc3339(*parse_rfc3339("2024-03-01T09:30:00.5+09:00")),
              "2024-03-01T00:30:00.500Z");
}

// Digits are scaled by their place, so ".1" means 100'000'000 ns and not 1, and a tenth digit is
// accepted without changing the value.
TEST(TimestampParse, FractionDigitsBeyondNanosecondsAreDropped) {
    EXPECT_EQ(parse_rfc3339("2024-01-01T00:00:00.1234567891Z")->nanoseconds, 123'456'789u);
    EXPECT_EQ(parse_rfc3339("2024-01-01T00:00:00.1Z")->nanoseconds, 100'000'000u);
}

// The exact message is compared, so rewording one, or changing which problem is reported for a
// text, breaks this test.
TEST(TimestampParse, RefusesTextsThatAreNotRfc3339) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The last three rows have valid fields except for the year 0000; the two with offsets leave
    // the range only once converted: 00:30 at +01:00 on the first day of year 1 falls in year 0.
    const Case cases[] = {
        {"", "premature end of input"},
        {"2024-01-01", "premature end of input"},
        {"2024-01-01T00:00:00", "premature end of input"},
        {"2024-01-01T00:00:00.", "premature end of input"},
        {"2024-01-01T00:00:00+09", "premature end of input"},
        {"2024-01-01X00:00:00Z", "input contains invalid characters"},
        {"2024/01/01T00:00:00Z", "input contains invalid characters"},
        {"24-01-01T00:00:00Z", "input contains invalid characters"},
        {"2024-01-01T00:00:00.Z", "input contains invalid characters"},
        {"2024-01-01T00:00:00+0900", "input contains invalid characters"},
        {"2024-01-01T00:00:00 Z", "input contains invalid characters"},
        {"2024-01-01T00:00:00ZZ", "trailing input"},
        {"2024-01-01T00:00:00Z ", "trailing input"},
        {"2023-02-29T00:00:00Z", "input is out of range"},
        {"2024-13-01T00:00:00Z", "input is out of range"},
        {"2024-00-10T00:00:00Z", "input is out of range"},
        {"2024-01-01T24:00:00Z", "input is out of range"},
        {"2024-01-01T00:60:00Z", "input is out of range"},
        {"2024-01-01T00:00:00+24:00", "input is out of range"},
        {"0000-12-31T23:59:59Z", "input is out of range"},
        {"0001-01-01T00:30:00+01:00", "input is out of range"},
        {"9999-12-31T23:30:00-01:00", "input is out of range"},
    };
    for (const auto& item : cases) {
        auto parsed = parse_rfc3339(item.text);
        ASSERT_FALSE(parsed.ok()) << item.text;
        EXPECT_EQ(parsed.error().message, item.message) << item.text;
    }
}

// Second 60 carries into the next minute with its fraction kept, here into 2017. At the end of
// 9999 the same carry passes the latest instant, so it is refused.
TEST(TimestampParse, LeapSecondReadsAsTheStartOfTheNextSecond) {
    EXPECT_EQ(*parse_rfc3339("2016-12-31T23:59:60.25Z"), (Timestamp{1'483'228'800, 250'000'000}));
    EXPECT_EQ(parse_rfc3339("9999-12-31T23:59:60Z").error().message, "input is out of range");
}

// The limits apply to the UTC instant, not the written local time: 22:59:59.999999999 at -01:00 is
// exactly the latest one.
TEST(TimestampParse, RangeEndsAreAccepted) {
    EXPECT_EQ(*parse_rfc3339("0001-01-01T00:00:00Z"), Timestamp::earliest());
    EXPECT_EQ(*parse_rfc3339("9999-12-31T23:59:59.999999999Z"), Timestamp::latest());
    EXPECT_EQ(*parse_rfc3339("0001-01-01T09:00:00+09:00"), Timestamp::earliest());
    EXPECT_EQ(*parse_rfc3339("9999-12-31T22:59:59.999999999-01:00"), Timestamp::latest());
}

TEST(TimestampCompare, OrdersAsInstantsNotAsText) {
    // As text "…+09:00" sorts after "…Z", but it is nine hours earlier.
    const Timestamp tokyo = *parse_rfc3339("2024-05-01T10:00:00+09:00");
    // The first text is 01:00 in UTC, one hour before this one, although its "10" sorts after
    // "02".
    const Timestamp utc = *parse_rfc3339("2024-05-01T02:00:00Z");
    EXPECT_LT(tokyo, utc);
    EXPECT_LT((Timestamp{5, 1}), (Timestamp{5, 2}));
    // Seconds decide before nanoseconds, so the large fraction does not lift the last instant
    // before 1970 above the epoch.
    EXPECT_LT((Timestamp{-1, 999'999'999}), (Timestamp{0, 0}));
    EXPECT_LT(Timestamp::earliest(), Timestamp::latest());
}

TEST(TimestampArithmetic, AddSecondsStopsAtTheLatestInstant) {
    const Timestamp start{1'700'000'000, 7};
    EXPECT_EQ(add_seconds(start, 60), (Timestamp{1'700'000'060, 7}));
    // The largest step that still fits: it lands in the last second of 9999, where the 7 ns remain
    // below the latest fraction.
    const auto last_whole = static_cast<std::uint64_t>(Timestamp::latest().seconds - start.seconds);
    EXPECT_EQ(add_seconds(start, last_whole), (Timestamp{Timestamp::latest().seconds, 7}));
    EXPECT_FALSE(add_seconds(start, last_whole + 1).has_value());
    // A wrapping 64-bit addition would turn this step into minus one second and give a plausible
    // earlier instant, so the result must be empty instead.
    EXPECT_FALSE(add_seconds(start, UINT64_MAX).has_value());
}

// The clock is read once and that value is reused, since a second reading could differ. The lower
// bound lies in September 2020, so a machine whose clock is set earlier fails here.
TEST(TimestampNow, IsInsideTheWritableYearsAndReadsBack) {
    const Timestamp now = Timestamp::now();
    EXPECT_GT(now.seconds, 1'600'000'000);
    EXPECT_LT(now.nanoseconds, 1'000'000'000u);
    EXPECT_EQ(*parse_rfc3339(format_rfc3339(now)), now);
}

}  // namespace
}  // namespace dovrenik
