#pragma once
// The quick PNG encoding of large RGBA images: bands of rows filtered by "up" and
// deflated at the quickest level on several threads at once. Each band ends its part of
// the one zlib stream with a full flush, so the parts join into one valid stream and each
// band's IDAT chunk is written by its own thread; the checksums are joined afterwards.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dovrenik {

// `pixels` holds width × height × 4 bytes; nothing when zlib cannot be set up or a band
// would not fit one chunk. `threads` 0: one per processor.
std::optional<std::vector<std::uint8_t>> encode_png_in_strips(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              unsigned threads = 0);

}  // namespace dovrenik
