#pragma once
// The number readers of script text. They are stricter than std::from_chars in some
// ways (no blanks, no "nan(...)", no hexadecimal) and looser in others (a leading "+",
// overflow to infinity), so the grammar is checked here before any conversion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovrenik::number_reader {

// An optional "+", then ASCII digits only; the value must fit. "-0" is refused.
std::optional<std::uint8_t> read_u8(std::string_view text);
std::optional<std::uint32_t> read_u32(std::string_view text);
std::optional<std::uint64_t> read_u64(std::string_view text);

// An optional sign, then ASCII digits only; the value must fit.
std::optional<std::int32_t> read_i32(std::string_view text);
std::optional<std::int64_t> read_i64(std::string_view text);

// An optional sign, then digits with an optional fraction and exponent ("5", "5.",
// ".25", "1e3") or "inf", "infinity", "nan" in any case. Too large reads as infinity.
std::optional<double> read_decimal(std::string_view text);

// The fewest digits that read back to the same value, never an exponent ("40000",
// "-32768.5", "0.0000001", "inf", "-inf", "NaN").
std::string format_decimal(double value);

}  // namespace dovrenik::number_reader
