#pragma once
// The page files embedded in the executable, looked up by request path and decompressed
// when served.

#include <string>
#include <string_view>

#include "common/result.hpp"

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

}  // namespace dovrenik
