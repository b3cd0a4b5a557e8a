#include "engine/image/bgrx_rows.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOVRENIK_X86 1
#endif

namespace dovrenik {
namespace {

// Each B, G, R, X pixel (minus the one above) as R, G, B, A bytes: the fourth byte stands
// for alpha 255 in both rows, so its difference is 0.
void row_scalar(const std::uint8_t* current, const std::uint8_t* above, std::uint32_t width,
                std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = current + 4 * x;
        std::uint8_t* to = out + 4 * x;
        if (above == nullptr) {
            to[0] = pixel[2], to[1] = pixel[1], to[2] = pixel[0], to[3] = 255;
        } else {
            const std::uint8_t* up = above + 4 * x;
            to[0] = static_cast<std::uint8_t>(pixel[2] - up[2]);
            to[1] = static_cast<std::uint8_t>(pixel[1] - up[1]);
            to[2] = static_cast<std::uint8_t>(pixel[0] - up[0]);
            to[3] = 0;
        }
    }
}

#if DOVRENIK_X86
// The same eight pixels at a time; answers how many pixels it did.
__attribute__((target("avx2"))) std::uint32_t row_avx2(const std::uint8_t* current,
                                                       const std::uint8_t* above,
                                                       std::uint32_t width, std::uint8_t* out) {
    // B G R X → R G B 0 in each 4-byte group.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,
                                           2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(current + 4 * x));
        if (above == nullptr) {
            pixels = _mm256_or_si256(_mm256_shuffle_epi8(pixels, order), opaque);
        } else {
            const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + 4 * x));
            pixels = _mm256_shuffle_epi8(_mm256_sub_epi8(pixels, up), order);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), pixels);
    }
    return x;
}
#endif

}  // namespace

void bgrx_row_to_rgba(const std::uint8_t* current, const std::uint8_t* above, std::uint32_t width,
                      std::uint8_t* out) {
    std::uint32_t done = 0;
#if DOVRENIK_X86
    if (__builtin_cpu_supports("avx2")) done = row_avx2(current, above, width, out);
#endif
    row_scalar(current + 4 * done, above == nullptr ? nullptr : above + 4 * done, width - done,
               out + 4 * done);
}

}  // namespace dovrenik
