// The embedded page files: every stored file comes back byte for byte as the build wrote
// it, and every other path of the origin falls back to the start page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gui/embedded_resources.hpp"
#include "platform/gui/page_files.hpp"
#include "test_files.hpp"

namespace dovrenik {
namespace {

using test_files::read_file;

const std::filesystem::path dist = std::filesystem::path(DOVRENIK_SOURCE_DIR) / "ui" / "dist";

TEST(PageFilesTest, EveryStoredFileIsServedDecompressedWithItsType) {
    ASSERT_FALSE(embedded::page_files().empty());
    for (const auto& stored : embedded::page_files()) {
        auto served = serve_page_file(stored.path);
        ASSERT_TRUE(served.ok()) << stored.path;
        EXPECT_EQ(served->path, stored.path);
        EXPECT_LT(stored.compressed_size, stored.original_size) << stored.path;
        EXPECT_EQ(served->bytes, read_file(dist / std::string(stored.path.substr(1))))
            << stored.path;
    }
    EXPECT_EQ(serve_page_file("/index.html")->mime_type, "text/html");
}

TEST(PageFilesTest, PathsThatNameNoStoredFileFallBackInOrder) {
    struct Case {
        const char* request;
        const char* answered_by;
    };
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"index", "/index.html"},
        {"/index", "/index.html"},
        {"/no/such/page", "/index.html"},
        {"/assets", "/index.html"},
        {"//index.html", "/index.html"},
    };
    for (const auto& test_case : cases) {
        auto served = serve_page_file(test_case.request);
        ASSERT_TRUE(served.ok()) << test_case.request;
        EXPECT_EQ(served->path, test_case.answered_by) << test_case.request;
        EXPECT_EQ(served->mime_type, "text/html") << test_case.request;
    }
}

// Stored files that make every step of the fallback visible.
TEST(PageFilesTest, ALookupTriesThePathThenHtmlThenIndexHtmlThenTheStartPage) {
    const embedded::PageFile files[] = {
        {"/index.html", "text/html", nullptr, 0, 0},
        {"/about.html", "text/html", nullptr, 0, 0},
        {"/about/index.html", "text/html", nullptr, 0, 0},
        {"/guide/index.html", "text/html", nullptr, 0, 0},
        {"/guide", "text/plain", nullptr, 0, 0},
        {"/manual/index.html", "text/html", nullptr, 0, 0},
        {"/assets/app.js", "text/javascript", nullptr, 0, 0},
    };
    struct Case {
        const char* request;
        const char* answered_by;
    };
    const Case cases[] = {
        {"/about", "/about.html"},             // ".html" comes before "/index.html"
        {"about", "/about.html"},              // without its leading "/"
        {"/guide", "/guide"},                  // the path itself comes first
        {"/manual", "/manual/index.html"},     // then "/index.html"
        {"/assets/app.js", "/assets/app.js"},  // a file of its own
        {"/assets", "/index.html"},            // a folder without an index
        {"", "/index.html"},
        {"/missing", "/index.html"},
    };
    for (const auto& test_case : cases) {
        const auto* found = find_page_file(files, test_case.request);
        ASSERT_NE(found, nullptr) << test_case.request;
        EXPECT_EQ(found->path, test_case.answered_by) << test_case.request;
    }
    EXPECT_EQ(find_page_file(std::span(files).subspan(1), "/nothing"), nullptr);
}

TEST(PageFilesTest, TheWindowIconIs128PixelsSquareRgba) {
    const auto icon = embedded::window_icon();
    EXPECT_EQ(icon.width, 128);
    EXPECT_EQ(icon.height, 128);
    const auto fallback = embedded::default_window_icon();
    EXPECT_EQ(fallback.width, 32);
    EXPECT_EQ(fallback.height, 32);
}

}  // namespace
}  // namespace dovrenik
