#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovrenik {

// A fault in script text: the 1-based number of the line it is reported at and the
// Japanese text shown to the user.
struct ParseError {
    std::uint64_t line = 0;
    std::string message;
    bool operator==(const ParseError&) const = default;
};

using ParseErrors = std::vector<ParseError>;

}  // namespace dovrenik
