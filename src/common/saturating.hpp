#pragma once
// Number conversions that clamp to the target range instead of overflowing; NaN gives 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace dovrenik {

// Truncated toward zero, then clamped to the signed 32-bit range.
constexpr std::int32_t saturating_int32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

constexpr std::int32_t saturating_int32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    return saturating_int32(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b));
}

constexpr std::int32_t saturating_subtract(std::int32_t a, std::int32_t b) {
    return saturating_int32(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

// Truncated toward zero, clamped to 0 .. the largest unsigned 64-bit value.
constexpr std::uint64_t saturating_uint64(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    // 2^64 is exactly representable; anything at or above it is out of range.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace dovrenik
