#pragma once
// The page files embedded in the executable, looked up by request path and decompressed
// when served.

#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/gui/embedded_resources.hpp"

namespace dovrenik {

struct ServedFile {
    std::string path;  // the stored path that answered, "/index.html" for the fallback
    std::string mime_type;
    std::string bytes;  // decompressed
};

// An empty path means index.html; one leading "/" is dropped. A path that names no stored
// file is tried with ".html", then "/index.html" appended, and is finally answered with
// index.html, so every path of the page's origin shows the page.
Result<ServedFile> serve_page_file(std::string_view request_path);

// The stored file of `files` that answers `request_path` by that order; null only when
// there is no index.html either.
const embedded::PageFile* find_page_file(std::span<const embedded::PageFile> files,
                                         std::string_view request_path);

}  // namespace dovrenik
