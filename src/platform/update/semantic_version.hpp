#pragma once
// Release versions as MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build
// metadata ("+abc"), ordered by semantic-version precedence: a pre-release comes before
// its release, its dot-separated identifiers compare numerically when both are numbers,
// as text otherwise, numbers before text, and a shorter list first when all else is
// equal. Build metadata never takes part.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace dovrenik::update {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::string build;
};

// Refuses leading zeros in numbers, empty identifiers and characters other than ASCII
// letters, digits and "-" in identifiers: "{text} is not a semantic version".
Result<SemanticVersion> parse_semantic_version(std::string_view text);

std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right);

std::string to_string(const SemanticVersion& version);

}  // namespace dovrenik::update
