#pragma once
// The search with exact integer cross terms summed window by window, for templates too
// small for an FFT to pay: the windows are bounded band by band of rows, and those that
// could win are scored the plain way.

#include <memory>
#include <optional>

#include "engine/image/window_scoring.hpp"

namespace dovrenik {

class WorkerPool;

// Buffers kept from one search to the next; one search at a time.
class DirectSearcher {
  public:
    DirectSearcher();
    ~DirectSearcher();
    DirectSearcher(DirectSearcher&&) noexcept;
    DirectSearcher& operator=(DirectSearcher&&) noexcept;

    std::optional<TemplateMatch> find(const SearchSetup& setup, WorkerPool& pool);

  private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace dovrenik
