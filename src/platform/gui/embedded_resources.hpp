#pragma once
// What the build embeds in the executable: the page files (Brotli-compressed), the
// application configuration text and the window icons as raw RGBA rows. The definitions
// are generated at build time by tools/embed_assets.

#include <cstddef>
#include <span>
#include <string_view>

namespace dovrenik::embedded {

struct PageFile {
    std::string_view path;       // "/index.html", "/assets/index-….js"
    std::string_view mime_type;  // "text/html", "text/javascript", ...
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t original_size;
};

struct RgbaImage {
    const unsigned char* pixels;  // width × height × 4 bytes, rows from the top
    int width;
    int height;
};

std::span<const PageFile> page_files();
std::string_view application_configuration();
RgbaImage window_icon();          // given to the window `main` at start
RgbaImage default_window_icon();  // every other window

}  // namespace dovrenik::embedded
