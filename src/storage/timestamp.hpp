#pragma once
// UTC instants with nanosecond resolution over the years 0001-9999. A signed 64-bit
// nanosecond count would overflow after 2262, so seconds and nanoseconds are kept apart.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik {

struct Timestamp {
    std::int64_t seconds = 0;       // since 1970-01-01T00:00:00Z
    std::uint32_t nanoseconds = 0;  // 0 .. 999'999'999

    // The system clock at full resolution, kept inside the writable years.
    static Timestamp now();
    // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999999999Z.
    static Timestamp earliest();
    static Timestamp latest();
    // The check misreads the defaulted comparison's zero literal as a null pointer.
    // NOLINTNEXTLINE(modernize-use-nullptr)
    auto operator<=>(const Timestamp&) const = default;
};

// `instant` plus a whole number of seconds; none when the sum passes the latest instant.
std::optional<Timestamp> add_seconds(Timestamp instant, std::uint64_t seconds);

// Any RFC 3339 date-time, any offset, converted to UTC. Fails with a short English
// description ("premature end of input", "input contains invalid characters",
// "input is out of range", "trailing input").
Result<Timestamp> parse_rfc3339(std::string_view text);
// The stored form: fraction of 0, 3, 6 or 9 digits (the fewest that are exact), then "Z".
std::string format_rfc3339(Timestamp instant);
// The execution log's form: the same, with "+00:00" in place of "Z".
std::string format_rfc3339_offset(Timestamp instant);

}  // namespace dovrenik
