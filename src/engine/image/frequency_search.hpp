#pragma once
// The search with cross terms from tiled FFT correlation. Each tile's windows are bounded
// from their exact sums and the approximate cross terms; the few windows those bounds
// cannot rule out get exact cross terms, and the survivors are scored the plain way.

#include <optional>
#include <vector>

#include "engine/image/frequency_correlation.hpp"
#include "engine/image/window_scoring.hpp"

namespace dovrenik {

class WorkerPool;

// `correlator` is prepared for the setup's screen and template; `candidates` holds the
// buffers of one search to the next.
std::optional<TemplateMatch> search_in_tiles(const SearchSetup& setup, TileCorrelator& correlator,
                                             WorkerPool& pool,
                                             std::vector<std::vector<Candidate>>& candidates);

}  // namespace dovrenik
