/*
 * Converts instants, held as seconds and nanoseconds from the Unix epoch, to RFC 3339 text and
 * back. Parsing reads the fields through a cursor, checks their ranges, turns the date into a day
 * count and subtracts the zone offset. Formatting runs the inverse date arithmetic on a
 * rounded-down day number and appends the shortest exact fraction. The clock reading and the
 * parser keep to the first and last second of years 1 to 9999, and adding seconds stops at the
 * same upper end.
 */
#include "storage/timestamp.hpp"

#include <time.h>

#include <fmt/format.h>

namespace dovrenik {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as the last months of the preceding year, so the leap day ends a
    // counted year and no later month has to allow for it.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0, 31 and 61 for
    // March, April and May. The -3 wraps in unsigned arithmetic and the sum wraps back, so March
    // still gives 0.
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1970-01-01 the shifted year is 1969, the era 4 and day_of_era 135,080, so 584,388 +
    // 135,080 - 719,468 = 0.
    return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civil_from_days(std::int64_t days) {
    days += 719'468;
    // Division truncates toward zero, so a negative count is shifted first to round down;
    // day_of_era then stays within 0 to 146,096.
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146,096 - 100 + 4
    // - 1 = 145,999, which gives year 399 and not 400.
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // Shifted months 10 and 11 are January and February, which belong to the next calendar year.
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_leap_year(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
    constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12 because it indexes the table; the parser tests that before it calls.
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

constexpr std::int64_t earliest_second = days_from_civil(1, 1, 1) * seconds_per_day;
// The added 86,399 moves from midnight to 23:59:59 of the last day.
constexpr std::int64_t latest_second = days_from_civil(9999, 12, 31) * seconds_per_day + 86'399;

constexpr char premature_end[] = "premature end of input";
constexpr char invalid_characters[] = "input contains invalid characters";
constexpr char out_of_range[] = "input is out of range";
constexpr char trailing_input[] = "trailing input";

// Reads exactly `count` ASCII digits at `position`.
class DigitCursor {
  public:
    explicit DigitCursor(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    // Needs a character left, so callers test at_end() first.
    char peek() const { return text_[position_]; }
    void advance() { ++position_; }
    std::size_t remaining() const { return text_.size() - position_; }

    // Leading zeros are digits like the rest: "0007" read as four digits gives 7. On failure the
    // cursor stays at the place that stopped it.
    Result<unsigned> digits(std::size_t count) {
        unsigned value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_end()) return make_error(premature_end);
            const char c = peek();
            if (c < '0' || c > '9') return make_error(invalid_characters);
            value = value * 10 + static_cast<unsigned>(c - '0');
            advance();
        }
        return value;
    }

    Status expect(char wanted) {
        if (at_end()) return make_error(premature_end);
        if (peek() != wanted) return make_error(invalid_characters);
        advance();
        return {};
    }

    Status expect_one_of(std::string_view wanted) {
        if (at_end()) return make_error(premature_end);
        if (wanted.find(peek()) == std::string_view::npos) return make_error(invalid_characters);
        advance();
        return {};
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::string format_with_suffix(Timestamp instant, std::string_view suffix) {
    // Rounds down for instants before 1970: -1 becomes (-1 - 86,399) / 86,400 = day -1, which
    // leaves second_of_day at 86,399, or 23:59:59 on 1969-12-31.
    const std::int64_t days =
        (instant.seconds >= 0 ? instant.seconds : instant.seconds - (seconds_per_day - 1)) /
        seconds_per_day;
    const std::int64_t second_of_day = instant.seconds - days * seconds_per_day;
    const CivilDate date = civil_from_days(days);
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day,
                    second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
    // The fraction grows in groups of three digits: 120'000'000 gives ".120", 1'000 gives
    // ".000001", and 1'500 needs all nine, ".000001500".
    const std::uint32_t nanos = instant.nanoseconds;
    if (nanos == 0) {
        // whole second: no fraction at all
    } else if (nanos % 1'000'000 == 0) {
        text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        text += fmt::format(".{:06}", nanos / 1'000);
    } else {
        text += fmt::format(".{:09}", nanos);
    }
    text += suffix;
    return text;
}

}  // namespace

Timestamp Timestamp::now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Timestamp instant{static_cast<std::int64_t>(now.tv_sec),
                      static_cast<std::uint32_t>(now.tv_nsec)};
    // A clock set outside the writable years is pinned to the nearest end rather than
    // producing a text that no reader accepts.
    if (instant < earliest()) return earliest();
    if (instant > latest()) return latest();
    return instant;
}

Timestamp Timestamp::earliest() { return {earliest_second, 0}; }

Timestamp Timestamp::latest() { return {latest_second, 999'999'999}; }

std::optional<Timestamp> add_seconds(Timestamp instant, std::uint64_t seconds) {
    const auto headroom = static_cast<std::uint64_t>(latest_second - instant.seconds);
    // Comparing with the headroom instead of adding first keeps a huge `seconds` from overflowing
    // the sum. An instant already past the end has a negative headroom that turned into a large
    // unsigned number, hence the separate first test.
    if (instant.seconds > latest_second || seconds > headroom) return std::nullopt;
    return Timestamp{instant.seconds + static_cast<std::int64_t>(seconds), instant.nanoseconds};
}

// The date and time ranges are checked only after the whole text has the right shape, so
// "2024-13-01Tx" is reported for its characters and not for its month.
Result<Timestamp> parse_rfc3339(std::string_view text) {
    DigitCursor cursor(text);
    const unsigned year = TRY(cursor.digits(4));
    TRY_STATUS(cursor.expect('-'));
    const unsigned month = TRY(cursor.digits(2));
    TRY_STATUS(cursor.expect('-'));
    const unsigned day = TRY(cursor.digits(2));
    TRY_STATUS(cursor.expect_one_of("Tt "));
    const unsigned hour = TRY(cursor.digits(2));
    TRY_STATUS(cursor.expect(':'));
    const unsigned minute = TRY(cursor.digits(2));
    TRY_STATUS(cursor.expect(':'));
    unsigned second = TRY(cursor.digits(2));

    std::uint32_t nanos = 0;
    if (!cursor.at_end() && cursor.peek() == '.') {
        cursor.advance();
        std::size_t fraction_digits = 0;
        while (!cursor.at_end() && cursor.peek() >= '0' && cursor.peek() <= '9') {
            // Digits beyond nanoseconds cannot be held and are dropped.
            if (fraction_digits < 9)
                nanos = nanos * 10 + static_cast<std::uint32_t>(cursor.peek() - '0');
            ++fraction_digits;
            cursor.advance();
        }
        if (fraction_digits == 0) {
            return make_error(cursor.at_end() ? premature_end : invalid_characters);
        }
        // Scales a short fraction up to nanoseconds: ".5" has left 5 after one digit, and eight
        // multiplications make it 500'000'000. With nine or more digits the loop does not run.
        for (std::size_t i = fraction_digits; i < 9; ++i) nanos *= 10;
    }

    if (cursor.at_end()) return make_error(premature_end);
    std::int64_t offset_seconds = 0;
    const char zone = cursor.peek();
    if (zone == 'Z' || zone == 'z') {
        cursor.advance();
    } else if (zone == '+' || zone == '-') {
        cursor.advance();
        const unsigned offset_hours = TRY(cursor.digits(2));
        TRY_STATUS(cursor.expect(':'));
        const unsigned offset_minutes = TRY(cursor.digits(2));
        if (offset_hours > 23 || offset_minutes > 59) return make_error(out_of_range);
        offset_seconds = std::int64_t{offset_hours} * 3600 + std::int64_t{offset_minutes} * 60;
        // The offset is how far local time is ahead of UTC, so it is subtracted below: 09:00 at
        // "+09:00" is 00:00 UTC.
        if (zone == '-') offset_seconds = -offset_seconds;
    } else {
        return make_error(invalid_characters);
    }
    if (!cursor.at_end()) return make_error(trailing_input);

    // The month tests come first because days_in_month() must not be reached with a month outside
    // its table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return make_error(out_of_range);
    }
    // A leap second (:60) has no instant of its own here; it is read as the start of the
    // next second, which keeps ordering intact.
    const std::int64_t local_seconds =
        days_from_civil(year, month, day) * seconds_per_day + hour * 3600 + minute * 60 + second;
    const std::int64_t utc_seconds = local_seconds - offset_seconds;
    // Checked after the offset is applied, since that can leave the range:
    // "0001-01-01T00:00:00+00:01" falls 60 seconds before the earliest instant.
    if (utc_seconds < earliest_second || utc_seconds > latest_second) {
        return make_error(out_of_range);
    }
    return Timestamp{utc_seconds, nanos};
}

std::string format_rfc3339(Timestamp instant) { return format_with_suffix(instant, "Z"); }

std::string format_rfc3339_offset(Timestamp instant) {
    return format_with_suffix(instant, "+00:00");
}

}  // namespace dovrenik
