#pragma once
// Finding a template image in a screen image by zero-mean normalised cross-correlation
// over grey values.
//
// The answer is defined by a plain per-window computation in double precision (see
// score_window_literally); find_template answers exactly what that computation would
// answer when every window of the screen is visited in scan order, but gets there through
// exact integer window statistics, a vectorised integer cross term, threads, and bounds
// that rule out windows which provably cannot change the outcome. Only windows that could
// matter are scored the plain way.

#include <cstdint>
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

struct TemplateSearchOptions {
    unsigned threads = 0;  // 0: one per hardware thread
};

// One grey byte per whole group of four bytes (R, G, B, A): (R·0.299 + G·0.587) + B·0.114 in
// single precision, clamped to 0…255 and truncated. `width` × `height` only sizes the
// buffer in advance.
std::vector<std::uint8_t> to_grayscale(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                       std::uint32_t height);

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
