#pragma once
// The cross terms of the windows of a grey screen with a grey template, tile by tile: each
// tile of windows is one small two-dimensional real FFT correlation in single precision
// (FFTW) over the screen area its windows cover. The values are approximations: each lies
// within its tile's `error_bound` of the exact sum, which is what lets a search use them to
// rule windows out and leave the deciding scores to exact arithmetic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dovrenik {

// Window origins [x, x + width) × [y, y + height).
struct WindowTile {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// One tile's values: values[v·stride + u] approximates Σ (s − screen_offset)·(t −
// template_offset) over the window at (tile.x + u, tile.y + v).
struct TileCrossTerms {
    const float* values = nullptr;
    std::size_t stride = 0;
    std::int32_t screen_offset = 0;
    double error_bound = 0;  // |value − exact| ≤ error_bound for every window of the tile
};

// Plans, the template's transform and per-thread buffers for one screen and template size,
// reused while they last. `prepare` is called by one thread at a time; `correlate` may then
// run from several threads at once.
class TileCorrelator {
  public:
    TileCorrelator();
    ~TileCorrelator();
    TileCorrelator(const TileCorrelator&) = delete;
    TileCorrelator& operator=(const TileCorrelator&) = delete;

    // Chooses the tiles for this screen and template, for up to `threads` tiles at once,
    // and makes their transforms (the template's is kept while the tile size and the grey
    // values stay the same) and the buffers of `threads` leases. False when buffers or
    // plans cannot be had; then correlate must not be called, nor more leases taken.
    bool prepare(std::uint32_t screen_width, std::uint32_t screen_height,
                 std::span<const std::uint8_t> template_grey, std::uint32_t template_width,
                 std::uint32_t template_height, unsigned threads);

    std::size_t tile_count() const;
    WindowTile tile(std::size_t index) const;

    // b of TileCrossTerms, the rounded template mean, and Σ (t − b), exact.
    std::int32_t template_offset() const;
    std::int64_t template_offset_sum() const;

    class Buffers;
    // Buffers for one tile at a time, returned to the correlator when the lease ends.
    class Lease {
      public:
        explicit Lease(TileCorrelator& correlator);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Buffers& buffers() const { return *buffers_; }

      private:
        TileCorrelator& correlator_;
        Buffers* buffers_;
    };

    // The values of tile `index` of the screen, held in the lease's buffers until the next
    // call with them.
    TileCrossTerms correlate(const std::uint8_t* screen, std::size_t index,
                             const Lease& lease) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether tiled FFT correlation is expected to beat direct summation for these sizes.
bool frequency_correlation_pays(std::uint32_t screen_width, std::uint32_t screen_height,
                                std::uint32_t template_width, std::uint32_t template_height);

}  // namespace dovrenik
