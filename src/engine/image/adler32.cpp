/*
 * Continues an Adler-32 checksum over a span of bytes. The running value is split into its two
 * 16-bit sums, whole 32-byte blocks go through AVX2 where the processor has it, and the scalar
 * loop takes whatever is left, which is everything on other processors. Both paths take and return
 * the same pair of sums, reduced after each run, so one can carry on from the other.
 */
#include "engine/image/adler32.hpp"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOVRENIK_X86 1
#endif

namespace dovrenik {
namespace {

constexpr std::uint32_t kModulus = 65521;
// The most bytes whose sums cannot overflow 32 bits before they are reduced, as zlib has
// it: 255·n·(n+1)/2 + (n+1)·(kModulus − 1) ≤ 2³² − 1.
constexpr std::size_t kMostBeforeReducing = 5552;

struct Sums {
    std::uint32_t low, high;
};

Sums add_scalar(Sums sums, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const std::size_t run = std::min(length, kMostBeforeReducing);
        for (std::size_t index = 0; index < run; ++index) {
            sums.low += data[index];
            sums.high += sums.low;
        }
        sums.low %= kModulus;
        sums.high %= kModulus;
        data += run;
        length -= run;
    }
    return sums;
}

#if DOVRENIK_X86
// Folds eight lanes to four, two and one. The total must stay below 2³², since a wrapped sum would
// give a different remainder modulo 65521.
__attribute__((target("avx2"))) std::uint32_t sum_lanes(__m256i lanes) {
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

// Whole blocks of 32 bytes. Within a block, byte i adds (32 − i) times itself to the high
// sum; each block adds 32 times the low sum it starts from, gathered in `starts`.
__attribute__((target("avx2"))) Sums add_blocks_avx2(Sums sums, const std::uint8_t* data,
                                                     std::size_t blocks) {
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (blocks > 0) {
        // At most 173 blocks, or 5536 bytes, which stays within the 5552 limit.
        std::size_t run = std::min(blocks, kMostBeforeReducing / 32);
        blocks -= run;
        __m256i starts = _mm256_setr_epi32(static_cast<int>(sums.low * run), 0, 0, 0, 0, 0, 0, 0);
        __m256i high = _mm256_setr_epi32(static_cast<int>(sums.high), 0, 0, 0, 0, 0, 0, 0);
        __m256i low = zero;
        for (; run > 0; --run, data += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
            // Must come before `low` takes in this block: the block's own bytes are already
            // weighted into `high`.
            starts = _mm256_add_epi32(starts, low);
            low = _mm256_add_epi32(low, _mm256_sad_epu8(bytes, zero));
            // The products widen without saturating: a 16-bit pair reaches at most 255 · (32 + 31)
            // = 16065.
            high = _mm256_add_epi32(high,
                                    _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
        }
        // The shift multiplies by 32. For one block of ones after checksum 1, `starts` is 1 and
        // the weights add up to 528, so high becomes 528 + 32 = 560 and low 33.
        high = _mm256_add_epi32(high, _mm256_slli_epi32(starts, 5));
        sums.low = (sums.low + sum_lanes(low)) % kModulus;
        sums.high = sum_lanes(high) % kModulus;
    }
    return sums;
}
#endif

}  // namespace

std::uint32_t adler32_of(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    Sums sums{adler & 0xffff, adler >> 16};
    const std::uint8_t* data = bytes.data();
    std::size_t length = bytes.size();
#if DOVRENIK_X86
    if (__builtin_cpu_supports("avx2")) {
        const std::size_t blocks = length / 32;
        sums = add_blocks_avx2(sums, data, blocks);
        data += blocks * 32;
        length -= blocks * 32;
    }
#endif
    sums = add_scalar(sums, data, length);
    // Each sum fits 16 bits here, so the halves cannot overlap; empty input gives `adler` back
    // unchanged.
    return sums.low | (sums.high << 16);
}

}  // namespace dovrenik
