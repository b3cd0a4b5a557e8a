// Compiled with -ffp-contract=off: a fused multiply-add would change the rounding of the
// per-window sums that decide ties.

#include "engine/image/window_scoring.hpp"

#include <cmath>
#include <limits>

namespace dovrenik {

SearchSetup make_search_setup(const std::uint8_t* screen, std::uint32_t sw, std::uint32_t sh,
                              const PreparedTemplate& templ, double threshold) {
    SearchSetup setup{screen, sw, sh, templ, templ.width, templ.height, threshold};
    setup.n = static_cast<double>(static_cast<std::uint64_t>(setup.tw) * setup.th);
    setup.centre_x = setup.tw / 2;
    setup.centre_y = setup.th / 2;
    setup.centre_count = static_cast<std::uint64_t>(setup.centre_y) * setup.tw + setup.centre_x + 1;
    // Bounds on how far the plain double sums can stray from the exact values: rounding
    // of each running sum (about one unit roundoff per term), and of the window mean, which
    // shifts the partial sum of squares by at most 2·|mean error|·255 per pixel. Both
    // margins are several times those bounds; they only decide which windows are handed to
    // the plain computation, never the answer.
    // The double form of the first pass rounds the partial energy too, by less than four
    // roundoffs of each of its three terms (each below 65025 per pixel).
    setup.centre_margin = 1e-9 * (static_cast<double>(setup.centre_count) + 16.0);
    setup.score_margin = 2e-15 * (setup.n + 16.0);
    return setup;
}

std::optional<double> score_window_literally(const SearchSetup& setup, std::uint32_t x,
                                             std::uint32_t y) {
    std::uint64_t window_sum = 0;
    for (std::uint32_t j = 0; j < setup.th; ++j) {
        const std::uint8_t* row = setup.screen + static_cast<std::size_t>(y + j) * setup.sw + x;
        for (std::uint32_t i = 0; i < setup.tw; ++i) window_sum += row[i];
    }
    const double mean = static_cast<double>(window_sum) / setup.n;
    const double template_mean = setup.templ.mean;
    double energy = 0.0;
    double cross = 0.0;
    for (std::uint32_t j = 0; j < setup.th; ++j) {
        const std::uint8_t* screen_row =
            setup.screen + static_cast<std::size_t>(y + j) * setup.sw + x;
        const std::uint8_t* template_row =
            setup.templ.grey.data() + static_cast<std::size_t>(j) * setup.tw;
        for (std::uint32_t i = 0; i < setup.tw; ++i) {
            const double s = static_cast<double>(screen_row[i]) - mean;
            const double t = static_cast<double>(template_row[i]) - template_mean;
            energy += s * s;
            if (j == setup.centre_y && i == setup.centre_x && energy < 1.0) return std::nullopt;
            cross += s * t;
        }
    }
    if (std::sqrt(energy) < 1e-6) return std::nullopt;
    return cross / (std::sqrt(energy) * setup.templ.root);
}

CentreCheck classify_centre(const SearchSetup& setup, std::uint64_t window_sum,
                            std::uint64_t partial_sum, std::uint64_t partial_squares) {
    // n²·(partial energy about the true mean), exact: windows clearly below 1 are dropped,
    // windows clearly above pass; the plain computation decides the few in between.
    const __int128 n = static_cast<__int128>(setup.tw) * setup.th;
    const __int128 k = static_cast<__int128>(setup.centre_count);
    const __int128 sum = static_cast<__int128>(window_sum);
    const __int128 scaled = n * n * static_cast<__int128>(partial_squares) -
                            2 * n * sum * static_cast<__int128>(partial_sum) + k * sum * sum;
    const double partial_energy = static_cast<double>(scaled) / (setup.n * setup.n);
    return partial_energy < 1.0 - setup.centre_margin    ? CentreCheck::Rejected
           : partial_energy >= 1.0 + setup.centre_margin ? CentreCheck::Passed
                                                         : CentreCheck::Uncertain;
}

CentreCheck check_centre(const SearchSetup& setup, std::uint32_t x, std::uint32_t y,
                         std::uint64_t window_sum) {
    std::uint64_t sum = 0, squares = 0;
    for (std::uint32_t j = 0; j <= setup.centre_y; ++j) {
        const std::uint8_t* row = setup.screen + static_cast<std::size_t>(y + j) * setup.sw + x;
        const std::uint32_t width = j < setup.centre_y ? setup.tw : setup.centre_x + 1;
        std::uint32_t row_sum = 0, row_squares = 0;  // a row's squares stay below 2^32
        for (std::uint32_t i = 0; i < width; ++i) {
            row_sum += row[i];
            row_squares += std::uint32_t{row[i]} * row[i];
        }
        sum += row_sum;
        squares += row_squares;
    }
    return classify_centre(setup, window_sum, sum, squares);
}

__attribute__((target_clones("avx2", "default"))) std::uint64_t exact_cross_term(
    const SearchSetup& setup, std::uint32_t x, std::uint32_t y) {
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < setup.th; ++j) {
        const std::uint8_t* row = setup.screen + static_cast<std::size_t>(y + j) * setup.sw + x;
        const std::uint8_t* templ =
            setup.templ.grey.data() + static_cast<std::size_t>(j) * setup.tw;
        // A row of products stays below 2^32 for rows of up to 66051 pixels, wider than
        // any screen.
        std::uint32_t row_total = 0;
        for (std::uint32_t i = 0; i < setup.tw; ++i) {
            row_total +=
                static_cast<std::uint32_t>(std::uint16_t{row[i]} * std::uint16_t{templ[i]});
        }
        total += row_total;
    }
    return total;
}

std::optional<double> exact_score(const SearchSetup& setup, std::uint64_t sum,
                                  std::uint64_t squares, std::uint64_t cross) {
    const __int128 n = static_cast<__int128>(setup.tw) * setup.th;
    const __int128 wide_sum = static_cast<__int128>(sum);
    const __int128 energy = n * static_cast<__int128>(squares) - wide_sum * wide_sum;
    if (energy <= 0) return std::nullopt;
    const __int128 numerator =
        n * static_cast<__int128>(cross) - wide_sum * static_cast<__int128>(setup.templ.sum);
    return static_cast<double>(numerator) /
           (std::sqrt(static_cast<double>(energy)) * setup.templ.exact_energy_root);
}

BandOutcome score_candidates(const SearchSetup& setup, const std::vector<Candidate>& candidates,
                             double floor) {
    BandOutcome outcome;
    for (const Candidate& candidate : candidates) {
        if (candidate.upper < floor || candidate.upper <= outcome.best) continue;
        const std::optional<double> score = score_window_literally(setup, candidate.x, candidate.y);
        if (score && *score > setup.threshold && *score > outcome.best) {
            outcome.best = *score;
            outcome.centre = MatchPoint{candidate.x + setup.tw / 2, candidate.y + setup.th / 2};
        }
    }
    return outcome;
}

std::optional<TemplateMatch> best_of(const std::vector<BandOutcome>& outcomes) {
    std::optional<TemplateMatch> result;
    for (const BandOutcome& outcome : outcomes) {
        if (!outcome.centre) continue;
        const bool better =
            !result || outcome.best > result->score ||
            (outcome.best == result->score &&
             (outcome.centre->y < result->centre.y ||
              (outcome.centre->y == result->centre.y && outcome.centre->x < result->centre.x)));
        if (better) result = TemplateMatch{*outcome.centre, outcome.best};
    }
    return result;
}

}  // namespace dovrenik
