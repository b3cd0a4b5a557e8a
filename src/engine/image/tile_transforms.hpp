#pragma once
// The two single-precision real transforms of one tile size: the forward one from screen
// values to a half spectrum and the backward one. The first plans come from FFTW's wisdom
// when this process, or an earlier one through the wisdom file, measured the size, else
// they are FFTW's estimates; once a size is prepared again without measured plans, a background
// thread measures better ones, which take over at a later `prepare`, and saves them to the
// wisdom file. Nobody waits for that thread: it outlives the transforms that started it
// when it must, so a search, and the run that made it, end without it.

#include <fftw3.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace dovrenik {

// Makes FFTW's planners safe to call from several threads and takes up the wisdom file;
// every user of FFTW calls it before planning.
void make_fft_planners_thread_safe();

class TileTransforms {
  public:
    TileTransforms();
    ~TileTransforms();
    TileTransforms(const TileTransforms&) = delete;
    TileTransforms& operator=(const TileTransforms&) = delete;

    // Plans for tiles of `width` × `height` real values (rows of `width`), executed on
    // buffers from fftwf_alloc; false when FFTW makes none.
    bool prepare(std::uint32_t width, std::uint32_t height);

    // Any number of threads at once, each on its own buffers.
    void forward(float* real, fftwf_complex* spectrum) const;
    void backward(fftwf_complex* spectrum, float* real) const;  // overwrites the spectrum

    // Whether the plans in use were measured rather than estimated.
    bool measured() const { return current_.measured; }

    struct PlanDeleter {
        void operator()(fftwf_plan_s* plan) const;
    };
    using Plan = std::unique_ptr<fftwf_plan_s, PlanDeleter>;
    struct Plans {
        std::uint32_t width = 0, height = 0;
        Plan forward, backward;
        bool measured = false;
    };
    // Where a background measurement leaves its plans; shared with its thread.
    struct Measurement {
        std::mutex mutex;  // guards the two below
        Plans plans;
        bool under_way = false;
    };

  private:
    void measure_in_background(std::uint32_t width, std::uint32_t height);

    Plans current_;
    std::shared_ptr<Measurement> measurement_;
};

}  // namespace dovrenik
