// Build-time generator: turns the application configuration, the built page and the window
// icons into one C++ source of byte arrays that the gui module links in.
//
//   embed_assets OUTPUT.cpp CONFIG_DIR
//
// CONFIG_DIR/app.json names the page folder (build.frontendDist, relative to CONFIG_DIR) and
// the icons (icons.window, icons.default). Page files are stored Brotli-compressed with their
// MIME type and decompressed size; icons are decoded here into raw RGBA rows.

#include <brotli/encode.h>
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cpp_literal.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "embed_assets: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

std::string mime_type_for(const fs::path& path) {
    static const std::map<std::string, std::string> by_extension = {
        {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},        {".ico", "image/x-icon"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},      {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    };
    auto found = by_extension.find(path.extension().string());
    return found == by_extension.end() ? "application/octet-stream" : found->second;
}

std::string brotli_compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string output(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                               reinterpret_cast<uint8_t*>(output.data()))) {
        fail("brotli compression failed");
    }
    output.resize(size);
    return output;
}

struct Rgba {
    std::string pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

Rgba decode_png(const fs::path& path) {
    std::string encoded = read_file(path);
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    if (!context) fail("out of memory");
    if (spng_set_png_buffer(context.get(), encoded.data(), encoded.size()) != 0) {
        fail("cannot read PNG " + path.string());
    }
    spng_ihdr header{};
    if (spng_get_ihdr(context.get(), &header) != 0) fail("not a PNG: " + path.string());
    std::size_t size = 0;
    if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) {
        fail("cannot size PNG " + path.string());
    }
    Rgba image;
    image.pixels.resize(size);
    if (spng_decode_image(context.get(), image.pixels.data(), size, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS) != 0) {
        fail("cannot decode PNG " + path.string());
    }
    image.width = header.width;
    image.height = header.height;
    return image;
}

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
    out << "alignas(16) const unsigned char " << name << "[] = {";
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index % 20 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[index])) << ",";
    }
    // A zero-length array is not C++; a trailing zero keeps every array valid.
    out << "0};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: embed_assets OUTPUT.cpp CONFIG_DIR");
    const fs::path output_path = argv[1];
    const fs::path config_dir = argv[2];

    const std::string configuration_text = read_file(config_dir / "app.json");
    nlohmann::json configuration;
    try {
        configuration = nlohmann::json::parse(configuration_text);
    } catch (const std::exception& error) {
        fail(std::string("app.json: ") + error.what());
    }
    std::string dist_setting;
    std::string window_icon_setting;
    std::string default_icon_setting;
    try {
        dist_setting = configuration.at("build").at("frontendDist").get<std::string>();
        window_icon_setting = configuration.at("icons").at("window").get<std::string>();
        default_icon_setting = configuration.at("icons").at("default").get<std::string>();
    } catch (const std::exception& error) {
        fail(std::string("app.json: ") + error.what());
    }

    const fs::path dist_dir = config_dir / dist_setting;
    if (!fs::exists(dist_dir / "index.html")) {
        fail((dist_dir / "index.html").string() +
             " is missing: build the page with scripts/build-ui");
    }

    std::vector<fs::path> page_files;
    for (const auto& entry : fs::recursive_directory_iterator(dist_dir)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), dist_dir);
        if (relative.filename().string().starts_with(".")) continue;  // build stamps
        page_files.push_back(relative);
    }
    std::sort(page_files.begin(), page_files.end());

    std::ostringstream out;
    out << "// Generated by tools/embed_assets from config/ and the built page. Do not edit.\n"
        << "#include \"platform/gui/embedded_resources.hpp\"\n\n"
        << "namespace dovrenik::embedded {\nnamespace {\n\n";

    std::vector<std::string> entries;
    for (std::size_t index = 0; index < page_files.size(); ++index) {
        const std::string original = read_file(dist_dir / page_files[index]);
        const std::string compressed = brotli_compress(original);
        const std::string array_name = "page_file_" + std::to_string(index);
        write_bytes(out, array_name, compressed);
        entries.push_back("{" + cpp_string_literal("/" + page_files[index].generic_string()) +
                          ", " + cpp_string_literal(mime_type_for(page_files[index])) + ", " +
                          array_name + ", " + std::to_string(compressed.size()) + "u, " +
                          std::to_string(original.size()) + "u}");
    }

    const Rgba window_icon = decode_png(config_dir / window_icon_setting);
    const Rgba default_icon = decode_png(config_dir / default_icon_setting);
    write_bytes(out, "window_icon_pixels", window_icon.pixels);
    write_bytes(out, "default_icon_pixels", default_icon.pixels);
    write_bytes(out, "configuration_bytes", configuration_text);

    out << "\nconst PageFile page_file_table[] = {\n";
    for (const auto& entry : entries) out << "    " << entry << ",\n";
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const PageFile> page_files() { return page_file_table; }\n\n"
        << "RgbaImage window_icon() { return {window_icon_pixels, " << window_icon.width << ", "
        << window_icon.height << "}; }\n\n"
        << "RgbaImage default_window_icon() { return {default_icon_pixels, " << default_icon.width
        << ", " << default_icon.height << "}; }\n\n"
        << "std::string_view application_configuration() {\n"
        << "    return {reinterpret_cast<const char*>(configuration_bytes), "
        << configuration_text.size() << "u};\n}\n\n"
        << "}  // namespace dovrenik::embedded\n";

    const std::string generated = out.str();
    const fs::path temporary = output_path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) fail("cannot write " + temporary.string());
        file << generated;
        if (!file.flush()) fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, output_path);
    return 0;
}
