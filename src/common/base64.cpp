/*
 * Converts between bytes and Base64 text with look-up tables built at compile time. The encoder
 * turns three bytes at a time into two 12-bit values, each fetched as a ready pair of characters,
 * then handles a tail of one or two bytes with padding. The decoder first validates symbols,
 * length and padding, and only then rebuilds bytes, so its later loops can use the decode table
 * without checking for kInvalid again.
 */
#include "common/base64.hpp"

#include <fmt/format.h>
#include <array>
#include <cstring>

namespace dovrenik {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the symbol values 0 to 63, so it can mark the bytes that are not in the alphabet.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    // Inverts kAlphabet: 'A' maps to 0 and '/' to 63, while the other bytes keep kInvalid.
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(kAlphabet[value])] = value;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

// The two symbols of each 12-bit value: a group of three bytes takes two look-ups.
constexpr std::array<char, 8192> make_pair_table() {
    std::array<char, 8192> table{};
    for (std::size_t value = 0; value < 4096; ++value) {
        table[2 * value] = kAlphabet[value >> 6];
        table[2 * value + 1] = kAlphabet[value & 63];
    }
    return table;
}
constexpr std::array<char, 8192> kPairs = make_pair_table();

Error invalid_symbol(std::size_t offset, unsigned char byte) {
    return make_error(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. The
    // size must be exact, because the code below writes in place and never trims.
    out.resize((bytes.size() + 2) / 3 * 4);
    std::size_t in = 0;
    std::size_t at = 0;
    const std::uint8_t* from = bytes.data();
    char* to = out.data();
    for (; in + 3 <= bytes.size(); in += 3, at += 4) {
        // The bytes of "Man" form 0x4d616e; the upper half 0x4d6 looks up "TW" and the lower half
        // 0x16e looks up "Fu".
        const std::uint32_t group = (from[in] << 16) | (from[in + 1] << 8) | from[in + 2];
        std::memcpy(to + at, &kPairs[2 * (group >> 12)], 2);
        std::memcpy(to + at + 2, &kPairs[2 * (group & 0xfff)], 2);
    }
    const std::size_t rest = bytes.size() - in;
    if (rest > 0) {
        // A missing second byte counts as zero bits. One byte left gives two symbols and "==", two
        // bytes give three symbols and "=".
        const std::uint32_t group = (bytes[in] << 16) | (rest == 2 ? bytes[in + 1] << 8 : 0);
        out[at++] = kAlphabet[(group >> 18) & 63];
        out[at++] = kAlphabet[(group >> 12) & 63];
        out[at++] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[at++] = '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Where the symbols end: trailing "=" are padding, any "=" before is a wrong symbol.
    std::size_t symbols = text.size();
    while (symbols > 0 && text[symbols - 1] == '=') --symbols;
    // Runs before the length and padding checks, so a wrong symbol is the error reported when
    // several apply.
    for (std::size_t i = 0; i < symbols; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kDecode[byte] == kInvalid) return invalid_symbol(i, byte);
    }
    const std::size_t padding = text.size() - symbols;
    // A single leftover symbol carries 6 bits, too few for a byte, so no amount of padding
    // completes it.
    if (symbols % 4 == 1) return make_error("Invalid input length.");
    // Six symbols leave 6 % 4 = 2 over and need two "="; a multiple of four needs none.
    const std::size_t wanted_padding = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
    if (padding != wanted_padding) return make_error("Invalid padding");

    std::vector<std::uint8_t> out;
    // The extra 2 covers the most bytes a short tail can add.
    out.reserve(symbols / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        const std::uint32_t group = (kDecode[static_cast<unsigned char>(text[i])] << 18) |
                                    (kDecode[static_cast<unsigned char>(text[i + 1])] << 12) |
                                    (kDecode[static_cast<unsigned char>(text[i + 2])] << 6) |
                                    kDecode[static_cast<unsigned char>(text[i + 3])];
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        out.push_back(static_cast<std::uint8_t>(group));
    }
    const std::size_t rest = symbols - i;
    if (rest > 0) {
        // The tail's symbols go to the same bit positions as in a full group. "QUI=" gives
        // 0x414200, the bytes "AB" with nothing left over; "QUJ=" gives 0x414240, whose low 0x40
        // is refused.
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < rest; ++k) {
            group |= static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(text[i + k])])
                     << (18 - 6 * k);
        }
        // Bits below the last whole byte must be zero, so that every byte string has one
        // spelling.
        const std::uint32_t unused = rest == 2 ? (group & 0xffff) : (group & 0xff);
        if (unused != 0) {
            const std::size_t last = i + rest - 1;
            return make_error(fmt::format("Invalid last symbol {}, offset {}.",
                                          static_cast<unsigned char>(text[last]), last));
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (rest == 3) out.push_back(static_cast<std::uint8_t>(group >> 8));
    }
    return out;
}

}  // namespace dovrenik
