#pragma once
// How the tools read their arguments. An absent key, and every key when the arguments are
// not an object, reads as null; a text counts only when it is a JSON string, used exactly
// as received. The numeric readers fall back to their defaults instead of failing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dovrenik::mcp {

std::optional<std::string> text_argument(const nlohmann::json& arguments, std::string_view key);
// A text the tool table declares required: call_tool has refused the call without it, so
// inside a body it is always there.
std::string required_text(const nlohmann::json& arguments, std::string_view key);

// Any number clamped to 0.1 .. 10.0; anything else 1.0.
double speed_argument(const nlohmann::json& arguments);
// A non-negative integer's low 32 bits; anything else 1. 0 repeats until stopped.
std::uint32_t loop_count_argument(const nlohmann::json& arguments);
// A non-negative integer, at most 300,000; anything else 30,000.
std::uint64_t timeout_ms_argument(const nlohmann::json& arguments);
// A non-negative integer, at most 100; anything else 10.
std::uint64_t limit_argument(const nlohmann::json& arguments);

}  // namespace dovrenik::mcp
