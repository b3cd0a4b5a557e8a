// What opening an address accepts: web, secure web, e-mail and telephone addresses, and
// nothing that names a file or another program.

#include <gtest/gtest.h>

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
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(is_openable_address(test_case.target), test_case.opened) << test_case.target;
    }
}

}  // namespace
}  // namespace dovrenik
