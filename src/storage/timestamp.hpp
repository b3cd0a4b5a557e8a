#pragma once
// UTC instants with nanosecond resolution over the years 0001-9999. A signed 64-bit
// nanosecond count would overflow after 2262, so seconds and nanoseconds are kept apart.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/common/result.hpp"

namespace dovrenik {

struct Timestamp {
    std::int64_t seconds = 0;       // since 1970-01-01T00:00:00Z
    std::uint32_t nanoseconds = 0;  // 0 .. 999'999'999

    static Timestamp now();
    auto operator<=>(const Timestamp&) const = default;
};

// Any RFC 3339 date-time, any offset, converted to UTC.
Result<Timestamp> parse_rfc3339(std::string_view text);
// The stored form: fraction of 0, 3, 6 or 9 digits (the fewest that are exact), then "Z".
std::string format_rfc3339(Timestamp instant);
// The execution log's form: the same, with "+00:00" in place of "Z".
std::string format_rfc3339_offset(Timestamp instant);

}  // namespace dovrenik
