#include "engine/image/tile_transforms.hpp"

#include <cstddef>
#include <cstdio>
#include <thread>

#include <fmt/core.h>

#include "engine/image/fft_wisdom.hpp"

namespace dovrenik {
namespace {

// A measurement runs the candidate transforms over and over; this keeps the time it holds
// the planner, and a core, short.
constexpr double kMeasuringSeconds = 0.3;

template <typename T>
struct FftwFree {
    void operator()(T* memory) const { fftwf_free(memory); }
};

TileTransforms::Plans make_plans(std::uint32_t width, std::uint32_t height, unsigned flags) {
    TileTransforms::Plans plans;
    plans.width = width;
    plans.height = height;
    const std::size_t reals = static_cast<std::size_t>(width) * height;
    const std::size_t complexes = static_cast<std::size_t>(width / 2 + 1) * height;
    // Measuring overwrites the buffers: they are the planner's own.
    std::unique_ptr<float[], FftwFree<float>> real(fftwf_alloc_real(reals));
    std::unique_ptr<fftwf_complex[], FftwFree<fftwf_complex>> spectrum(
        fftwf_alloc_complex(complexes));
    if (!real || !spectrum) return plans;
    const int rows = static_cast<int>(height), columns = static_cast<int>(width);
    {
        auto lock = fft_wisdom::planner_lock();
        plans.forward.reset(
            fftwf_plan_dft_r2c_2d(rows, columns, real.get(), spectrum.get(), flags));
        plans.backward.reset(
            fftwf_plan_dft_c2r_2d(rows, columns, spectrum.get(), real.get(), flags));
    }
    plans.measured = (flags & FFTW_ESTIMATE) == 0;
    if (!plans.forward || !plans.backward) plans.forward.reset(), plans.backward.reset();
    return plans;
}

bool same_size(const TileTransforms::Plans& plans, std::uint32_t width, std::uint32_t height) {
    return plans.forward && plans.width == width && plans.height == height;
}

}  // namespace

void make_fft_planners_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
        fftwf_set_timelimit(kMeasuringSeconds);
        fft_wisdom::load();
    });
}

void TileTransforms::PlanDeleter::operator()(fftwf_plan_s* plan) const {
    fft_wisdom::destroy_plan(plan);
}

TileTransforms::TileTransforms() : measurement_(std::make_shared<Measurement>()) {}

// A measurement under way goes on without these transforms: its plans end with its thread.
TileTransforms::~TileTransforms() = default;

void TileTransforms::measure_in_background(std::uint32_t width, std::uint32_t height) {
    // Called with the measurement's mutex held and none under way.
    measurement_->under_way = true;
    std::thread([measurement = measurement_, width, height] {
        Plans plans = make_plans(width, height, FFTW_MEASURE);
        if (plans.forward) {
            {
                auto lock = fft_wisdom::planner_lock();
                fft_wisdom::note_measured(width, height);
            }
            if (Status saved = fft_wisdom::save(); !saved.ok()) {
                fmt::print(stderr, "[template_match] FFT の計測結果を保存できませんでした: {}\n",
                           saved.error().message);
            }
        }
        std::lock_guard lock(measurement->mutex);
        measurement->plans = std::move(plans);
        measurement->under_way = false;
    }).detach();
}

bool TileTransforms::prepare(std::uint32_t width, std::uint32_t height) {
    make_fft_planners_thread_safe();
    if (same_size(current_, width, height)) {
        if (current_.measured) return true;
        // Used again: worth measuring, once.
        std::lock_guard lock(measurement_->mutex);
        if (measurement_->under_way) return true;
        if (same_size(measurement_->plans, width, height)) {
            current_ = std::move(measurement_->plans);
        } else {
            measure_in_background(width, height);
        }
        return true;
    }
    // A size measured before (here or by an earlier process) is planned from the wisdom
    // at once; any other gets an estimate now and a measurement if it is used again.
    bool known = false;
    {
        auto lock = fft_wisdom::planner_lock();
        known = fft_wisdom::measured(width, height);
    }
    current_ = make_plans(width, height, known ? FFTW_MEASURE : FFTW_ESTIMATE);
    if (!current_.forward && known) current_ = make_plans(width, height, FFTW_ESTIMATE);
    return static_cast<bool>(current_.forward);
}

void TileTransforms::forward(float* real, fftwf_complex* spectrum) const {
    fftwf_execute_dft_r2c(current_.forward.get(), real, spectrum);
}

void TileTransforms::backward(fftwf_complex* spectrum, float* real) const {
    fftwf_execute_dft_c2r(current_.backward.get(), spectrum, real);
}

}  // namespace dovrenik
