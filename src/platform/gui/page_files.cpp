/*
 * Answers a request path in two steps: find_page_file picks a stored entry by trying candidate
 * names in turn, then decompress unpacks its Brotli data into a new string. Nothing is cached, so
 * each request decompresses again and the caller owns the result.
 */
#include "platform/gui/page_files.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <optional>

#include "platform/gui/embedded_resources.hpp"

namespace dovrenik {
namespace {

const embedded::PageFile* find_stored(std::span<const embedded::PageFile> files,
                                      std::string_view path) {
    for (const auto& file : files) {
        // Stored paths start with "/", while `path` comes without it: "/index.html" matches
        // "index.html". A stored path must not be empty, or substr throws.
        if (file.path.substr(1) == path) return &file;
    }
    return nullptr;
}

Result<std::string> decompress(const embedded::PageFile& file) {
    std::string bytes(file.original_size, '\0');
    // In: the room in the buffer; out: the bytes written. A shorter result also counts as failure,
    // since the string would keep trailing zeros.
    std::size_t size = bytes.size();
    auto status = BrotliDecoderDecompress(file.compressed_size, file.compressed, &size,
                                          reinterpret_cast<uint8_t*>(bytes.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.original_size) {
        return make_error(fmt::format("ページファイル {} を展開できません", file.path));
    }
    return bytes;
}

}  // namespace

const embedded::PageFile* find_page_file(std::span<const embedded::PageFile> files,
                                         std::string_view request_path) {
    std::string path(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const embedded::PageFile* file = find_stored(files, path);
    // For "/help" the names tried are "help", "help.html", "help/index.html" and last
    // "index.html"; an exact match wins.
    if (file == nullptr) file = find_stored(files, path + ".html");
    if (file == nullptr) file = find_stored(files, path + "/index.html");
    if (file == nullptr) file = find_stored(files, "index.html");
    return file;
}

Result<ServedFile> serve_page_file(std::string_view request_path) {
    const embedded::PageFile* file = find_page_file(embedded::page_files(), request_path);
    if (file == nullptr) return make_error("ページファイル index.html が組み込まれていません");

    auto bytes = TRY(decompress(*file));
    return ServedFile{std::string(file->path), std::string(file->mime_type), std::move(bytes)};
}

}  // namespace dovrenik
