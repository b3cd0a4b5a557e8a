/*
 * Pins down how version strings are parsed, ordered and written back. Ordering is checked with a
 * table of pairs, parsing with a list of malformed texts and their error message, and writing with
 * a round trip. Build metadata links the last two concerns: comparison ignores it, yet it has to
 * survive parsing so that it can be written out again.
 */
#include "platform/update/semantic_version.hpp"

#include <gtest/gtest.h>

namespace dovrenik::update {
namespace {

struct Ordering {
    const char* left;
    const char* right;
    int expected;  // -1 left older, 0 equal, 1 left newer
};

// std::strong_ordering does not convert to int, so it is mapped to the -1, 0 and 1 used in the
// table.
int sign_of(std::strong_ordering order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

TEST(SemanticVersion, ComparesByPrecedence) {
    // In the beta.2 and beta.11 row, 2 < 11 as numbers, although "11" sorts before "2" as text.
    const Ordering table[] = {
        {"0.9.0", "0.9.0", 0},
        {"0.9.1", "0.9.0", 1},
        {"0.10.0", "0.9.9", 1},  // numbers, not text
        {"1.0.0", "0.99.99", 1},
        {"0.8.9", "0.9.0", -1},
        {"0.9.0-rc.1", "0.9.0", -1},  // a pre-release comes before its release
        {"0.9.1-rc.1", "0.9.0", 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},       // the shorter list first
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numbers before text
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"0.9.0+build.7", "0.9.0", 0},  // build metadata takes no part
        {"0.9.0-rc.1+a", "0.9.0-rc.1+b", 0},
    };
    for (const Ordering& row : table) {
        auto left = parse_semantic_version(row.left);
        auto right = parse_semantic_version(row.right);
        ASSERT_TRUE(left.ok() && right.ok()) << row.left << " / " << row.right;
        EXPECT_EQ(sign_of(compare_precedence(*left, *right)), row.expected)
            << row.left << " vs " << row.right;
        // Swapping the sides must negate the result, which catches a comparison that is right in
        // one direction only.
        EXPECT_EQ(sign_of(compare_precedence(*right, *left)), -row.expected)
            << row.right << " vs " << row.left;
    }
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
    // The last text has a 20-digit major number, above the largest 64-bit value
    // 18446744073709551615, so it must be refused rather than wrapped.
    for (const char* text :
         {"", "0.9", "0.9.0.1", "v0.9.1", "01.0.0", "0.9.0-", "0.9.0-rc..1", "0.9.0-01", "0.9.0+",
          "0.9.x", "0.9.0-rc_1", " 0.9.0", "99999999999999999999.0.0"}) {
        auto parsed = parse_semantic_version(text);
        ASSERT_FALSE(parsed.ok()) << '"' << text << '"';
        EXPECT_EQ(parsed.error().message, std::string(text) + " is not a semantic version");
    }
}

TEST(SemanticVersion, WritesItBackAsRead) {
    // Only the first hyphen starts the pre-release, so "x-y" stays one identifier; a lone 0 is
    // allowed there, though 01 is refused.
    for (const char* text : {"0.9.0", "1.2.3-rc.1.x-y", "1.2.3-0+build.5", "10.20.30+meta"}) {
        auto parsed = parse_semantic_version(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(to_string(*parsed), text);
    }
}

}  // namespace
}  // namespace dovrenik::update
