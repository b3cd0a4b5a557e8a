#pragma once
// What both ways of ranking windows share: the plain per-window score that defines the
// answer, the exact statistics of one window, the margins that separate the plain double
// sums from those exact values, and the last pass that scores the surviving windows the
// plain way in scan order.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image/template_match.hpp"

namespace dovrenik {

struct SearchSetup {
    const std::uint8_t* screen;  // grey
    std::uint32_t sw, sh;
    const PreparedTemplate& templ;
    std::uint32_t tw, th;
    double threshold;

    double n = 0;  // tw × th
    std::uint32_t centre_x = 0, centre_y = 0;
    std::uint64_t centre_count = 0;  // pixels visited up to and including the centre
    double centre_margin = 0;        // how far the plain partial energy may stray
    double score_margin = 0;         // how far a plain score may stray from the exact one
};

SearchSetup make_search_setup(const std::uint8_t* screen, std::uint32_t sw, std::uint32_t sh,
                              const PreparedTemplate& templ, double threshold);

// The defining computation of one window's score, exactly as the plain scan performs it:
// running double sums in row order, the flat-window check at the centre pixel on the
// partial sum of squares, and the final division. Nothing means the window is not scored.
std::optional<double> score_window_literally(const SearchSetup& setup, std::uint32_t x,
                                             std::uint32_t y);

enum class CentreCheck : std::uint8_t { Rejected, Uncertain, Passed };

// The plain computation's check at the centre pixel decided from exact sums where the
// margin allows: `window_sum` is the whole window's sum, the partial sums are those of the
// pixels up to and including the centre.
CentreCheck classify_centre(const SearchSetup& setup, std::uint64_t window_sum,
                            std::uint64_t partial_sum, std::uint64_t partial_squares);

// The same from the window's pixels.
CentreCheck check_centre(const SearchSetup& setup, std::uint32_t x, std::uint32_t y,
                         std::uint64_t window_sum);

// Σ s·t of one window, exactly.
std::uint64_t exact_cross_term(const SearchSetup& setup, std::uint32_t x, std::uint32_t y);

// The exact score of a window of these statistics, rounded (within the score margin of
// the plain one); nothing for a flat window, which the plain check rejects.
std::optional<double> exact_score(const SearchSetup& setup, std::uint64_t sum,
                                  std::uint64_t squares, std::uint64_t cross);

// A window the first pass could not rule out, with the bound above its score.
struct Candidate {
    std::uint32_t x, y;
    double upper;
};

struct BandOutcome {
    double best = -1.0;
    std::optional<MatchPoint> centre;
};

// The plain computation of every candidate (in scan order) whose bound reaches `floor`,
// keeping the first of the highest scores above the threshold.
BandOutcome score_candidates(const SearchSetup& setup, const std::vector<Candidate>& candidates,
                             double floor);

// The best of the outcomes; among equal scores the first window in scan order.
std::optional<TemplateMatch> best_of(const std::vector<BandOutcome>& outcomes);

}  // namespace dovrenik
