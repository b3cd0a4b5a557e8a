// Compiled with -ffp-contract=off: the template's mean and root are the plain scan's own.

#include "engine/image/template_match.hpp"

#include <cmath>
#include <memory>

#include "common/parallel_loop.hpp"
#include "engine/image/direct_search.hpp"
#include "engine/image/frequency_search.hpp"
#include "engine/image/grey_conversion.hpp"
#include "engine/image/worker_pool.hpp"

namespace dovrenik {

// Turns RGBA images into grey bytes, gathers the template's statistics and finds the window that
// scores best against it. find_template wraps find_best_match, which checks the sizes, prepares
// the template, converts the screen and passes both to a TemplateSearcher. The searcher's find
// builds one SearchSetup and gives it to either the FFT correlation or the direct sums. Its thread
// pool and buffers stay in the Workspace between calls.
std::vector<std::uint8_t> to_grayscale(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                       std::uint32_t height) {
    // The stated size is only a hint; the buffer decides how many pixels there are.
    static_cast<void>(width);
    static_cast<void>(height);
    // Integer division drops an incomplete last group: 10 bytes give 2 grey pixels.
    std::vector<std::uint8_t> grey(rgba.size() / 4);
    convert_to_grey(rgba.data(), grey.size(), grey.data());
    return grey;
}

std::optional<PreparedTemplate> prepare_template(std::span<const std::uint8_t> rgba,
                                                 std::uint32_t tw, std::uint32_t th) {
    const std::size_t pixels = static_cast<std::size_t>(tw) * th;
    // Dividing the buffer size avoids multiplying the pixel count by 4; bytes beyond the needed
    // pixels are ignored.
    if (rgba.size() / 4 < pixels) return std::nullopt;
    PreparedTemplate prepared;
    prepared.width = tw;
    prepared.height = th;
    prepared.grey.resize(pixels);
    convert_to_grey(rgba.data(), pixels, prepared.grey.data());
    // An empty template comes back with usable still false, before the division by n below, and
    // find refuses it.
    if (pixels == 0) return prepared;

    const double n = static_cast<double>(static_cast<std::uint64_t>(tw) * th);
    double total = 0.0;
    for (std::uint8_t value : prepared.grey) {
        total += value;
        prepared.sum += value;
        prepared.squares += static_cast<std::uint64_t>(value) * value;
    }
    prepared.mean = total / n;
    // The rounding of this sum depends on its order, and score_window_literally divides by the
    // resulting root, so reordering the loop could change scores.
    double energy = 0.0;
    for (std::uint8_t value : prepared.grey) {
        const double t = static_cast<double>(value) - prepared.mean;
        energy += t * t;
    }
    prepared.root = std::sqrt(energy);
    // A template of one grey value gives a root of exactly 0: four pixels of 7 total 28, the mean
    // is 7 and every deviation vanishes. Its score would divide by zero.
    prepared.usable = !(prepared.root < 1e-6);
    // This is n times the energy above, free of rounding in 128-bit integers. Greys 1 and 3 have
    // sum 4 and squares 10, so 2·10 − 4·4 = 4, against a plain energy of 2. exact_score scales its
    // other terms alike, so the factor cancels.
    const __int128 exact_energy = static_cast<__int128>(pixels) * prepared.squares -
                                  static_cast<__int128>(prepared.sum) * prepared.sum;
    prepared.exact_energy_root = std::sqrt(static_cast<double>(exact_energy));
    return prepared;
}

struct TemplateSearcher::Workspace {
    std::unique_ptr<WorkerPool> pool;
    DirectSearcher direct;
    TileCorrelator correlator;
    std::vector<std::vector<Candidate>> candidates;  // per tile
};

TemplateSearcher::TemplateSearcher() : workspace_(std::make_unique<Workspace>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete Workspace to delete
// it.
TemplateSearcher::~TemplateSearcher() = default;
TemplateSearcher::TemplateSearcher(TemplateSearcher&&) noexcept = default;
TemplateSearcher& TemplateSearcher::operator=(TemplateSearcher&&) noexcept = default;

std::optional<TemplateMatch> TemplateSearcher::find(std::span<const std::uint8_t> screen,
                                                    std::uint32_t sw, std::uint32_t sh,
                                                    const PreparedTemplate& templ, double threshold,
                                                    const TemplateSearchOptions& options) {
    const std::uint32_t tw = templ.width;
    const std::uint32_t th = templ.height;
    if (tw < 1 || tw > sw || th < 1 || th > sh) return std::nullopt;
    // The screen here is already grey, one byte per pixel, unlike the four that find_best_match
    // takes.
    if (screen.size() < static_cast<std::size_t>(sw) * sh) return std::nullopt;
    if (!templ.usable) return std::nullopt;
    // No score is above NaN, so nothing could ever match.
    if (std::isnan(threshold)) return std::nullopt;
    const unsigned threads = resolve_thread_count(options.threads);

    Workspace& work = *workspace_;
    // The pool is kept until a search resolves to a different number of threads.
    if (!work.pool || work.pool->threads() != threads)
        work.pool = std::make_unique<WorkerPool>(threads);
    WorkerPool& pool = *work.pool;
    // The setup refers to the screen and template without copying them, so both must stay
    // unchanged until the search returns.
    const SearchSetup setup = make_search_setup(screen.data(), sw, sh, templ, threshold);
    // Without the FFT's buffers (a screen too large for the memory) the direct sums serve.
    const bool frequency = (options.method == CrossTermMethod::Frequency ||
                            (options.method == CrossTermMethod::Automatic &&
                             frequency_correlation_pays(sw, sh, tw, th))) &&
                           work.correlator.prepare(sw, sh, templ.grey, tw, th, threads);
    std::optional<TemplateMatch> result =
        frequency ? search_in_tiles(setup, work.correlator, pool, work.candidates)
                  : work.direct.find(setup, pool);
    pool.rebalance();
    return result;
}

std::optional<TemplateMatch> find_best_match(std::span<const std::uint8_t> screen, std::uint32_t sw,
                                             std::uint32_t sh, std::span<const std::uint8_t> templ,
                                             std::uint32_t tw, std::uint32_t th, double threshold,
                                             const TemplateSearchOptions& options) {
    if (tw < 1 || tw > sw || th < 1 || th > sh) return std::nullopt;
    const std::size_t screen_pixels = static_cast<std::size_t>(sw) * sh;
    if (screen.size() / 4 < screen_pixels) return std::nullopt;
    // A flat template still yields a value here; find turns it away through usable.
    std::optional<PreparedTemplate> prepared = prepare_template(templ, tw, th);
    if (!prepared) return std::nullopt;
    std::vector<std::uint8_t> screen_grey(screen_pixels);
    convert_to_grey_parallel(screen.data(), screen_pixels, screen_grey.data(), options.threads);
    // This searcher lives for one call, so nothing is reused; repeated searches gain from keeping
    // a TemplateSearcher.
    TemplateSearcher searcher;
    return searcher.find(screen_grey, sw, sh, *prepared, threshold, options);
}

// Refused input and a search without a match both come back as nothing, so callers cannot tell
// them apart.
std::optional<MatchPoint> find_template(std::span<const std::uint8_t> screen, std::uint32_t sw,
                                        std::uint32_t sh, std::span<const std::uint8_t> templ,
                                        std::uint32_t tw, std::uint32_t th, double threshold,
                                        const TemplateSearchOptions& options) {
    std::optional<TemplateMatch> match =
        find_best_match(screen, sw, sh, templ, tw, th, threshold, options);
    if (!match) return std::nullopt;
    return match->centre;
}

}  // namespace dovrenik
