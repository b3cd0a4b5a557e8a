/*
 * Reads integers and decimals from script text and writes decimals back. The integer readers strip
 * the sign, let read_magnitude check and add up the digits against the type's limit, and then
 * apply the sign. read_decimal checks the grammar itself and leaves the conversion to
 * std::from_chars, while format_decimal lays out the digits of std::to_chars without an exponent.
 * Refused text gives none, and no state is kept between calls.
 */
#include "script/number_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/ascii.hpp"

namespace dovrenik::number_reader {
namespace {

bool is_digit(char character) { return character >= '0' && character <= '9'; }

// Digits only, at least one, no larger than `limit`.
std::optional<std::uint64_t> read_magnitude(std::string_view digits, std::uint64_t limit) {
    // Also refuses a lone sign, which the callers have stripped by now.
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char character : digits) {
        if (!is_digit(character)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(character - '0');
        // Tested before the multiplication, so value neither passes the limit nor wraps. With
        // limit 255 and value 25, digit 5 passes (250 / 10 = 25) and digit 6 is refused (249 / 10
        // = 24).
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

template <typename Unsigned>
std::optional<Unsigned> read_unsigned(std::string_view text) {
    // One "+" at most: a second one, or a "-", reaches read_magnitude and is refused there as no
    // digit.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = read_magnitude(text, std::numeric_limits<Unsigned>::max());
    if (!value) return std::nullopt;
    return static_cast<Unsigned>(*value);
}

template <typename Signed>
std::optional<Signed> read_signed(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    using Unsigned = std::make_unsigned_t<Signed>;
    // The negative side reaches one further: for 32 bits "-2147483648" is read, while "2147483648"
    // is refused.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<Signed>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<Signed>::max());
    const auto magnitude = read_magnitude(text, limit);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<Signed>(*magnitude);
    // Two's complement negation in the unsigned type reaches the minimum without overflow.
    return static_cast<Signed>(static_cast<Unsigned>(0) - static_cast<Unsigned>(*magnitude));
}

}  // namespace

std::optional<std::uint8_t> read_u8(std::string_view text) {
    return read_unsigned<std::uint8_t>(text);
}
std::optional<std::uint32_t> read_u32(std::string_view text) {
    return read_unsigned<std::uint32_t>(text);
}
std::optional<std::uint64_t> read_u64(std::string_view text) {
    return read_unsigned<std::uint64_t>(text);
}
std::optional<std::int32_t> read_i32(std::string_view text) {
    return read_signed<std::int32_t>(text);
}
std::optional<std::int64_t> read_i64(std::string_view text) {
    return read_signed<std::int64_t>(text);
}

std::optional<double> read_decimal(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The words hold no digits, so they must be matched before the grammar check below, which
    // would refuse them.
    if (ascii::equals_ignoring_case(body, "inf") || ascii::equals_ignoring_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (ascii::equals_ignoring_case(body, "nan")) {
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }

    // Check the grammar and, on the way, find the decimal order of magnitude of the first
    // significant digit, which tells an overflow from an underflow below.
    std::size_t position = 0;
    std::size_t integer_digits = 0;
    std::size_t fraction_digits = 0;
    std::int64_t leading_position = 0;  // power of ten of the first non-zero digit, +1
    bool seen_nonzero = false;
    // Leading zeros do not count: "00123.4" ends with leading_position 3 and "0.05" with -1. A
    // non-zero number without its exponent is thus below 10^leading_position and at least a tenth
    // of that.
    while (position < body.size() && is_digit(body[position])) {
        if (!seen_nonzero && body[position] != '0') seen_nonzero = true;
        if (seen_nonzero) ++leading_position;
        ++integer_digits;
        ++position;
    }
    if (position < body.size() && body[position] == '.') {
        ++position;
        while (position < body.size() && is_digit(body[position])) {
            if (!seen_nonzero) {
                if (body[position] != '0') {
                    seen_nonzero = true;
                } else {
                    --leading_position;
                }
            }
            ++fraction_digits;
            ++position;
        }
    }
    // Refuses "", "." and "e5", while "5." and ".25" pass with digits on one side only.
    if (integer_digits + fraction_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (position < body.size() && (body[position] == 'e' || body[position] == 'E')) {
        ++position;
        bool exponent_negative = false;
        if (position < body.size() && (body[position] == '+' || body[position] == '-')) {
            exponent_negative = body[position] == '-';
            ++position;
        }
        const std::size_t exponent_start = position;
        // The digits are still consumed once the value has stopped growing, so the end check below
        // holds for a long exponent too. The value stays at 999,999,999 or less, which the sum
        // with leading_position needs.
        while (position < body.size() && is_digit(body[position])) {
            // Saturate: anything beyond this is infinite or zero anyway.
            if (exponent < 100'000'000) exponent = exponent * 10 + (body[position] - '0');
            ++position;
        }
        // "1e" and "1e+" have no exponent digits and are refused.
        if (position == exponent_start) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (position != body.size()) return std::nullopt;

    // from_chars refuses a leading "+", so it gets the text after the sign.
    double value = 0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // from_chars gives the same error for too large and too small and leaves value alone, so
        // the order of magnitude decides: "1e400" has 1 + 400 > 0 and becomes infinity, "1e-400"
        // has 1 - 400 and becomes 0. seen_nonzero keeps a zero with a huge exponent at 0.
        const bool overflow = seen_nonzero && leading_position + exponent > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string format_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits come from the scientific form; they are then laid
    // out positionally, padded with zeros (1e300 is "1" and 300 zeros, not the exact
    // binary expansion that the fixed form would give).
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::scientific);
    if (error != std::errc{}) return "NaN";
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string out;
    std::size_t position = 0;
    // The sign is set aside first, so that digits holds digits only; negative zero comes out as
    // "-0".
    if (scientific[position] == '-') {
        out.push_back('-');
        ++position;
    }
    const std::size_t exponent_mark = scientific.find('e');
    std::string digits;
    for (std::size_t index = position; index < exponent_mark; ++index) {
        if (scientific[index] != '.') digits.push_back(scientific[index]);
    }
    int exponent = 0;
    // std::from_chars refuses a "+", which the scientific form writes before a non-negative
    // exponent, so the comparison adds 1 to step over it; a "-" stays and is read.
    std::from_chars(scientific.data() + exponent_mark + 1 + (scientific[exponent_mark + 1] == '+'),
                    scientific.data() + scientific.size(), exponent);
    // The digits are d.ddd x 10^exponent: the point goes after `exponent + 1` digits.
    const int point = exponent + 1;
    const int digit_count = static_cast<int>(digits.size());
    // 1e-07 has digits "1" and point -6: "0.", six zeros, then "1".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= digit_count) {
        // 40000 is 4e+04, so one digit and point 5 append four zeros.
        out += digits;
        out.append(static_cast<std::size_t>(point - digit_count), '0');
    } else {
        // -32768.5 has digits "327685" and point 5, which splits them into "32768" and "5".
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

}  // namespace dovrenik::number_reader
