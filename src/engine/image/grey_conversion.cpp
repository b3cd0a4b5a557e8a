// Compiled with -ffp-contract=off: a fused multiply-add would change the grey values of
// some pure greys.

#include "engine/image/grey_conversion.hpp"

#include <algorithm>

#include "common/parallel_loop.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Left undefined on other processors, where the #if tests below read it as 0 and only the scalar
// path is built.
#define DOVRENIK_X86 1
#endif

namespace dovrenik {
namespace {

// Red 10, green 200, blue 30 gives 2.99 + 117.4 + 3.42 = 123.81, stored as 123. The vector paths
// must keep this grouping, red and green first and then blue, since another order may round
// differently and move a sum across a whole number.
inline std::uint8_t grey_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    float grey = (static_cast<float>(red) * 0.299f + static_cast<float>(green) * 0.587f) +
                 static_cast<float>(blue) * 0.114f;
    grey = std::clamp(grey, 0.0f, 255.0f);
    // The cast drops the fraction; the clamp before it keeps the value in the range a byte can
    // hold.
    return static_cast<std::uint8_t>(grey);
}

// RedByte and BlueByte are byte positions within the pixel; green is at 1 in both orders, and byte
// 3 is never used.
template <unsigned RedByte, unsigned BlueByte>
void convert_scalar(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey) {
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* pixel = pixels + index * 4;
        grey[index] = grey_of(pixel[RedByte], pixel[1], pixel[BlueByte]);
    }
}

#if DOVRENIK_X86
// Converts whole groups of four pixels and returns how many pixels it did, leaving up to three for
// the caller.
template <unsigned RedByte, unsigned BlueByte>
std::size_t convert_sse2(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey) {
    const __m128 red_weight = _mm_set1_ps(0.299f);
    const __m128 green_weight = _mm_set1_ps(0.587f);
    const __m128 blue_weight = _mm_set1_ps(0.114f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i byte_mask = _mm_set1_epi32(0xff);
    std::size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        const __m128i packed =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + index * 4));
        // The load is little-endian, so byte k of a pixel sits at bit 8·k: bytes 10, 200, 30, 255
        // load as 0xFF1EC80A, and a shift by 16 with the mask yields 30.
        const __m128 red =
            _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 8 * RedByte), byte_mask));
        const __m128 green = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 8), byte_mask));
        const __m128 blue =
            _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 8 * BlueByte), byte_mask));
        __m128 value =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(red, red_weight), _mm_mul_ps(green, green_weight)),
                       _mm_mul_ps(blue, blue_weight));
        value = _mm_min_ps(_mm_max_ps(value, zero), top);
        // Truncates as the scalar cast does; the rounding conversion would turn 123.81 into 124.
        __m128i bytes = _mm_cvttps_epi32(value);
        // Both packs saturate, which changes nothing for values already within 0…255. The four
        // results end up in the lowest four bytes.
        bytes = _mm_packs_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        const int four = _mm_cvtsi128_si32(bytes);
        __builtin_memcpy(grey + index, &four, 4);
    }
    return index;
}

// The target attribute lets this one function use AVX2 whatever the rest of the file is built for,
// so it may only be called after a processor check.
template <unsigned RedByte, unsigned BlueByte>
__attribute__((target("avx2"))) std::size_t convert_avx2(const std::uint8_t* pixels,
                                                         std::size_t count, std::uint8_t* grey) {
    const __m256 red_weight = _mm256_set1_ps(0.299f);
    const __m256 green_weight = _mm256_set1_ps(0.587f);
    const __m256 blue_weight = _mm256_set1_ps(0.114f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 top = _mm256_set1_ps(255.0f);
    const __m256i byte_mask = _mm256_set1_epi32(0xff);
    std::size_t index = 0;
    for (; index + 8 <= count; index += 8) {
        const __m256i packed =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + index * 4));
        const __m256 red =
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(packed, 8 * RedByte), byte_mask));
        const __m256 green =
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(packed, 8), byte_mask));
        const __m256 blue = _mm256_cvtepi32_ps(
            _mm256_and_si256(_mm256_srli_epi32(packed, 8 * BlueByte), byte_mask));
        // Separate multiplies and adds: -ffp-contract=off keeps them from being fused.
        __m256 value = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(red, red_weight), _mm256_mul_ps(green, green_weight)),
            _mm256_mul_ps(blue, blue_weight));
        value = _mm256_min_ps(_mm256_max_ps(value, zero), top);
        const __m256i words = _mm256_cvttps_epi32(value);
        // The 256-bit packs work within each 128-bit half and would leave the pixels out of order;
        // packing the two halves as separate registers keeps them in sequence.
        const __m128i low = _mm256_castsi256_si128(words);
        const __m128i high = _mm256_extracti128_si256(words, 1);
        __m128i bytes = _mm_packs_epi32(low, high);
        bytes = _mm_packus_epi16(bytes, bytes);
        // Writes exactly eight bytes, so nothing beyond this group is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(grey + index), bytes);
    }
    return index;
}
#endif

template <unsigned RedByte, unsigned BlueByte>
void convert(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey) {
    std::size_t done = 0;
#if DOVRENIK_X86
    done = __builtin_cpu_supports("avx2") ? convert_avx2<RedByte, BlueByte>(pixels, count, grey)
                                          : convert_sse2<RedByte, BlueByte>(pixels, count, grey);
#endif
    // Finishes what the vector loop left, or everything when there is none: of 13 pixels, AVX2
    // does 8 and leaves 5, SSE2 does 12 and leaves 1. Pixels advance by four bytes each, grey by
    // one.
    convert_scalar<RedByte, BlueByte>(pixels + done * 4, count - done, grey + done);
}

}  // namespace

void convert_to_grey(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey,
                     PixelOrder order) {
    if (order == PixelOrder::Rgba) {
        convert<0, 2>(pixels, count, grey);
    } else {
        convert<2, 0>(pixels, count, grey);
    }
}

void convert_to_grey_parallel(const std::uint8_t* pixels, std::size_t count, std::uint8_t* grey,
                              unsigned threads, PixelOrder order) {
    constexpr std::size_t group = 65536;
    // Rounds up to whole groups: 150000 pixels make 3, the last with 18928, and a count of 0 makes
    // none. Groups write separate ranges of `grey`, so they need no locking and may finish in any
    // order.
    parallel_for((count + group - 1) / group, threads, [&](std::size_t index) {
        const std::size_t begin = index * group;
        const std::size_t length = std::min(group, count - begin);
        convert_to_grey(pixels + begin * 4, length, grey + begin, order);
    });
}

}  // namespace dovrenik
