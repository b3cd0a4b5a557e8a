#include "engine/image/frequency_search.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/image/worker_pool.hpp"

namespace dovrenik {
namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The highest lower bound found so far among windows that the plain computation surely
// scores: a window whose bound stays below it can neither win nor take part in a tie.
class SharedFloor {
  public:
    double get() const { return value_.load(std::memory_order_relaxed); }
    void raise(double value) {
        double current = get();
        while (value > current &&
               !value_.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
        }
    }

  private:
    std::atomic<double> value_{kNone};
};

// The quantities one row of a tile's windows is bounded with. The exact cross term is
// n·c = n·X + W·(n·a − Σs), with X = Σ (s − a)(t − b) the tile's value and W = Σ (t − b).
struct RowBounds {
    double n;
    double offset_term;  // W·n·a
    double offset_sum;   // W
    double spread;       // n × the tile's error bound
    double energy_root;  // √(n·Σt² − (Σt)²)
};

// Upper bounds on the exact scores of `count` windows (−∞ for flat ones), raised for the
// rounding of this computation; true when one of them reaches `floor`. Every statistic is an
// integer below 2^53, exact in a double, and n·value has at most 42 significant bits, so only the
// last operations round: by a few units roundoff of the terms, which the slack covers many times
// over.
__attribute__((target_clones("avx2", "default"))) bool bound_row(
    const RowBounds& row, const std::uint32_t* sums, const std::uint32_t* squares,
    const float* cross, std::uint32_t count, double floor, double* upper) {
    int reached = 0;
    for (std::uint32_t u = 0; u < count; ++u) {
        // Signed conversions, which vector units have: sums stay below 2^31, squares are
        // moved down by 2^31 and back.
        const double sum = static_cast<double>(static_cast<std::int32_t>(sums[u]));
        const double square_sum =
            static_cast<double>(static_cast<std::int32_t>(squares[u] ^ 0x80000000u)) + 2147483648.0;
        const double energy = row.n * square_sum - sum * sum;
        const double scaled = row.n * static_cast<double>(cross[u]);
        const double numerator = scaled + (row.offset_term - row.offset_sum * sum);
        const double inverse = 1.0 / (std::sqrt(energy) * row.energy_root);
        const double estimate = numerator * inverse;
        const double spread = row.spread * inverse;
        const double slack =
            1e-10 * (1.0 + std::abs(estimate) + spread + std::abs(scaled) * inverse);
        const double bound = energy > 0 ? estimate + spread + slack : kNone;
        upper[u] = bound;
        reached |= bound >= floor ? 1 : 0;
    }
    return reached != 0;
}

// The same for templates too large for exact doubles: the energy exact before one rounding.
bool bound_row_wide(const RowBounds& row, const std::uint64_t* sums, const std::uint64_t* squares,
                    const float* cross, std::uint32_t count, double floor, double* upper) {
    const __int128 n = static_cast<__int128>(row.n);
    bool reached = false;
    for (std::uint32_t u = 0; u < count; ++u) {
        const __int128 sum = static_cast<__int128>(sums[u]);
        const __int128 energy = n * static_cast<__int128>(squares[u]) - sum * sum;
        if (energy <= 0) {
            upper[u] = kNone;
            continue;
        }
        const double scaled = row.n * static_cast<double>(cross[u]);
        const double numerator =
            scaled + (row.offset_term - row.offset_sum * static_cast<double>(sums[u]));
        const double inverse = 1.0 / (std::sqrt(static_cast<double>(energy)) * row.energy_root);
        const double estimate = numerator * inverse;
        const double spread = row.spread * inverse;
        const double slack = 1e-10 * (1.0 + std::abs(estimate) + spread +
                                      (std::abs(scaled) + std::abs(row.offset_term)) * inverse);
        upper[u] = estimate + spread + slack;
        reached = reached || upper[u] >= floor;
    }
    return reached;
}

// Sums and sums of squares of one row of windows from column sums: prefix sums along the
// row, whose differences are exact modulo the width of `Stat` because every window's own
// sum fits it.
template <typename Stat>
struct RowSums {
    std::vector<Stat> prefix, prefix_squares, sums, squares;
    RowSums(std::size_t columns, std::size_t windows)
        : prefix(columns + 1), prefix_squares(columns + 1), sums(windows), squares(windows) {}

    void compute(const std::vector<Stat>& column_sums, const std::vector<Stat>& column_squares,
                 std::uint32_t tw) {
        Stat total = 0, total_squares = 0;
        prefix[0] = prefix_squares[0] = 0;
        for (std::size_t c = 0; c < column_sums.size(); ++c) {
            total += column_sums[c];
            total_squares += column_squares[c];
            prefix[c + 1] = total;
            prefix_squares[c + 1] = total_squares;
        }
        for (std::size_t u = 0; u < sums.size(); ++u) {
            sums[u] = prefix[u + tw] - prefix[u];
            squares[u] = prefix_squares[u + tw] - prefix_squares[u];
        }
    }
};

struct TileTask {
    const SearchSetup& setup;
    const TileCorrelator& correlator;
    SharedFloor& floor;
    double entry;  // the least bound that can beat the threshold
};

// The first pass over one tile: windows whose bound reaches the floor are kept, with exact
// cross terms; those surely scored raise the floor.
template <typename Stat>
void bound_tile(const TileTask& task, std::size_t index, const TileCorrelator::Lease& lease,
                std::vector<Candidate>& kept) {
    const SearchSetup& setup = task.setup;
    const TileCrossTerms terms = task.correlator.correlate(setup.screen, index, lease);
    const WindowTile tile = task.correlator.tile(index);
    const std::uint32_t tw = setup.tw, th = setup.th, sw = setup.sw;
    const std::uint32_t columns = tile.width + tw - 1;

    std::vector<Stat> column_sums(columns, 0), column_squares(columns, 0);
    for (std::uint32_t j = 0; j < th; ++j) {
        const std::uint8_t* row = setup.screen + static_cast<std::size_t>(tile.y + j) * sw + tile.x;
        for (std::uint32_t c = 0; c < columns; ++c) {
            column_sums[c] += row[c];
            column_squares[c] += static_cast<Stat>(row[c]) * row[c];
        }
    }
    RowSums<Stat> row_sums(columns, tile.width);
    const std::vector<Stat>& sums = row_sums.sums;
    const std::vector<Stat>& squares = row_sums.squares;
    std::vector<double> upper(tile.width);

    const double offset_sum = static_cast<double>(task.correlator.template_offset_sum());
    RowBounds bounds{setup.n, offset_sum * setup.n * terms.screen_offset, offset_sum,
                     setup.n * terms.error_bound * (1 + 1e-9), setup.templ.exact_energy_root};

    for (std::uint32_t v = 0; v < tile.height; ++v) {
        const std::uint32_t y = tile.y + v;
        if (v > 0) {
            const std::uint8_t* leaving =
                setup.screen + static_cast<std::size_t>(y - 1) * sw + tile.x;
            const std::uint8_t* entering =
                setup.screen + static_cast<std::size_t>(y + th - 1) * sw + tile.x;
            for (std::uint32_t c = 0; c < columns; ++c) {
                const Stat out = leaving[c], in = entering[c];
                column_sums[c] += in - out;
                column_squares[c] += in * in - out * out;
            }
        }
        row_sums.compute(column_sums, column_squares, tw);
        const float* cross = terms.values + v * terms.stride;
        double floor = std::max(task.entry, task.floor.get());
        bool reached;
        if constexpr (sizeof(Stat) == 4) {
            reached = bound_row(bounds, sums.data(), squares.data(), cross, tile.width, floor,
                                upper.data());
        } else {
            reached = bound_row_wide(bounds, sums.data(), squares.data(), cross, tile.width, floor,
                                     upper.data());
        }
        for (std::uint32_t u = 0; reached && u < tile.width; ++u) {
            if (!(upper[u] >= floor)) continue;
            const std::uint32_t x = tile.x + u;
            const std::optional<double> score =
                exact_score(setup, sums[u], squares[u], exact_cross_term(setup, x, y));
            if (!score || *score + setup.score_margin < floor) continue;
            kept.push_back(Candidate{x, y, *score + setup.score_margin});
            const double lower = *score - setup.score_margin;
            if (lower > floor && check_centre(setup, x, y, sums[u]) == CentreCheck::Passed) {
                task.floor.raise(lower);
                floor = lower;
            }
        }
    }
}

}  // namespace

std::optional<TemplateMatch> search_in_tiles(const SearchSetup& setup, TileCorrelator& correlator,
                                             WorkerPool& pool,
                                             std::vector<std::vector<Candidate>>& candidates) {
    const std::size_t tiles = correlator.tile_count();
    if (candidates.size() < tiles) candidates.resize(tiles);
    for (std::size_t index = 0; index < tiles; ++index) candidates[index].clear();

    SharedFloor floor;
    const TileTask task{setup, correlator, floor,
                        std::nextafter(setup.threshold, std::numeric_limits<double>::infinity())};
    // Window sums of squares fit 32 bits up to 66051 pixels (66051 · 255² < 2^32), and the
    // first bound's doubles stay exact well beyond that.
    const bool narrow = static_cast<std::uint64_t>(setup.tw) * setup.th <= 66051;
    pool.run(tiles, [&](std::size_t index) {
        const TileCorrelator::Lease lease(correlator);
        if (narrow) {
            bound_tile<std::uint32_t>(task, index, lease, candidates[index]);
        } else {
            bound_tile<std::uint64_t>(task, index, lease, candidates[index]);
        }
    });

    const double final_floor = floor.get();
    std::vector<BandOutcome> outcomes(tiles);
    pool.run(tiles, [&](std::size_t index) {
        outcomes[index] = score_candidates(setup, candidates[index], final_floor);
    });
    return best_of(outcomes);
}

}  // namespace dovrenik
