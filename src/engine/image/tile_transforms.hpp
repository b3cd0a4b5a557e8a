#pragma once
// The two single-precision real transforms of one tile size: the forward one from screen
// values to a half spectrum and the backward one. The first plans are FFTW's estimates;
// once a size is prepared again, a background thread measures better ones, which take
// over at a later `prepare`. FFTW keeps what it measured for the rest of the process, so
// each size is measured once.

#include <fftw3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace dovrenik {

// Makes FFTW's planners safe to call from several threads; every user of FFTW calls it
// before planning.
void make_fft_planners_thread_safe();

class TileTransforms {
  public:
    TileTransforms() = default;
    ~TileTransforms();  // waits for a measurement under way
    TileTransforms(const TileTransforms&) = delete;
    TileTransforms& operator=(const TileTransforms&) = delete;

    // Plans for tiles of `width` × `height` real values (rows of `width`), executed on
    // buffers from fftwf_alloc; false when FFTW makes none.
    bool prepare(std::uint32_t width, std::uint32_t height);

    // Any number of threads at once, each on its own buffers.
    void forward(float* real, fftwf_complex* spectrum) const;
    void backward(fftwf_complex* spectrum, float* real) const;  // overwrites the spectrum

  private:
    struct PlanDeleter {
        void operator()(fftwf_plan_s* plan) const;
    };
    using Plan = std::unique_ptr<fftwf_plan_s, PlanDeleter>;
    struct Plans {
        std::uint32_t width = 0, height = 0;
        Plan forward, backward;
        bool measured = false;
    };

    static Plans make(std::uint32_t width, std::uint32_t height, unsigned flags);
    void measure_in_background(std::uint32_t width, std::uint32_t height);

    Plans current_;
    std::mutex mutex_;  // guards measured_ and measuring_
    Plans measured_;
    bool measuring_ = false;
    std::thread measurer_;
};

}  // namespace dovrenik
