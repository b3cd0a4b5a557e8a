#include "engine/image/adler32.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace dovrenik {
namespace {

// zlib answers its initial value, not `adler`, for a null buffer: an empty one is not null.
std::uint32_t zlib_adler(std::uint32_t adler, const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t nothing = 0;
    return static_cast<std::uint32_t>(
        adler32(adler, bytes.empty() ? &nothing : bytes.data(), static_cast<uInt>(bytes.size())));
}

// Every length around the 32-byte steps, continued from a fresh and from a full checksum,
// and runs of 0xff long enough to need every reduction of the sums.
TEST(Adler32Test, MatchesZlib) {
    std::mt19937 random(11);
    for (const std::uint32_t start : {1u, 0xfff0fff0u, 0x12345678u}) {
        for (std::size_t length = 0; length < 200; ++length) {
            std::vector<std::uint8_t> bytes(length);
            for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
            ASSERT_EQ(adler32_of(start, bytes), zlib_adler(start, bytes))
                << "length " << length << " from " << start;
        }
        for (const std::size_t length : {5552u, 5553u, 5536u * 3 + 17, 1000003u}) {
            const std::vector<std::uint8_t> full(length, 0xff);
            EXPECT_EQ(adler32_of(start, full), zlib_adler(start, full)) << "length " << length;
        }
    }
}

}  // namespace
}  // namespace dovrenik
