#pragma once
// Base64 with the standard alphabet. Encoding always pads with "="; decoding is strict:
// the padding is required, and any other character, a misplaced "=", a length that is not
// a multiple of four or non-zero bits after the last byte is refused.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace dovrenik {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Errors: "Invalid symbol {byte}, offset {index}.", "Invalid last symbol {byte}, offset
// {index}.", "Invalid input length." or "Invalid padding".
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace dovrenik
