// What opening an address accepts: web, secure web, e-mail and telephone addresses, and
// nothing that names a file or another program.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/app_plugins.hpp"

namespace dovrenik {
namespace {

TEST(AppPluginsTest, OnlyWebMailAndTelephoneAddressesAreOpened) {
    struct Case {
        const char* target;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/path?q=1", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"tel:0123456789", true},
        {"https://a", false},  // a word character and at least one more
        {"https://", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"~/notes.txt", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {" https://example.com", false},
        {"ftp://example.com", false},
        {"HTTPS://example.com", false},
        {"-https://example.com", false},
        {"", false},
        {"https://a.", true},  // the one more character need not be a word character
        {"https://a b", true},
        {"https://a~", true},
        {"https://a\u00e9", true},  // bytes above ASCII are not control characters
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(is_openable_address(test_case.target), test_case.opened) << test_case.target;
    }
}

// No C0 control character and no DEL anywhere: one address must not pass for two.
TEST(AppPluginsTest, AddressesHoldingControlCharactersAreRefused) {
    const char* cases[] = {
        "https://x.test\nfile:///etc/passwd",
        "https://ab\n",
        "https://a\nb",
        "https://a\r",
        "https://example.com/\tpath",
        "https://example.com/\x1b[2J",
        "https://example.com/\x1f",
        "https://example.com/\x7f",
        "tel:\n12",
        "mailto:a@b.test\r\nBcc: c@d.test",
    };
    for (const char* target : cases) EXPECT_FALSE(is_openable_address(target)) << target;
}

TEST(AppPluginsTest, AddressesOfAnyLengthAreCheckedAndANulIsRefused) {
    EXPECT_TRUE(is_openable_address("https://example.com/" + std::string(1'000'000, 'a')));
    EXPECT_FALSE(is_openable_address("ftp://example.com/" + std::string(1'000'000, 'a')));
    using namespace std::string_view_literals;
    EXPECT_FALSE(is_openable_address("https://example.com/\0/etc/passwd"sv));
    EXPECT_FALSE(is_openable_address("https://\0xample.com"sv));
}

}  // namespace
}  // namespace dovrenik
