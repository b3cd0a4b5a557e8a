#pragma once
// What the image statements of one run keep from one search to the next: the decoded
// templates while their files stay byte for byte the same, the grey screen buffer, and the
// searcher's buffers (with the FFT of the last template). One run's statements run one at
// a time on its worker thread, so nothing here is locked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/screen_capture.hpp"
#include "engine/image/template_match.hpp"

namespace dovrenik {

class ImageSearchCache {
  public:
    // The template stored as `name`, decoded from the file as it reads now: the previous
    // decoding when the file's bytes are unchanged. Nothing when it cannot be read or
    // decoded. The pointer holds until the next call.
    const PreparedTemplate* template_for(std::string_view name);

    GreyImage screen;
    TemplateSearcher searcher;

  private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> file;
        PreparedTemplate prepared;
    };
    static constexpr std::size_t kept_templates = 8;
    std::vector<Entry> entries_;  // the most recently used last
};

}  // namespace dovrenik
