#pragma once
// The origin of the application's own page. The web views serve and accept only this
// origin; the MCP server names it among its allowed origins.

#include <string_view>

namespace dovrenik {

inline constexpr std::string_view app_scheme = "dovrenik";
inline constexpr std::string_view app_host = "localhost";
inline constexpr std::string_view app_origin = "dovrenik://localhost";
// The page's start address.
inline constexpr std::string_view app_start_url = "dovrenik://localhost/";

}  // namespace dovrenik
