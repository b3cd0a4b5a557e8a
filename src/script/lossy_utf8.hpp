#pragma once
// Outside text (a dialog's output, an HTTP body) as valid UTF-8.

#include <string>
#include <string_view>

namespace dovrenik {

// Every byte that does not start a well-formed sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace dovrenik
