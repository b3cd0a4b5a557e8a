#include "engine/image/frequency_correlation.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/image/worker_pool.hpp"

namespace dovrenik {
namespace {

// FFTW's planner is not reentrant; this makes it so for every correlator in the process.
void make_planner_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

// The smallest length ≥ `minimum` of the form 2^a·3^b·5^c·7^d with b ≤ 2 and c + d ≤ 1, even
// when asked: FFTW's fast kernels cover those, while lengths such as 1080 = 2³·3³·5 take
// more than twice as long as 1152 = 2⁷·3².
std::uint32_t fft_length(std::uint32_t minimum, bool even) {
    for (std::uint64_t length = std::max<std::uint32_t>(minimum, 1);; ++length) {
        if (even && length % 2 != 0) continue;
        std::uint64_t rest = length;
        while (rest % 2 == 0) rest /= 2;
        int threes = 0, others = 0;
        while (rest % 3 == 0) rest /= 3, ++threes;
        for (std::uint64_t factor : {5, 7}) {
            while (rest % factor == 0) rest /= factor, ++others;
        }
        if (rest == 1 && threes <= 2 && others <= 1) return static_cast<std::uint32_t>(length);
    }
}

struct PlanDeleter {
    void operator()(fftw_plan_s* plan) const {
        if (plan != nullptr) fftw_destroy_plan(plan);
    }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanDeleter>;

template <typename T>
struct FftwFree {
    void operator()(T* memory) const { fftw_free(memory); }
};
using RealBuffer = std::unique_ptr<double[], FftwFree<double>>;
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree<fftw_complex>>;

// Columns transformed together: neighbouring complex values share cache lines.
constexpr std::uint32_t kColumnGroup = 8;

}  // namespace

struct FrequencyCorrelator::State {
    std::uint32_t screen_width = 0, screen_height = 0;
    std::uint32_t width = 0, height = 0;  // FFT size P × Q
    std::size_t real_stride = 0;          // doubles per row, a multiple of 8
    std::size_t complex_width = 0;        // P / 2 + 1
    std::size_t complex_stride = 0;       // complex values per row, a multiple of 4
    RealBuffer real;
    ComplexBuffer spectrum;  // the screen's, then the product
    // conj(template spectrum) / (P·Q), column group by column group, each group's rows
    // one after the other, so that the product reads it as one stream.
    ComplexBuffer template_spectrum;
    std::vector<std::uint8_t> template_grey;  // what template_spectrum was made from
    std::uint32_t template_width = 0, template_height = 0;
    bool template_ready = false;
    Plan row_forward, row_backward;
    Plan columns_forward, columns_backward;      // kColumnGroup columns
    Plan remainder_forward, remainder_backward;  // the last, narrower group
    std::vector<std::int64_t> row_energy;

    void prepare(std::uint32_t sw, std::uint32_t sh) {
        if (sw == screen_width && sh == screen_height && real) return;
        make_planner_thread_safe();
        row_forward.reset();
        row_backward.reset();
        columns_forward.reset();
        columns_backward.reset();
        remainder_forward.reset();
        remainder_backward.reset();
        template_ready = false;
        screen_width = sw;
        screen_height = sh;
        width = fft_length(sw, true);
        height = fft_length(sh, false);
        real_stride = (static_cast<std::size_t>(width) + 7) / 8 * 8;
        complex_width = width / 2 + 1;
        complex_stride = (complex_width + 3) / 4 * 4;
        real.reset(fftw_alloc_real(real_stride * height));
        spectrum.reset(fftw_alloc_complex(complex_stride * height));
        template_spectrum.reset(fftw_alloc_complex(group_count() * kColumnGroup * height));

        const int row_length = static_cast<int>(width);
        const unsigned flags = FFTW_ESTIMATE;
        row_forward.reset(fftw_plan_many_dft_r2c(1, &row_length, 1, real.get(), nullptr, 1, 0,
                                                 spectrum.get(), nullptr, 1, 0, flags));
        row_backward.reset(fftw_plan_many_dft_c2r(1, &row_length, 1, spectrum.get(), nullptr, 1, 0,
                                                  real.get(), nullptr, 1, 0, flags));
        const int column_length = static_cast<int>(height);
        const int stride = static_cast<int>(complex_stride);
        auto column_plan = [&](int count, int sign) {
            return Plan(fftw_plan_many_dft(1, &column_length, count, spectrum.get(), nullptr,
                                           stride, 1, spectrum.get(), nullptr, stride, 1, sign,
                                           flags));
        };
        columns_forward = column_plan(kColumnGroup, FFTW_FORWARD);
        columns_backward = column_plan(kColumnGroup, FFTW_BACKWARD);
        const int remainder = static_cast<int>(complex_width % kColumnGroup);
        if (remainder != 0) {
            remainder_forward = column_plan(remainder, FFTW_FORWARD);
            remainder_backward = column_plan(remainder, FFTW_BACKWARD);
        }
        row_energy.assign(height, 0);
    }

    bool ready() const {
        return real && spectrum && template_spectrum && row_forward && row_backward &&
               columns_forward && columns_backward &&
               (complex_width % kColumnGroup == 0 || (remainder_forward && remainder_backward));
    }

    std::size_t group_count() const { return (complex_width + kColumnGroup - 1) / kColumnGroup; }

    void transform_columns(std::size_t group, int sign) {
        fftw_complex* first = spectrum.get() + group * kColumnGroup;
        const bool full = (group + 1) * kColumnGroup <= complex_width;
        fftw_plan_s* plan = sign == FFTW_FORWARD
                                ? (full ? columns_forward.get() : remainder_forward.get())
                                : (full ? columns_backward.get() : remainder_backward.get());
        fftw_execute_dft(plan, first, first);
    }

    void clear_complex_rows(std::uint32_t from) {
        std::memset(static_cast<void*>(spectrum.get() + from * complex_stride), 0,
                    sizeof(fftw_complex) * complex_stride * (height - from));
    }

    void transform_template(std::span<const double> weights, std::uint32_t tw, std::uint32_t th,
                            WorkerPool& pool) {
        pool.run(th, [&](std::size_t row) {
            double* target = real.get() + row * real_stride;
            std::fill(target, target + width, 0.0);
            std::copy_n(weights.data() + row * tw, tw, target);
            fftw_execute_dft_r2c(row_forward.get(), target, spectrum.get() + row * complex_stride);
        });
        clear_complex_rows(th);
        const double scale = 1.0 / (static_cast<double>(width) * height);
        pool.run(group_count(), [&](std::size_t group) {
            transform_columns(group, FFTW_FORWARD);
            const std::size_t first = group * kColumnGroup;
            const std::size_t end = std::min(complex_width, first + kColumnGroup);
            fftw_complex* target = template_spectrum.get() + group * kColumnGroup * height;
            for (std::uint32_t row = 0; row < height; ++row) {
                const fftw_complex* source = spectrum.get() + row * complex_stride;
                for (std::size_t column = first; column < first + kColumnGroup; ++column) {
                    fftw_complex& out = target[row * kColumnGroup + (column - first)];
                    out[0] = column < end ? source[column][0] * scale : 0.0;
                    out[1] = column < end ? -source[column][1] * scale : 0.0;
                }
            }
        });
    }
};

FrequencyCorrelator::FrequencyCorrelator() : state_(std::make_unique<State>()) {}

const double* FrequencyCorrelator::Output::row(std::uint32_t y) const {
    State& state = *correlator->state_;
    double* values = state.real.get() + y * state.real_stride;
    fftw_execute_dft_c2r(state.row_backward.get(), state.spectrum.get() + y * state.complex_stride,
                         values);
    return values;
}

FrequencyCorrelator::~FrequencyCorrelator() = default;

bool FrequencyCorrelator::prepare(std::uint32_t sw, std::uint32_t sh) {
    state_->prepare(sw, sh);
    return state_->ready();
}

FrequencyCorrelator::Output FrequencyCorrelator::correlate(
    const std::uint8_t* screen, std::uint32_t sw, std::uint32_t sh, std::span<const double> weights,
    std::span<const std::uint8_t> template_grey, std::uint32_t tw, std::uint32_t th,
    WorkerPool& pool) {
    State& state = *state_;
    state.prepare(sw, sh);
    if (!state.template_ready || state.template_width != tw || state.template_height != th ||
        !std::equal(template_grey.begin(), template_grey.end(), state.template_grey.begin(),
                    state.template_grey.end())) {
        state.transform_template(weights, tw, th, pool);
        state.template_grey.assign(template_grey.begin(), template_grey.end());
        state.template_width = tw;
        state.template_height = th;
        state.template_ready = true;
    }

    // The screen about 128, so that the transform works on values of at most 128.
    pool.run(sh, [&](std::size_t row) {
        const std::uint8_t* source = screen + row * sw;
        double* target = state.real.get() + row * state.real_stride;
        std::int64_t energy = 0;
        for (std::uint32_t x = 0; x < sw; ++x) {
            const int value = static_cast<int>(source[x]) - 128;
            energy += value * value;
            target[x] = value;
        }
        std::fill(target + sw, target + state.width, 0.0);
        state.row_energy[row] = energy;
        fftw_execute_dft_r2c(state.row_forward.get(), target,
                             state.spectrum.get() + row * state.complex_stride);
    });
    state.clear_complex_rows(sh);

    pool.run(state.group_count(), [&](std::size_t group) {
        state.transform_columns(group, FFTW_FORWARD);
        const std::size_t first = group * kColumnGroup;
        const std::size_t count = std::min(state.complex_width, first + kColumnGroup) - first;
        const fftw_complex* weights_of_group =
            state.template_spectrum.get() + group * kColumnGroup * state.height;
        for (std::uint32_t row = 0; row < state.height; ++row) {
            fftw_complex* value = state.spectrum.get() + row * state.complex_stride + first;
            const fftw_complex* weight = weights_of_group + row * kColumnGroup;
            // value × conj(template) / (P·Q): a correlation rather than a convolution.
            for (std::size_t column = 0; column < count; ++column) {
                const double re = value[column][0], im = value[column][1];
                const double wre = weight[column][0], wim = weight[column][1];
                value[column][0] = re * wre - im * wim;
                value[column][1] = re * wim + im * wre;
            }
        }
        state.transform_columns(group, FFTW_BACKWARD);
    });

    // A bound on the transform's rounding in the 2-norm, hence for every value: a few units
    // of roundoff per level of the transform, times √N·‖s‖·‖w‖, with a wide margin on top.
    std::int64_t screen_energy = 0;
    for (std::uint32_t row = 0; row < sh; ++row) screen_energy += state.row_energy[row];
    double weight_energy = 0;
    for (double weight : weights) weight_energy += weight * weight;
    const double points = static_cast<double>(state.width) * state.height;
    const double roundoff = std::numeric_limits<double>::epsilon() / 2;
    Output output;
    output.correlator = this;
    output.error_bound = 256.0 * std::log2(points + 1) * roundoff * std::sqrt(points) *
                             std::sqrt(static_cast<double>(screen_energy)) *
                             std::sqrt(weight_energy * 1.01) +
                         1e-9;
    return output;
}

bool frequency_correlation_pays(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw,
                                std::uint32_t th) {
    const double windows = static_cast<double>(sw - tw + 1) * (sh - th + 1);
    const double direct = windows * tw * th;
    const double points = static_cast<double>(fft_length(sw, true)) * fft_length(sh, false);
    return direct > 45.0 * points * std::log2(points + 1);
}

}  // namespace dovrenik
