#pragma once
// The query of the endpoint's URL as a map of texts, read as a form-encoded query.

#include <map>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik::mcp {

using QueryMap = std::map<std::string, std::string>;

// Splits on "&", then at the first "="; decodes "+" as a blank and percent escapes (an
// escape that is not two hexadecimal digits stays as written). A repeated key keeps its
// last value. Fails when a decoded key or value is not valid UTF-8, since the map holds
// texts.
Result<QueryMap> parse_query_string(std::string_view query);

}  // namespace dovrenik::mcp
