/*
 * Checks the base64 functions against known pairs, by round trips and by texts that must be
 * refused with an exact message. A decoded result is dereferenced only after ok() has been
 * asserted.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, EncodesWithPadding) {
    // The lengths cover no padding, one and two padding signs. The last two pairs reach the signs
    // + and /: ff fe fd splits into the values 63, 63, 59, 61, which gives //79.
    const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"foobar", "Zm9vYmFy"},
                                                                   {"\xff\xfe\xfd", "//79"},
                                                                   {"\xfb\xff", "+/8="}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        const auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.ok()) << encoded;
        EXPECT_EQ(*decoded, bytes_of(plain));
    }
}

TEST(Base64Test, RoundTripsEveryLength) {
    // The fixed seed produces the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (std::size_t length = 0; length < 300; ++length) {
        std::vector<std::uint8_t> data(length);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        const auto decoded = base64_decode(base64_encode(data));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, data);
    }
}

TEST(Base64Test, RefusesEverythingButCanonicalPaddedText) {
    // Messages give the byte value and its offset from zero: the line break is symbol 10 at offset
    // 4. The last two texts carry bits that no byte uses. In Zh== the h is 33, binary 100001, but
    // only its top two bits count and the rest must be zero, as in Zg==.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zg", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"====", "Invalid padding"},
        {"Z", "Invalid input length."},
        {"Zm9vY===", "Invalid input length."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
        {"Zm=v", "Invalid symbol 61, offset 2."},
        {"Zm-v", "Invalid symbol 45, offset 2."},
        {"Zm_v", "Invalid symbol 95, offset 2."},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (const auto& [text, message] : cases) {
        const auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded.ok()) << text;
        EXPECT_EQ(decoded.error().message, message) << text;
    }
}

}  // namespace
}  // namespace dovrenik
