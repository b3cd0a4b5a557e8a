#pragma once
// The cross term Σ s·t of every window of a grey screen with a grey template, through a
// two-dimensional real FFT (FFTW, double precision). The values are approximations: each
// lies within `error_bound` of the exact sum, which is what lets a search use them to rule
// windows out and leave the deciding scores to exact arithmetic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dovrenik {

class WorkerPool;

// FFT buffers and plans for one screen size, reused while that size lasts. One search at a
// time per correlator.
class FrequencyCorrelator {
  public:
    FrequencyCorrelator();
    ~FrequencyCorrelator();
    FrequencyCorrelator(const FrequencyCorrelator&) = delete;
    FrequencyCorrelator& operator=(const FrequencyCorrelator&) = delete;

    // Buffers and plans for screens of this size; false when they cannot be had (memory),
    // and then correlate must not be called.
    bool prepare(std::uint32_t screen_width, std::uint32_t screen_height);

    // The cross terms are ready row by row: row(y) finishes the transform of window row y
    // and answers its values (for x = 0 … screen_width − template_width). Rows may be
    // asked for from several threads at once, each row once.
    struct Output {
        const double* row(std::uint32_t y) const;
        double error_bound = 0;  // |value − exact| ≤ error_bound for every window
        const FrequencyCorrelator* correlator = nullptr;
    };

    // `weights` holds tw × th template values (the grey values less their mean), made from
    // `template_grey`; their transform is kept while the screen size and `template_grey`
    // stay the same.
    Output correlate(const std::uint8_t* screen, std::uint32_t screen_width,
                     std::uint32_t screen_height, std::span<const double> weights,
                     std::span<const std::uint8_t> template_grey, std::uint32_t template_width,
                     std::uint32_t template_height, WorkerPool& pool);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether the FFT is expected to beat direct summation for these sizes.
bool frequency_correlation_pays(std::uint32_t screen_width, std::uint32_t screen_height,
                                std::uint32_t template_width, std::uint32_t template_height);

}  // namespace dovrenik
