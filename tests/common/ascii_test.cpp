#include "common/ascii.hpp"

#include <gtest/gtest.h>

namespace dovrenik {
namespace {

// Only A-Z and a-z fold; bytes of UTF-8 sequences and the letters next to the ASCII ones
// ('@', '[', '`', '{') stay as they are.
TEST(AsciiTest, FoldsOnlyTheAsciiLetters) {
    EXPECT_EQ(ascii::to_lower("HTTPS://Example.COM/Ä@[`{"), "https://example.com/Ä@[`{");
    EXPECT_EQ(ascii::to_lower("\xC4\xB0"), "\xC4\xB0");  // İ is text.hpp's, not ASCII's
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    for (const Case& test :
         {Case{"Keep-Alive", "keep-alive", true}, Case{"CHUNKED", "chunked", true},
          Case{"chunked", "chunke", false}, Case{"@", "`", false}, Case{"[", "{", false},
          Case{"\xC3\xA4", "\xC3\x84", false}, Case{"", "", true}}) {
        EXPECT_EQ(ascii::equals_ignoring_case(test.left, test.right), test.equal)
            << test.left << " ~ " << test.right;
    }
    EXPECT_TRUE(ascii::starts_with_ignoring_case("HtTp://host", "http://"));
    EXPECT_FALSE(ascii::starts_with_ignoring_case("http:", "http://"));
    EXPECT_EQ(ascii::trim_blanks(" \t value \t"), "value");
    EXPECT_EQ(ascii::trim_blanks("\n value"), "\n value");  // HTTP's white space is blank and tab
}

}  // namespace
}  // namespace dovrenik
