/*
 * Parses, orders and prints semantic versions. Parsing peels the text from the back, first the
 * build metadata, then the pre-release, and reads what is left as three numbers. The comparison
 * relies on what the parser guarantees, above all that numeric identifiers carry no leading zeros.
 * Printing puts the same parts together again, so a parsed version prints as the text it came
 * from.
 */
#include "platform/update/semantic_version.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace dovrenik::update {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Fails on an empty text, a sign, a leading zero or a value beyond 64 bits. After a failure the
// number may hold a partial value.
bool read_number(std::string_view text, std::uint64_t& number) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return false;
    number = 0;
    for (char digit : text) {
        const auto value = static_cast<std::uint64_t>(digit - '0');
        // Tests for overflow before multiplying. After the digits 1844674407370955161, a final 5
        // gives exactly the largest value and passes, while a 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (number > (std::numeric_limits<std::uint64_t>::max() - value) / 10) return false;
        number = number * 10 + value;
    }
    return true;
}

// Keeps empty parts, so "1..2" gives three and an empty text gives one; the callers' checks then
// refuse them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& left, const std::string& right) {
    const bool left_numeric = is_digits(left);
    const bool right_numeric = is_digits(right);
    if (left_numeric && right_numeric) {
        // Without leading zeros the longer number is the larger, so 9 comes before 10, and numbers
        // too long for 64 bits still compare correctly.
        if (left.size() != right.size()) return left.size() <=> right.size();
        return left.compare(right) <=> 0;
    }
    if (left_numeric != right_numeric) {
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Identifiers with any letter or dash compare by character, so "rc10" comes before "rc2" and
    // upper case before lower case.
    return left.compare(right) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    const Error refusal(fmt::format("{} is not a semantic version", text));
    SemanticVersion version;
    std::string_view rest = text;
    // The plus must be handled before the dash, because build metadata may contain dashes: in
    // "1.2.3+a-b" the dash starts no pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        for (std::string_view part : split(build, '.')) {
            if (!is_identifier(part)) return refusal;
        }
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-rc-1" has the single identifier "rc-1". A dash with
    // nothing after it leaves one empty part and is refused.
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view part : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(part) ||
                (is_digits(part) && part.size() > 1 && part.front() == '0')) {
                return refusal;
            }
            version.pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    const std::vector<std::string_view> core = split(rest, '.');
    if (core.size() != 3 || !read_number(core[0], version.major) ||
        !read_number(core[1], version.minor) || !read_number(core[2], version.patch)) {
        return refusal;
    }
    return version;
}

// Versions that differ only in build metadata compare as equal, so an equal result does not mean
// equal text.
std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right) {
    if (auto order = left.major <=> right.major; std::is_neq(order)) return order;
    if (auto order = left.minor <=> right.minor; std::is_neq(order)) return order;
    if (auto order = left.patch <=> right.patch; std::is_neq(order)) return order;
    // A release ranks above every pre-release of the same numbers.
    if (left.pre_release.empty() || right.pre_release.empty()) {
        if (left.pre_release.empty() && right.pre_release.empty())
            return std::strong_ordering::equal;
        return left.pre_release.empty() ? std::strong_ordering::greater
                                        : std::strong_ordering::less;
    }
    const std::size_t shared = std::min(left.pre_release.size(), right.pre_release.size());
    for (std::size_t index = 0; index < shared; ++index) {
        if (auto order = compare_identifier(left.pre_release[index], right.pre_release[index]);
            std::is_neq(order)) {
            return order;
        }
    }
    // Reached when the shared identifiers are all equal: "rc" against "rc.1" compares 1 with 2 and
    // comes first.
    return left.pre_release.size() <=> right.pre_release.size();
}

std::string to_string(const SemanticVersion& version) {
    std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    for (std::size_t index = 0; index < version.pre_release.size(); ++index) {
        text += (index == 0 ? '-' : '.');
        text += version.pre_release[index];
    }
    if (!version.build.empty()) text += '+' + version.build;
    return text;
}

}  // namespace dovrenik::update
