/*
 * Turns the loosely typed JSON arguments of a tool call into plain C++ values. Each reader goes
 * through one shared lookup that yields a null pointer for whatever cannot be found, then tests
 * the JSON type and either converts the value or settles on its fallback. Nothing is kept between
 * calls.
 */
#include "mcp/tool_arguments.hpp"

#include <algorithm>

namespace dovrenik::mcp {

namespace {

// The pointer leads into `arguments` itself, so it is good only while that document lives
// unchanged.
const nlohmann::json* find_argument(const nlohmann::json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

// A JSON integer that is not negative (nlohmann keeps such literals as unsigned).
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // Integers set from signed C++ values are stored as signed, so 5 may arrive here as well as
    // above, while -1 falls through. A literal such as 3.0 is a float and passes neither test.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> text_argument(const nlohmann::json& arguments, std::string_view key) {
    const auto* value = find_argument(arguments, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string required_text(const nlohmann::json& arguments, std::string_view key) {
    return text_argument(arguments, key).value_or(std::string());
}

double speed_argument(const nlohmann::json& arguments) {
    const auto* value = find_argument(arguments, "speed");
    if (value == nullptr || !value->is_number()) return 1.0;
    // 25 becomes 10.0 and 0 becomes 0.1, but the string "2" has already left with 1.0.
    return std::clamp(value->get<double>(), 0.1, 10.0);
}

std::uint32_t loop_count_argument(const nlohmann::json& arguments) {
    auto count = non_negative_integer(find_argument(arguments, "loop_count"));
    // The mask wraps instead of capping: 4294967298 (2^32 + 2) gives 2.
    return count ? static_cast<std::uint32_t>(*count & 0xFFFF'FFFFu) : 1;
}

std::uint64_t timeout_ms_argument(const nlohmann::json& arguments) {
    auto timeout = non_negative_integer(find_argument(arguments, "timeout_ms"));
    // 500000 is cut to 300000 and 0 stays 0, while -5 or 2.5 gives 30000.
    return timeout ? std::min<std::uint64_t>(*timeout, 300'000) : 30'000;
}

std::uint64_t limit_argument(const nlohmann::json& arguments) {
    auto limit = non_negative_integer(find_argument(arguments, "limit"));
    return limit ? std::min<std::uint64_t>(*limit, 100) : 10;
}

}  // namespace dovrenik::mcp
