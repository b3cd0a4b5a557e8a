#include "engine/image/tile_transforms.hpp"

#include <cstddef>

namespace dovrenik {
namespace {

// A measurement runs the candidate transforms over and over; this keeps it, and the wait
// of a searcher that ends meanwhile, short.
constexpr double kMeasuringSeconds = 0.3;

template <typename T>
struct FftwFree {
    void operator()(T* memory) const { fftwf_free(memory); }
};

}  // namespace

void make_fft_planners_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
        fftwf_set_timelimit(kMeasuringSeconds);
    });
}

void TileTransforms::PlanDeleter::operator()(fftwf_plan_s* plan) const {
    if (plan != nullptr) fftwf_destroy_plan(plan);
}

TileTransforms::~TileTransforms() {
    if (measurer_.joinable()) measurer_.join();
}

TileTransforms::Plans TileTransforms::make(std::uint32_t width, std::uint32_t height,
                                           unsigned flags) {
    Plans plans;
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
    plans.forward.reset(fftwf_plan_dft_r2c_2d(rows, columns, real.get(), spectrum.get(), flags));
    plans.backward.reset(fftwf_plan_dft_c2r_2d(rows, columns, spectrum.get(), real.get(), flags));
    plans.measured = (flags & FFTW_ESTIMATE) == 0;
    if (!plans.forward || !plans.backward) plans.forward.reset(), plans.backward.reset();
    return plans;
}

void TileTransforms::measure_in_background(std::uint32_t width, std::uint32_t height) {
    // Called with the mutex held and no measurement under way: the last one's thread has
    // nothing left to do but end.
    if (measurer_.joinable()) measurer_.join();
    measuring_ = true;
    measurer_ = std::thread([this, width, height] {
        Plans plans = make(width, height, FFTW_MEASURE);
        std::lock_guard lock(mutex_);
        measured_ = std::move(plans);
        measuring_ = false;
    });
}

bool TileTransforms::prepare(std::uint32_t width, std::uint32_t height) {
    make_fft_planners_thread_safe();
    const bool same_size = current_.forward && current_.width == width && current_.height == height;
    if (same_size && current_.measured) return true;
    if (same_size) {
        // Used again: worth measuring, once.
        std::lock_guard lock(mutex_);
        if (measuring_) return true;
        if (measured_.forward && measured_.width == width && measured_.height == height) {
            current_ = std::move(measured_);
        } else {
            measure_in_background(width, height);
        }
        return true;
    }
    // What an earlier measurement of this size left with FFTW, else an estimate.
    current_ = make(width, height, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (!current_.forward) current_ = make(width, height, FFTW_ESTIMATE);
    return static_cast<bool>(current_.forward);
}

void TileTransforms::forward(float* real, fftwf_complex* spectrum) const {
    fftwf_execute_dft_r2c(current_.forward.get(), real, spectrum);
}

void TileTransforms::backward(fftwf_complex* spectrum, float* real) const {
    fftwf_execute_dft_c2r(current_.backward.get(), spectrum, real);
}

}  // namespace dovrenik
