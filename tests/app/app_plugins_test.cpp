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

// No control character (C0, DEL, C1), no line or paragraph separator and no
// bidirectional embedding, override or isolate anywhere: one address must not pass for
// two, nor read otherwise than it goes. The characters beside each refused range pass.
TEST(AppPluginsTest, AddressesHoldingControlCharactersAreRefused) {
    struct Case {
        const char* target;
        bool opened;
    };
    const Case cases[] = {
        {"https://x.test\nfile:///etc/passwd", false},
        {"https://ab\n", false},
        {"https://a\nb", false},
        {"https://a\r", false},
        {"https://example.com/\tpath", false},
        {"https://example.com/\x1b[2J", false},
        {"https://example.com/\x1f", false},
        {"https://example.com/\x7f", false},
        {"tel:\n12", false},
        {"mailto:a@b.test\r\nBcc: c@d.test", false},
        {"https://x.test/\u0080", false},
        {"https://x.test\u0085file:///etc/passwd", false},  // NEXT LINE
        {"https://x.test/\u009b2J", false},                 // the one-byte CSI
        {"https://x.test/\u009f", false},
        {"https://x.test/\u00a0", true},
        {"https://x.test/\u2027", true},
        {"https://x.test\u2028file:///etc/passwd", false},
        {"https://x.test\u2029b", false},
        {"https://x.test/\u202a", false},
        {"https://moc.\u202elive.example", false},  // RIGHT-TO-LEFT OVERRIDE
        {"https://x.test/\u202f", true},
        {"https://x.test/\u2065", true},
        {"https://x.test/\u2066", false},
        {"https://x.test/\u2069", false},
        {"https://x.test/\u206a", true},
        {"mailto:a\u2067@b.test", false},
        {"https://x.test/\x85", false},          // a lone continuation byte
        {"https://x.test/\xc2", false},          // a sequence cut short at the end
        {"https://x.test/\xed\xa0\x80", false},  // a surrogate
        {"https://x.test/\xf0\x9f\x98\x80", true},
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(is_openable_address(test_case.target), test_case.opened) << test_case.target;
    }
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
