#include "engine/image/frequency_correlation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/image/tile_transforms.hpp"

namespace dovrenik {
namespace {

// Multiples of 16 of the form 2^a·3^b·5^c with b ≤ 2 and c ≤ 1: FFTW's fastest kernels
// cover those, while lengths such as 1080 = 2³·3³·5 take more than twice as long as
// 1152 = 2⁷·3², and a factor 7 or fewer factors 2 cost a fifth more.
bool fast_length(std::uint32_t length) {
    if (length == 0 || length % 16 != 0) return false;
    std::uint32_t rest = length;
    while (rest % 2 == 0) rest /= 2;
    int threes = 0, fives = 0;
    while (rest % 3 == 0) rest /= 3, ++threes;
    while (rest % 5 == 0) rest /= 5, ++fives;
    return rest == 1 && threes <= 2 && fives <= 1;
}

std::uint32_t fast_length_at_least(std::uint32_t minimum) {
    std::uint32_t length = std::max<std::uint32_t>(minimum, 2);
    while (!fast_length(length)) ++length;
    return length;
}

// total / count to the nearest integer (count 0 as 1).
std::int32_t rounded_mean(std::uint64_t total, std::uint64_t count) {
    const std::uint64_t divisor = 2 * std::max<std::uint64_t>(count, 1);
    return static_cast<std::int32_t>((2 * total + divisor / 2) / divisor);
}

// Tiles longer than this gain little and leave the caches.
constexpr std::uint32_t kLongestTile = 2048;
// Points of a tile whose buffers still sit in a core's cache.
constexpr double kCachedPoints = 160.0 * 1024;

struct Tiling {
    std::uint32_t length_x = 0, length_y = 0;    // the FFT size of a tile
    std::uint32_t windows_x = 0, windows_y = 0;  // window origins per tile
    std::uint32_t columns = 0, rows = 0;         // tiles
    bool operator==(const Tiling&) const = default;
};

// The expected time of one search, in rough units: a tile costs its FFTs (N·log₂N, more
// once its buffers leave the cache) and its reads; on several threads, smaller tiles even
// out threads that the machine slows down.
double tiling_cost(const Tiling& tiling, unsigned threads) {
    const double points = static_cast<double>(tiling.length_x) * tiling.length_y;
    const double per_tile =
        points * (std::log2(points) + 4.0) * (points > kCachedPoints ? 1.2 : 1.0);
    const double tiles = static_cast<double>(tiling.columns) * tiling.rows;
    if (threads <= 1) return tiles * per_tile;
    // Shared by threads, plus the tail of a tile that a busy machine holds up at the end.
    return tiles * per_tile / threads + 2 * per_tile;
}

Tiling choose_tiling(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th,
                     unsigned threads) {
    const std::uint32_t windows_x = sw - tw + 1, windows_y = sh - th + 1;
    auto lengths = [](std::uint32_t needed, std::uint32_t whole) {
        // From one row of windows per tile up to the whole screen in one tile.
        std::vector<std::uint32_t> found;
        const std::uint32_t longest = std::min(fast_length_at_least(whole), kLongestTile);
        for (std::uint32_t length = fast_length_at_least(needed + 1); length <= longest;
             length = fast_length_at_least(length + 1)) {
            found.push_back(length);
        }
        if (found.empty()) found.push_back(fast_length_at_least(needed + 1));
        return found;
    };
    Tiling best;
    double best_cost = std::numeric_limits<double>::infinity();
    for (std::uint32_t length_x : lengths(tw, sw)) {
        for (std::uint32_t length_y : lengths(th, sh)) {
            Tiling tiling;
            tiling.length_x = length_x;
            tiling.length_y = length_y;
            tiling.windows_x = std::min(windows_x, length_x - tw + 1);
            tiling.windows_y = std::min(windows_y, length_y - th + 1);
            tiling.columns = (windows_x + tiling.windows_x - 1) / tiling.windows_x;
            tiling.rows = (windows_y + tiling.windows_y - 1) / tiling.windows_y;
            const double cost = tiling_cost(tiling, threads);
            if (cost < best_cost) best = tiling, best_cost = cost;
        }
    }
    return best;
}

struct PlanDeleter {
    void operator()(fftw_plan_s* plan) const {
        if (plan != nullptr) fftw_destroy_plan(plan);
    }
};
using DoublePlan = std::unique_ptr<fftw_plan_s, PlanDeleter>;

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> allocate(std::size_t count) {
    return FftwBuffer<T>(static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(count, 1))));
}

// The relative error of one FFTW transform of N points. A Cooley–Tukey FFT computed in
// floating point is within log₂N·η·‖y‖₂ of its exact result y, with η = μ + γ₄(√2 + μ) < 8u
// for twiddle factors accurate to μ ≤ u (Higham, Accuracy and Stability of Numerical
// Algorithms, §24.1). Each output is also within log₂N·η·‖x‖₁ of its exact value: every
// level of butterflies rounds values no larger than the sum of the |inputs| they gather,
// and passes earlier errors on through factors of modulus one. Four times that, with four
// more levels for the real-data pre- and post-processing and FFTW's mixed radices.
double transform_error(double points) {
    const double roundoff = std::numeric_limits<float>::epsilon() / 2;
    return 32.0 * roundoff * (std::log2(points) + 4.0);
}

}  // namespace

class TileCorrelator::Buffers {
  public:
    Buffers(std::size_t real_count, std::size_t complex_count)
        : real(allocate<float>(real_count)), spectrum(allocate<fftwf_complex>(complex_count)) {}
    bool ready() const { return real && spectrum; }

    FftwBuffer<float> real;  // the tile's screen values, then its cross terms
    FftwBuffer<fftwf_complex> spectrum;
    Tiling tiling;  // what the buffers are sized for
};

struct TileCorrelator::State {
    std::uint32_t sw = 0, sh = 0, tw = 0, th = 0;
    Tiling tiling;
    TileTransforms transforms;
    // conj(template spectrum) / N in single precision, transformed in double.
    FftwBuffer<fftwf_complex> template_spectrum;
    std::vector<std::uint8_t> template_grey;  // what template_spectrum was made from
    Tiling template_tiling;
    std::int32_t template_offset = 0;
    std::int64_t template_offset_sum = 0;
    double template_norm = 0;
    double points = 0;

    std::mutex mutex;  // guards the two lists below
    std::vector<std::unique_ptr<Buffers>> buffers;
    std::vector<Buffers*> free;

    std::size_t real_count() const {
        return static_cast<std::size_t>(tiling.length_x) * tiling.length_y;
    }
    std::size_t complex_count() const {
        return static_cast<std::size_t>(tiling.length_x / 2 + 1) * tiling.length_y;
    }

    Buffers* acquire() {
        std::lock_guard lock(mutex);
        while (!free.empty()) {
            Buffers* found = free.back();
            free.pop_back();
            if (found->tiling == tiling && found->ready()) return found;
            std::erase_if(buffers, [&](const auto& owned) { return owned.get() == found; });
        }
        buffers.push_back(std::make_unique<Buffers>(real_count(), complex_count()));
        buffers.back()->tiling = tiling;
        return buffers.back().get();
    }

    void release(Buffers* returned) {
        std::lock_guard lock(mutex);
        free.push_back(returned);
    }

    // Buffers for `count` leases at once, made now, so that no search runs out of memory
    // half way.
    bool reserve(unsigned count) {
        std::vector<Buffers*> taken;
        bool usable = true;
        for (unsigned i = 0; i < count; ++i) {
            taken.push_back(acquire());
            usable = usable && taken.back()->ready();
        }
        for (Buffers* returned : taken) release(returned);
        return usable;
    }

    bool transform_template(std::span<const std::uint8_t> grey) {
        const std::size_t pixels = grey.size();
        std::uint64_t total = 0;
        for (std::uint8_t value : grey) total += value;
        template_offset = rounded_mean(total, pixels);
        template_offset_sum =
            static_cast<std::int64_t>(total) -
            static_cast<std::int64_t>(template_offset) * static_cast<std::int64_t>(pixels);
        double squares = 0;
        FftwBuffer<double> real = allocate<double>(real_count());
        FftwBuffer<fftw_complex> spectrum = allocate<fftw_complex>(complex_count());
        if (!real || !spectrum) return false;
        std::fill_n(real.get(), real_count(), 0.0);
        for (std::uint32_t y = 0; y < th; ++y) {
            for (std::uint32_t x = 0; x < tw; ++x) {
                const double weight =
                    static_cast<double>(grey[static_cast<std::size_t>(y) * tw + x]) -
                    template_offset;
                real[static_cast<std::size_t>(y) * tiling.length_x + x] = weight;
                squares += weight * weight;  // exact: integers below 2^53
            }
        }
        template_norm = std::sqrt(squares) * (1 + 1e-12);
        DoublePlan plan(fftw_plan_dft_r2c_2d(static_cast<int>(tiling.length_y),
                                             static_cast<int>(tiling.length_x), real.get(),
                                             spectrum.get(), FFTW_ESTIMATE));
        if (!plan) return false;
        fftw_execute(plan.get());
        template_spectrum = allocate<fftwf_complex>(complex_count());
        if (!template_spectrum) return false;
        const double scale = 1.0 / points;
        for (std::size_t i = 0; i < complex_count(); ++i) {
            template_spectrum[i][0] = static_cast<float>(spectrum[i][0] * scale);
            template_spectrum[i][1] = static_cast<float>(-spectrum[i][1] * scale);
        }
        template_grey.assign(grey.begin(), grey.end());
        template_tiling = tiling;
        return true;
    }
};

TileCorrelator::TileCorrelator() : state_(std::make_unique<State>()) {}
TileCorrelator::~TileCorrelator() = default;

TileCorrelator::Lease::Lease(TileCorrelator& correlator)
    : correlator_(correlator), buffers_(correlator.state_->acquire()) {}
TileCorrelator::Lease::~Lease() { correlator_.state_->release(buffers_); }

bool TileCorrelator::prepare(std::uint32_t sw, std::uint32_t sh,
                             std::span<const std::uint8_t> template_grey, std::uint32_t tw,
                             std::uint32_t th, unsigned threads) {
    make_fft_planners_thread_safe();
    State& state = *state_;
    const Tiling tiling = choose_tiling(sw, sh, tw, th, threads);
    state.tiling = tiling;
    state.points = static_cast<double>(tiling.length_x) * tiling.length_y;
    if (!state.transforms.prepare(tiling.length_x, tiling.length_y)) return false;
    if (!state.reserve(std::max(1u, threads))) return false;
    state.sw = sw, state.sh = sh, state.tw = tw, state.th = th;
    const bool same_template = state.template_spectrum && state.template_tiling == tiling &&
                               std::equal(template_grey.begin(), template_grey.end(),
                                          state.template_grey.begin(), state.template_grey.end());
    return same_template || state.transform_template(template_grey);
}

std::size_t TileCorrelator::tile_count() const {
    return static_cast<std::size_t>(state_->tiling.columns) * state_->tiling.rows;
}

WindowTile TileCorrelator::tile(std::size_t index) const {
    const State& state = *state_;
    const Tiling& tiling = state.tiling;
    const std::uint32_t column = static_cast<std::uint32_t>(index % tiling.columns);
    const std::uint32_t row = static_cast<std::uint32_t>(index / tiling.columns);
    WindowTile tile;
    tile.x = column * tiling.windows_x;
    tile.y = row * tiling.windows_y;
    tile.width = std::min(tiling.windows_x, state.sw - state.tw + 1 - tile.x);
    tile.height = std::min(tiling.windows_y, state.sh - state.th + 1 - tile.y);
    return tile;
}

std::int32_t TileCorrelator::template_offset() const { return state_->template_offset; }
std::int64_t TileCorrelator::template_offset_sum() const { return state_->template_offset_sum; }

TileCrossTerms TileCorrelator::correlate(const std::uint8_t* screen, std::size_t index,
                                         const Lease& lease) const {
    const State& state = *state_;
    Buffers& buffers = lease.buffers();
    const WindowTile windows = tile(index);
    const std::uint32_t width = windows.width + state.tw - 1;
    const std::uint32_t height = windows.height + state.th - 1;
    const std::size_t length_x = state.tiling.length_x;

    // The screen less its rounded mean over the tile: smaller values, a smaller bound.
    std::uint64_t total = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            screen + static_cast<std::size_t>(windows.y + y) * state.sw + windows.x;
        std::uint32_t row_total = 0;
        for (std::uint32_t x = 0; x < width; ++x) row_total += row[x];
        total += row_total;
    }
    const std::int32_t offset = rounded_mean(total, static_cast<std::uint64_t>(width) * height);
    float* real = buffers.real.get();
    std::int64_t energy = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            screen + static_cast<std::size_t>(windows.y + y) * state.sw + windows.x;
        float* target = real + y * length_x;
        std::int32_t row_energy = 0;  // below 2^31 for rows of up to 33025 pixels
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::int32_t value = static_cast<std::int32_t>(row[x]) - offset;
            row_energy += value * value;
            target[x] = static_cast<float>(value);
        }
        energy += row_energy;
        std::fill(target + width, target + length_x, 0.0f);
    }
    std::fill(real + height * length_x, real + state.real_count(), 0.0f);

    state.transforms.forward(real, buffers.spectrum.get());
    fftwf_complex* spectrum = buffers.spectrum.get();
    const fftwf_complex* weights = state.template_spectrum.get();
    for (std::size_t i = 0; i < state.complex_count(); ++i) {
        const float re = spectrum[i][0], im = spectrum[i][1];
        const float wre = weights[i][0], wim = weights[i][1];
        spectrum[i][0] = re * wre - im * wim;
        spectrum[i][1] = re * wim + im * wre;
    }
    state.transforms.backward(spectrum, real);

    // The correlation's rounding for every value. With X = Fx the screen's spectrum and
    // V = conj(Fw)/N the template's (each |V_k − V̂_k| ≤ u·|V_k|: transformed in double,
    // rounded once), ‖X‖₂ = √N‖x‖₂ and ‖V‖₂ = ‖w‖₂/√N. The product P = X ⊙ V is then within
    // ‖X̂ − X‖₂‖V̂‖₂ + u‖X‖₂‖V‖₂ + 4u‖X̂‖₂‖V̂‖₂ ≤ (ε + 5u)·‖x‖₂‖w‖₂ in the 1-norm
    // (Cauchy–Schwarz), which bounds what it changes in any value of the inverse, and
    // ‖P̂‖₁ ≤ (1 + ε + 5u)·‖x‖₂‖w‖₂, which bounds the inverse's own error by ε of it. So
    // |value − exact| ≤ (2ε + 6u)·‖x‖₂·‖w‖₂ (to first order; the margin on ε covers the
    // rest).
    const double roundoff = std::numeric_limits<float>::epsilon() / 2;
    TileCrossTerms terms;
    terms.values = real;
    terms.stride = length_x;
    terms.screen_offset = offset;
    const double screen_norm = std::sqrt(static_cast<double>(energy)) * (1 + 1e-12);
    terms.error_bound = (2 * transform_error(state.points) + 6 * roundoff) * screen_norm *
                        state.template_norm * 1.01;
    return terms;
}

// Measured on full screens: from templates of about 8×8 up the tiles win, below that the
// direct sums' first pass, which both ways share in part, makes them about even.
bool frequency_correlation_pays(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw,
                                std::uint32_t th) {
    const double windows = static_cast<double>(sw - tw + 1) * (sh - th + 1);
    const double direct = windows * tw * th;
    const Tiling tiling = choose_tiling(sw, sh, tw, th, 1);
    return direct > 1.5 * tiling_cost(tiling, 1);
}

}  // namespace dovrenik
