// Compiled with -ffp-contract=off: a fused multiply-add would change the rounding of the
// per-window sums that decide ties.

#include "engine/image/direct_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/image/worker_pool.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOVRENIK_X86 1
#endif

namespace dovrenik {
namespace {

// ---------------------------------------------------------------------------------------
// The cross term Σ S·T of 32 neighbouring windows of one row.
//
// Screen rows are stored as "pair rows": element x holds S[x] in its low and S[x + 1] in
// its high 16 bits, so that one multiply-add of 16-bit lanes applies two template columns
// to eight windows at once. Template rows are stored the same way, two columns per element.

constexpr std::uint32_t kBlockWidth = 32;

struct PairImages {
    // sh rows of `stride` elements, zero beyond sw; left uninitialised until the rows are
    // written, in parallel, so that no single thread clears megabytes first.
    std::unique_ptr<std::int32_t[]> screen;
    std::size_t screen_capacity = 0;
    std::size_t stride = 0;
    std::vector<std::int32_t> templ;  // th rows of `pair_count` elements
    std::uint32_t pair_count = 0;
    std::uint32_t rows_per_flush = 1;  // template rows whose sum fits 32-bit lanes
};

using CrossKernel = void (*)(const PairImages& pairs, std::uint32_t template_height,
                             std::size_t first_element, std::int64_t* out);

void cross_block_portable(const PairImages& pairs, std::uint32_t template_height,
                          std::size_t first_element, std::int64_t* out) {
    std::int64_t totals[kBlockWidth] = {};
    for (std::uint32_t row = 0; row < template_height; ++row) {
        const std::int32_t* screen_row = pairs.screen.get() + first_element + row * pairs.stride;
        const std::int32_t* template_row = pairs.templ.data() + row * pairs.pair_count;
        for (std::uint32_t pair = 0; pair < pairs.pair_count; ++pair) {
            const std::int64_t low = template_row[pair] & 0xffff;
            const std::int64_t high = template_row[pair] >> 16;
            const std::int32_t* source = screen_row + 2 * pair;
            for (std::uint32_t lane = 0; lane < kBlockWidth; ++lane) {
                totals[lane] += low * (source[lane] & 0xffff) + high * (source[lane] >> 16);
            }
        }
    }
    std::memcpy(out, totals, sizeof(totals));
}

#if DOVRENIK_X86
void cross_block_sse2(const PairImages& pairs, std::uint32_t template_height,
                      std::size_t first_element, std::int64_t* out) {
    std::int64_t totals[kBlockWidth] = {};
    alignas(16) std::int32_t lanes[kBlockWidth];
    for (std::uint32_t first_row = 0; first_row < template_height;
         first_row += pairs.rows_per_flush) {
        const std::uint32_t end_row = std::min(template_height, first_row + pairs.rows_per_flush);
        __m128i sums[8];
        for (__m128i& sum : sums) sum = _mm_setzero_si128();
        for (std::uint32_t row = first_row; row < end_row; ++row) {
            const std::int32_t* screen_row =
                pairs.screen.get() + first_element + row * pairs.stride;
            const std::int32_t* template_row = pairs.templ.data() + row * pairs.pair_count;
            for (std::uint32_t pair = 0; pair < pairs.pair_count; ++pair) {
                const __m128i weight = _mm_set1_epi32(template_row[pair]);
                const __m128i* source = reinterpret_cast<const __m128i*>(screen_row + 2 * pair);
                for (int part = 0; part < 8; ++part) {
                    sums[part] = _mm_add_epi32(
                        sums[part], _mm_madd_epi16(_mm_loadu_si128(source + part), weight));
                }
            }
        }
        for (int part = 0; part < 8; ++part) {
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4 * part), sums[part]);
        }
        for (std::uint32_t lane = 0; lane < kBlockWidth; ++lane) totals[lane] += lanes[lane];
    }
    std::memcpy(out, totals, sizeof(totals));
}

__attribute__((target("avx2"))) void cross_block_avx2(const PairImages& pairs,
                                                      std::uint32_t template_height,
                                                      std::size_t first_element,
                                                      std::int64_t* out) {
    std::int64_t totals[kBlockWidth] = {};
    alignas(32) std::int32_t lanes[kBlockWidth];
    for (std::uint32_t first_row = 0; first_row < template_height;
         first_row += pairs.rows_per_flush) {
        const std::uint32_t end_row = std::min(template_height, first_row + pairs.rows_per_flush);
        __m256i sum0 = _mm256_setzero_si256();
        __m256i sum1 = _mm256_setzero_si256();
        __m256i sum2 = _mm256_setzero_si256();
        __m256i sum3 = _mm256_setzero_si256();
        for (std::uint32_t row = first_row; row < end_row; ++row) {
            const std::int32_t* screen_row =
                pairs.screen.get() + first_element + row * pairs.stride;
            const std::int32_t* template_row = pairs.templ.data() + row * pairs.pair_count;
            for (std::uint32_t pair = 0; pair < pairs.pair_count; ++pair) {
                const __m256i weight = _mm256_set1_epi32(template_row[pair]);
                const __m256i* source = reinterpret_cast<const __m256i*>(screen_row + 2 * pair);
                sum0 =
                    _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_loadu_si256(source), weight));
                sum1 = _mm256_add_epi32(sum1,
                                        _mm256_madd_epi16(_mm256_loadu_si256(source + 1), weight));
                sum2 = _mm256_add_epi32(sum2,
                                        _mm256_madd_epi16(_mm256_loadu_si256(source + 2), weight));
                sum3 = _mm256_add_epi32(sum3,
                                        _mm256_madd_epi16(_mm256_loadu_si256(source + 3), weight));
            }
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), sum1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 16), sum2);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 24), sum3);
        for (std::uint32_t lane = 0; lane < kBlockWidth; ++lane) totals[lane] += lanes[lane];
    }
    std::memcpy(out, totals, sizeof(totals));
}
#endif

// 16-bit lanes add two products of at most 255 × 255 each; the 32-bit sums then hold whole
// template rows until they are moved to 64 bits. A row too wide for that takes the
// portable kernel.
CrossKernel choose_kernel(const PairImages& pairs) {
    constexpr std::int64_t pair_maximum = 2 * 255 * 255;
    const std::int64_t row_maximum = pair_maximum * pairs.pair_count;
    if (row_maximum > std::numeric_limits<std::int32_t>::max()) return cross_block_portable;
#if DOVRENIK_X86
    if (__builtin_cpu_supports("avx2")) return cross_block_avx2;
    return cross_block_sse2;
#else
    return cross_block_portable;
#endif
}

void build_pairs(PairImages& pairs, const std::uint8_t* screen, std::uint32_t sw, std::uint32_t sh,
                 const std::vector<std::uint8_t>& templ, std::uint32_t tw, std::uint32_t th,
                 WorkerPool& pool) {
    // A block of 32 windows starting at the last origin reads up to element sw + 30.
    pairs.stride = (static_cast<std::size_t>(sw) + kBlockWidth + 7) / 8 * 8;
    if (pairs.screen_capacity < pairs.stride * sh) {
        pairs.screen.reset(new std::int32_t[pairs.stride * sh]);
        pairs.screen_capacity = pairs.stride * sh;
    }
    const std::size_t row_groups = (sh + 63) / 64;
    pool.run(row_groups, [&](std::size_t group) {
        const std::size_t end = std::min<std::size_t>(sh, (group + 1) * 64);
        for (std::size_t row = group * 64; row < end; ++row) {
            const std::uint8_t* source = screen + row * sw;
            std::int32_t* target = pairs.screen.get() + row * pairs.stride;
            for (std::uint32_t x = 0; x + 1 < sw; ++x) {
                target[x] = source[x] | (source[x + 1] << 16);
            }
            target[sw - 1] = source[sw - 1];
            std::fill(target + sw, target + pairs.stride, 0);
        }
    });
    pairs.pair_count = (tw + 1) / 2;
    pairs.templ.assign(static_cast<std::size_t>(pairs.pair_count) * th, 0);
    for (std::uint32_t row = 0; row < th; ++row) {
        for (std::uint32_t column = 0; column < tw; ++column) {
            const std::int32_t value = templ[static_cast<std::size_t>(row) * tw + column];
            pairs.templ[row * pairs.pair_count + column / 2] |=
                column % 2 == 0 ? value : value << 16;
        }
    }
    const std::int64_t row_maximum = std::int64_t{2 * 255 * 255} * pairs.pair_count;
    pairs.rows_per_flush = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::numeric_limits<std::int32_t>::max() / row_maximum, 1, th));
}

// ---------------------------------------------------------------------------------------
// The search

// The setup with its source of exact cross terms.
struct Search : SearchSetup {
    const PairImages* pairs = nullptr;
    CrossKernel kernel = nullptr;
};

// Keeps the windows of one row whose bound reaches the band's best lower bound so far (a
// window below it stays below the final one) and above the threshold.
void keep_candidates(const Search& search, const double* upper_row, std::uint32_t count,
                     std::uint32_t y, double lower_best, std::vector<Candidate>& candidates) {
    const double floor = std::max(
        lower_best, std::nextafter(search.threshold, std::numeric_limits<double>::infinity()));
    for (std::uint32_t x = 0; x < count; ++x) {
        if (upper_row[x] >= floor) candidates.push_back(Candidate{x, y, upper_row[x]});
    }
}

struct Bands {
    std::uint32_t rows_per_band = 1;
    std::size_t count = 0;
    std::uint32_t origin_rows = 0;
    std::uint32_t first(std::size_t band) const {
        return static_cast<std::uint32_t>(band * rows_per_band);
    }
    std::uint32_t end(std::size_t band) const {
        return std::min(origin_rows, first(band) + rows_per_band);
    }
};

// The bounds of one row of windows from its exact statistics (see
// bound_band_exact_doubles): the same operations in the same order as the scalar loop
// there, four windows at a time.
struct WindowBounds {
    const double* prefix_full;
    const double* prefix_full_squares;
    const double* cross;  // the exact Σ s·t
    const double* partial_energy;
    double* upper;
    double* lower;
    std::uint32_t tw;
    double n;
    double template_sum;
    double energy_root;
    double score_margin;
    double low_limit, high_limit;
};

#if DOVRENIK_X86
__attribute__((target("avx2"))) std::uint32_t bound_windows_avx2(const WindowBounds& b,
                                                                 std::uint32_t count) {
    const __m256d n = _mm256_set1_pd(b.n);
    const __m256d template_sum = _mm256_set1_pd(b.template_sum);
    const __m256d energy_root = _mm256_set1_pd(b.energy_root);
    const __m256d score_margin = _mm256_set1_pd(b.score_margin);
    const __m256d low_limit = _mm256_set1_pd(b.low_limit);
    const __m256d high_limit = _mm256_set1_pd(b.high_limit);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d none = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    std::uint32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m256d sum = _mm256_sub_pd(_mm256_loadu_pd(b.prefix_full + x + b.tw),
                                          _mm256_loadu_pd(b.prefix_full + x));
        const __m256d squares = _mm256_sub_pd(_mm256_loadu_pd(b.prefix_full_squares + x + b.tw),
                                              _mm256_loadu_pd(b.prefix_full_squares + x));
        const __m256d energy = _mm256_sub_pd(_mm256_mul_pd(n, squares), _mm256_mul_pd(sum, sum));
        const __m256d inverse =
            _mm256_div_pd(one, _mm256_mul_pd(_mm256_sqrt_pd(energy), energy_root));
        // n·c − Σs·Σt, exact.
        const __m256d numerator = _mm256_sub_pd(_mm256_mul_pd(n, _mm256_loadu_pd(b.cross + x)),
                                                _mm256_mul_pd(sum, template_sum));
        const __m256d estimate = _mm256_mul_pd(numerator, inverse);
        const __m256d spread = score_margin;
        const __m256d partial = _mm256_loadu_pd(b.partial_energy + x);
        const __m256d rejected = _mm256_or_pd(_mm256_cmp_pd(partial, low_limit, _CMP_LT_OQ),
                                              _mm256_cmp_pd(energy, zero, _CMP_LE_OQ));
        const __m256d passed = _mm256_and_pd(_mm256_cmp_pd(partial, high_limit, _CMP_GE_OQ),
                                             _mm256_cmp_pd(energy, zero, _CMP_GT_OQ));
        _mm256_storeu_pd(b.upper + x,
                         _mm256_blendv_pd(_mm256_add_pd(estimate, spread), none, rejected));
        _mm256_storeu_pd(b.lower + x,
                         _mm256_blendv_pd(none, _mm256_sub_pd(estimate, spread), passed));
    }
    return x;
}
#endif

// The first pass for templates of up to 65536 pixels, where every window statistic is an
// integer below 2^53 and so exact in a double: the same bounds as bound_band, in loops
// over plain arrays that the compiler turns into vector code. Only the centre check's
// partial energy is rounded here; its margin covers that.
double bound_band_exact_doubles(const Search& search, std::uint32_t first_row,
                                std::uint32_t end_row, std::vector<Candidate>& candidates) {
    const std::uint32_t sw = search.sw;
    const std::uint32_t tw = search.tw;
    const std::uint32_t th = search.th;
    const std::uint32_t window_count = sw - tw + 1;
    const std::uint32_t cy = search.centre_y;
    const std::uint32_t cx = search.centre_x;
    const double n = search.n;
    const double k_over_n = static_cast<double>(search.centre_count) / n;
    const double inverse_n = 1.0 / n;
    const double template_sum = static_cast<double>(search.templ.sum);
    const double energy_root = search.templ.exact_energy_root;
    const double low_limit = 1.0 - search.centre_margin;
    const double high_limit = 1.0 + search.centre_margin;
    const double score_margin = search.score_margin;
    constexpr double none = -std::numeric_limits<double>::infinity();
    const std::uint8_t* grey = search.screen;

    std::vector<double> full_sum(sw, 0), full_squares(sw, 0);
    std::vector<double> upper_sum(sw, 0), upper_squares(sw, 0);
    for (std::uint32_t j = 0; j < th; ++j) {
        const std::uint8_t* row = grey + static_cast<std::size_t>(first_row + j) * sw;
        for (std::uint32_t x = 0; x < sw; ++x) {
            const double value = row[x];
            full_sum[x] += value;
            full_squares[x] += value * value;
        }
        if (j < cy) {
            for (std::uint32_t x = 0; x < sw; ++x) {
                const double value = row[x];
                upper_sum[x] += value;
                upper_squares[x] += value * value;
            }
        }
    }

    // Prefix sums along the row: [x] holds the columns before x.
    std::vector<double> prefix_full(sw + 1), prefix_full_squares(sw + 1);
    std::vector<double> prefix_partial(sw + 1), prefix_partial_squares(sw + 1);
    std::vector<std::uint32_t> centre_prefix(sw + 1), centre_prefix_squares(sw + 1);
    std::vector<double> partial_energy(window_count), lower_row(window_count);
    std::vector<double> upper_row(window_count);
    std::vector<double> cross(std::size_t{window_count + kBlockWidth});
    std::vector<std::int64_t> exact_cross(std::size_t{window_count + kBlockWidth});

    double lower_best = none;
    for (std::uint32_t y = first_row; y < end_row; ++y) {
        const std::uint8_t* centre_row = grey + static_cast<std::size_t>(y + cy) * sw;
        prefix_full[0] = prefix_full_squares[0] = 0;
        prefix_partial[0] = prefix_partial_squares[0] = 0;
        // Two halves at once, the second then raised by the first's totals: twice the
        // independent additions per step (the sums are exact integers, in any order).
        const std::uint32_t half = sw / 2;
        for (std::uint32_t x = 0; x < half; ++x) {
            prefix_full[x + 1] = prefix_full[x] + full_sum[x];
            prefix_full_squares[x + 1] = prefix_full_squares[x] + full_squares[x];
            prefix_partial[x + 1] = prefix_partial[x] + upper_sum[x];
            prefix_partial_squares[x + 1] = prefix_partial_squares[x] + upper_squares[x];
            const std::uint32_t z = x + half;
            prefix_full[z + 1] = (x == 0 ? 0.0 : prefix_full[z]) + full_sum[z];
            prefix_full_squares[z + 1] = (x == 0 ? 0.0 : prefix_full_squares[z]) + full_squares[z];
            prefix_partial[z + 1] = (x == 0 ? 0.0 : prefix_partial[z]) + upper_sum[z];
            prefix_partial_squares[z + 1] =
                (x == 0 ? 0.0 : prefix_partial_squares[z]) + upper_squares[z];
        }
        for (std::uint32_t x = 2 * half; x < sw; ++x) {
            prefix_full[x + 1] = (x == half ? 0.0 : prefix_full[x]) + full_sum[x];
            prefix_full_squares[x + 1] =
                (x == half ? 0.0 : prefix_full_squares[x]) + full_squares[x];
            prefix_partial[x + 1] = (x == half ? 0.0 : prefix_partial[x]) + upper_sum[x];
            prefix_partial_squares[x + 1] =
                (x == half ? 0.0 : prefix_partial_squares[x]) + upper_squares[x];
        }
        {
            const double full = prefix_full[half], full_sq = prefix_full_squares[half];
            const double part = prefix_partial[half], part_sq = prefix_partial_squares[half];
            for (std::uint32_t x = half + 1; x <= sw; ++x) {
                prefix_full[x] += full;
                prefix_full_squares[x] += full_sq;
                prefix_partial[x] += part;
                prefix_partial_squares[x] += part_sq;
            }
        }
        // The centre row, up to and including the centre column, from integer prefix sums:
        // their additions chain one cycle apart, and differences modulo 2^32 are exact as
        // no part of a row of a template of this size reaches 2^32.
        centre_prefix[0] = centre_prefix_squares[0] = 0;
        for (std::uint32_t x = 0; x < sw; ++x) {
            const std::uint32_t value = centre_row[x];
            centre_prefix[x + 1] = centre_prefix[x] + value;
            centre_prefix_squares[x + 1] = centre_prefix_squares[x] + value * value;
        }

        for (std::uint32_t x = 0; x < window_count; ++x) {
            const double sum = prefix_full[x + tw] - prefix_full[x];
            const std::uint32_t centre_sum = centre_prefix[x + cx + 1] - centre_prefix[x];
            const std::uint32_t centre_squares =
                centre_prefix_squares[x + cx + 1] - centre_prefix_squares[x];
            const double partial_sum =
                prefix_partial[x + tw] - prefix_partial[x] + static_cast<double>(centre_sum);
            const double partial_squares = prefix_partial_squares[x + tw] -
                                           prefix_partial_squares[x] +
                                           static_cast<double>(centre_squares);
            // Σ over the pixels up to the centre of (s − mean)², mean = sum / n (a product
            // with 1/n: one more rounding, well inside the margin).
            const double mean = sum * inverse_n;
            partial_energy[x] = partial_squares - 2.0 * mean * partial_sum + k_over_n * sum * mean;
        }

        // Exact integer cross terms, block by block; a block of windows that are all
        // rejected at the centre (flat areas) is skipped, its values never count.
        for (std::uint32_t begin = 0; begin < window_count; begin += kBlockWidth) {
            const std::uint32_t end = std::min(window_count, begin + kBlockWidth);
            bool wanted = false;
            for (std::uint32_t x = begin; x < end && !wanted; ++x) {
                wanted = !(partial_energy[x] < low_limit);
            }
            if (wanted) {
                search.kernel(*search.pairs, th,
                              static_cast<std::size_t>(y) * search.pairs->stride + begin,
                              exact_cross.data() + begin);
            } else {
                std::fill_n(exact_cross.data() + begin, kBlockWidth, 0);
            }
        }
        for (std::uint32_t x = 0; x < window_count; ++x) {
            cross[x] = static_cast<double>(exact_cross[x]);
        }
        const double* cross_row = cross.data();

        WindowBounds bounds{prefix_full.data(),
                            prefix_full_squares.data(),
                            cross_row,
                            partial_energy.data(),
                            upper_row.data(),
                            lower_row.data(),
                            tw,
                            n,
                            template_sum,
                            energy_root,
                            score_margin,
                            low_limit,
                            high_limit};
        std::uint32_t x = 0;
#if DOVRENIK_X86
        if (__builtin_cpu_supports("avx2")) x = bound_windows_avx2(bounds, window_count);
#endif
        for (; x < window_count; ++x) {
            const double sum = prefix_full[x + tw] - prefix_full[x];
            const double squares = prefix_full_squares[x + tw] - prefix_full_squares[x];
            const double energy = n * squares - sum * sum;  // exact
            const double inverse = 1.0 / (std::sqrt(energy) * energy_root);
            const double estimate = (n * cross_row[x] - sum * template_sum) * inverse;
            const double spread = score_margin;
            // Bitwise, not short-circuit: the loop stays free of branches.
            const bool rejected = (partial_energy[x] < low_limit) | (energy <= 0);
            const bool passed = (partial_energy[x] >= high_limit) & (energy > 0);
            upper_row[x] = rejected ? none : estimate + spread;
            lower_row[x] = passed ? estimate - spread : none;
        }
        double lanes[4] = {none, none, none, none};
        x = 0;
        for (; x + 4 <= window_count; x += 4) {
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = std::max(lanes[lane], lower_row[x + lane]);
        }
        for (; x < window_count; ++x) lanes[0] = std::max(lanes[0], lower_row[x]);
        lower_best = std::max({lower_best, lanes[0], lanes[1], lanes[2], lanes[3]});
        keep_candidates(search, upper_row.data(), window_count, y, lower_best, candidates);

        if (y + 1 < end_row) {
            const std::uint8_t* leaving = grey + static_cast<std::size_t>(y) * sw;
            const std::uint8_t* entering = grey + static_cast<std::size_t>(y + th) * sw;
            const std::uint8_t* entering_upper = grey + static_cast<std::size_t>(y + cy) * sw;
            for (std::uint32_t x = 0; x < sw; ++x) {
                const double out = leaving[x];
                const double in = entering[x];
                full_sum[x] += in - out;
                full_squares[x] += in * in - out * out;
            }
            if (cy > 0) {
                for (std::uint32_t x = 0; x < sw; ++x) {
                    const double out = leaving[x];
                    const double in = entering_upper[x];
                    upper_sum[x] += in - out;
                    upper_squares[x] += in * in - out * out;
                }
            }
        }
    }
    return lower_best;
}

// First pass over rows [first_row, end_row): for every window an upper bound of its score
// (−∞ for windows surely rejected at the centre pixel), and the highest lower bound among
// the windows surely scored, which every window that can win must reach. `Wide` holds the
// exact products of the integer statistics (128 bits: this form serves templates of more than 65536
// pixels).
template <typename Wide>
double bound_band(const Search& search, std::uint32_t first_row, std::uint32_t end_row,
                  std::vector<Candidate>& candidates) {
    const std::uint32_t sw = search.sw;
    const std::uint32_t tw = search.tw;
    const std::uint32_t th = search.th;
    const std::uint32_t window_count = sw - tw + 1;
    const std::uint32_t cy = search.centre_y;
    const std::uint32_t cx = search.centre_x;
    const Wide n = static_cast<Wide>(tw) * th;
    const Wide template_sum = static_cast<Wide>(search.templ.sum);
    const double energy_root = search.templ.exact_energy_root;
    const std::uint8_t* grey = search.screen;

    // Column sums over the template's height (full) and over the rows above its centre
    // (upper), moved down one row at a time.
    std::vector<std::uint64_t> full_sum(sw, 0), full_squares(sw, 0);
    std::vector<std::uint64_t> upper_sum(sw, 0), upper_squares(sw, 0);
    for (std::uint32_t j = 0; j < th; ++j) {
        const std::uint8_t* row = grey + static_cast<std::size_t>(first_row + j) * sw;
        for (std::uint32_t x = 0; x < sw; ++x) {
            const std::uint64_t value = row[x];
            full_sum[x] += value;
            full_squares[x] += value * value;
            if (j < cy) {
                upper_sum[x] += value;
                upper_squares[x] += value * value;
            }
        }
    }

    std::vector<std::uint64_t> prefix_full(sw + 1), prefix_full_squares(sw + 1);
    std::vector<std::uint64_t> prefix_upper(sw + 1), prefix_upper_squares(sw + 1);
    std::vector<std::uint64_t> prefix_centre(sw + 1), prefix_centre_squares(sw + 1);
    std::vector<std::uint64_t> window_sum(window_count), window_squares(window_count);
    std::vector<CentreCheck> check(window_count);
    std::vector<double> upper_values(window_count);
    const std::uint32_t block_count = (window_count + kBlockWidth - 1) / kBlockWidth;
    std::vector<std::int64_t> cross(std::size_t{block_count} * kBlockWidth);

    double lower_best = -std::numeric_limits<double>::infinity();
    for (std::uint32_t y = first_row; y < end_row; ++y) {
        const std::uint8_t* centre_row = grey + static_cast<std::size_t>(y + cy) * sw;
        prefix_full[0] = prefix_full_squares[0] = 0;
        prefix_upper[0] = prefix_upper_squares[0] = 0;
        prefix_centre[0] = prefix_centre_squares[0] = 0;
        for (std::uint32_t x = 0; x < sw; ++x) {
            const std::uint64_t value = centre_row[x];
            prefix_full[x + 1] = prefix_full[x] + full_sum[x];
            prefix_full_squares[x + 1] = prefix_full_squares[x] + full_squares[x];
            prefix_upper[x + 1] = prefix_upper[x] + upper_sum[x];
            prefix_upper_squares[x + 1] = prefix_upper_squares[x] + upper_squares[x];
            prefix_centre[x + 1] = prefix_centre[x] + value;
            prefix_centre_squares[x + 1] = prefix_centre_squares[x] + value * value;
        }

        // The flat-window check from exact sums.
        for (std::uint32_t x = 0; x < window_count; ++x) {
            const std::uint64_t sum = prefix_full[x + tw] - prefix_full[x];
            const std::uint64_t squares = prefix_full_squares[x + tw] - prefix_full_squares[x];
            window_sum[x] = sum;
            window_squares[x] = squares;
            const std::uint64_t partial_sum = prefix_upper[x + tw] - prefix_upper[x] +
                                              prefix_centre[x + cx + 1] - prefix_centre[x];
            const std::uint64_t partial_squares =
                prefix_upper_squares[x + tw] - prefix_upper_squares[x] +
                prefix_centre_squares[x + cx + 1] - prefix_centre_squares[x];
            check[x] = classify_centre(search, sum, partial_sum, partial_squares);
        }

        double* upper_row = upper_values.data();
        for (std::uint32_t block = 0; block < block_count; ++block) {
            const std::uint32_t begin = block * kBlockWidth;
            const std::uint32_t end = std::min(window_count, begin + kBlockWidth);
            bool wanted = false;
            for (std::uint32_t x = begin; x < end && !wanted; ++x) {
                wanted = check[x] != CentreCheck::Rejected;
            }
            if (!wanted) {
                std::fill(upper_row + begin, upper_row + end,
                          -std::numeric_limits<double>::infinity());
                continue;
            }
            search.kernel(*search.pairs, th,
                          static_cast<std::size_t>(y) * search.pairs->stride + begin,
                          cross.data() + begin);
            for (std::uint32_t x = begin; x < end; ++x) {
                if (check[x] == CentreCheck::Rejected) {
                    upper_row[x] = -std::numeric_limits<double>::infinity();
                    continue;
                }
                const Wide sum = static_cast<Wide>(window_sum[x]);
                const Wide energy = n * static_cast<Wide>(window_squares[x]) - sum * sum;
                if (energy <= 0) {
                    // A flat window: the plain computation rejects it at the centre pixel.
                    upper_row[x] = -std::numeric_limits<double>::infinity();
                    continue;
                }
                const double inverse = 1.0 / (std::sqrt(static_cast<double>(energy)) * energy_root);
                const Wide numerator = n * static_cast<Wide>(cross[x]) - sum * template_sum;
                const double estimate = static_cast<double>(numerator) * inverse;
                const double spread = search.score_margin;
                upper_row[x] = estimate + spread;
                if (check[x] == CentreCheck::Passed) {
                    lower_best = std::max(lower_best, estimate - spread);
                }
            }
        }
        keep_candidates(search, upper_row, window_count, y, lower_best, candidates);

        if (y + 1 < end_row) {
            const std::uint8_t* leaving = grey + static_cast<std::size_t>(y) * sw;
            const std::uint8_t* entering = grey + static_cast<std::size_t>(y + th) * sw;
            const std::uint8_t* entering_upper = grey + static_cast<std::size_t>(y + cy) * sw;
            for (std::uint32_t x = 0; x < sw; ++x) {
                const std::uint64_t out = leaving[x];
                const std::uint64_t in = entering[x];
                full_sum[x] += in - out;
                full_squares[x] += in * in - out * out;
                if (cy > 0) {
                    const std::uint64_t upper_in = entering_upper[x];
                    upper_sum[x] += upper_in - out;
                    upper_squares[x] += upper_in * upper_in - out * out;
                }
            }
        }
    }
    return lower_best;
}

// Second pass: the plain computation of every candidate whose bound reaches `floor`, in
// scan order, keeping the first of the highest scores above the threshold.

}  // namespace

struct DirectSearcher::Buffers {
    PairImages pairs;
    std::vector<std::vector<Candidate>> candidates;  // per band
};

DirectSearcher::DirectSearcher() : buffers_(std::make_unique<Buffers>()) {}
DirectSearcher::~DirectSearcher() = default;
DirectSearcher::DirectSearcher(DirectSearcher&&) noexcept = default;
DirectSearcher& DirectSearcher::operator=(DirectSearcher&&) noexcept = default;

std::optional<TemplateMatch> DirectSearcher::find(const SearchSetup& setup, WorkerPool& pool) {
    Buffers& work = *buffers_;
    build_pairs(work.pairs, setup.screen, setup.sw, setup.sh, setup.templ.grey, setup.tw, setup.th,
                pool);
    const Search search{setup, &work.pairs, choose_kernel(work.pairs)};

    Bands bands;
    bands.origin_rows = setup.sh - setup.th + 1;
    // Each band first sums the template's height of rows, so bands are made tall: a few per
    // thread, enough to even out threads that the machine slows down.
    const unsigned threads = pool.threads();
    bands.rows_per_band = std::max<std::uint32_t>(
        std::min<std::uint32_t>(bands.origin_rows, 8),
        threads == 1 ? bands.origin_rows : bands.origin_rows / (threads * 4) + 1);
    bands.count = (bands.origin_rows + bands.rows_per_band - 1) / bands.rows_per_band;
    if (work.candidates.size() < bands.count) work.candidates.resize(bands.count);
    for (std::size_t band = 0; band < bands.count; ++band) work.candidates[band].clear();

    std::vector<double> lower(bands.count);
    const bool exact_in_doubles = static_cast<std::uint64_t>(setup.tw) * setup.th <= 65536;
    pool.run(bands.count, [&](std::size_t band) {
        const std::uint32_t first = bands.first(band), end = bands.end(band);
        std::vector<Candidate>& kept = work.candidates[band];
        lower[band] = exact_in_doubles ? bound_band_exact_doubles(search, first, end, kept)
                                       : bound_band<__int128>(search, first, end, kept);
    });
    // Some window surely scores at least `floor`; a window whose bound stays below it can
    // neither win nor take part in a tie for the best score.
    const double floor = *std::max_element(lower.begin(), lower.end());

    std::vector<BandOutcome> outcomes(bands.count);
    pool.run(bands.count, [&](std::size_t band) {
        outcomes[band] = score_candidates(setup, work.candidates[band], floor);
    });
    return best_of(outcomes);
}

}  // namespace dovrenik
