#include "platform/gui/page_files.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <optional>

#include "platform/gui/embedded_resources.hpp"

namespace dovrenik {
namespace {

const embedded::PageFile* find_stored(std::string_view path) {
    for (const auto& file : embedded::page_files()) {
        if (file.path.substr(1) == path) return &file;
    }
    return nullptr;
}

Result<std::string> decompress(const embedded::PageFile& file) {
    std::string bytes(file.original_size, '\0');
    std::size_t size = bytes.size();
    auto status = BrotliDecoderDecompress(file.compressed_size, file.compressed, &size,
                                          reinterpret_cast<uint8_t*>(bytes.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.original_size) {
        return make_error(fmt::format("ページファイル {} を展開できません", file.path));
    }
    return bytes;
}

}  // namespace

Result<ServedFile> serve_page_file(std::string_view request_path) {
    std::string path(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const embedded::PageFile* file = find_stored(path);
    if (file == nullptr) file = find_stored(path + ".html");
    if (file == nullptr) file = find_stored(path + "/index.html");
    if (file == nullptr) file = find_stored("index.html");
    if (file == nullptr) return make_error("ページファイル index.html が組み込まれていません");

    auto bytes = TRY(decompress(*file));
    return ServedFile{std::string(file->path), std::string(file->mime_type), std::move(bytes)};
}

}  // namespace dovrenik
