#pragma once
// Finding a template image in a screen image by zero-mean normalised cross-correlation
// over grey values.
//
// The answer is defined by a plain per-window computation in double precision (see
// score_window_literally); the search answers exactly what that computation would answer
// when every window of the screen is visited in scan order, but gets there through exact
// integer window statistics, a cross term from direct integer sums or an FFT, threads, and
// bounds that rule out windows which provably cannot be the answer. Only windows that
// could be are scored the plain way.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dovrenik {

struct MatchPoint {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool operator==(const MatchPoint&) const = default;
};

struct TemplateMatch {
    MatchPoint centre;  // the window's left edge + ⌊tw/2⌋, top edge + ⌊th/2⌋
    double score = 0.0;
};

// How the cross terms that rank the windows are obtained; the answer is the same.
enum class CrossTermMethod {
    Automatic,  // whichever is expected to be faster for the sizes
    Direct,     // exact integer sums per window
    Frequency,  // FFT correlation with a bound on its rounding
};

struct TemplateSearchOptions {
    unsigned threads = 0;  // 0: one per hardware thread
    CrossTermMethod method = CrossTermMethod::Automatic;
};

// One grey byte per whole group of four bytes (R, G, B, A): (R·0.299 + G·0.587) + B·0.114 in
// single precision, clamped to 0…255 and truncated. `width` × `height` only sizes the
// buffer in advance.
std::vector<std::uint8_t> to_grayscale(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                       std::uint32_t height);

// A template in grey with the statistics every search of it needs.
struct PreparedTemplate {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> grey;
    bool usable = false;  // not empty and not of one grey value
    double mean = 0;      // the plain running sum / n
    double root = 0;      // √ of the plain running sum of squared deviations
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;
    double exact_energy_root = 0;  // √(n·Σt² − (Σt)²), exact before the root
};

// Nothing when the buffer is shorter than width × height × 4 bytes.
std::optional<PreparedTemplate> prepare_template(std::span<const std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t height);

// Searches with buffers kept from one search to the next, so that repeated searches on
// screens of one size reuse the FFT plans, buffers and the transform of an unchanged
// template. One search at a time per searcher.
class TemplateSearcher {
  public:
    TemplateSearcher();
    ~TemplateSearcher();
    TemplateSearcher(TemplateSearcher&&) noexcept;
    TemplateSearcher& operator=(TemplateSearcher&&) noexcept;

    // `screen` holds screen_width × screen_height grey bytes.
    std::optional<TemplateMatch> find(std::span<const std::uint8_t> screen,
                                      std::uint32_t screen_width, std::uint32_t screen_height,
                                      const PreparedTemplate& templ, double threshold,
                                      const TemplateSearchOptions& options = {});

  private:
    struct Workspace;
    std::unique_ptr<Workspace> workspace_;
};

// The centre of the best window whose score is above `threshold` (first in scan order
// among equal scores), or nothing. Buffers shorter than width × height × 4 bytes are
// refused (nothing).
std::optional<MatchPoint> find_template(std::span<const std::uint8_t> screen,
                                        std::uint32_t screen_width, std::uint32_t screen_height,
                                        std::span<const std::uint8_t> templ,
                                        std::uint32_t template_width, std::uint32_t template_height,
                                        double threshold,
                                        const TemplateSearchOptions& options = {});

// The same search, answering the winning window's score beside its centre.
std::optional<TemplateMatch> find_best_match(
    std::span<const std::uint8_t> screen, std::uint32_t screen_width, std::uint32_t screen_height,
    std::span<const std::uint8_t> templ, std::uint32_t template_width,
    std::uint32_t template_height, double threshold, const TemplateSearchOptions& options = {});

}  // namespace dovrenik
