#include "engine/image/png_image.hpp"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "engine/image/png_strips.hpp"

namespace dovrenik {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

constexpr std::size_t kDecodedLimit = std::size_t{1} << 30;
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;

Error codec_error(int code) { return make_error(spng_strerror(code)); }

// The rows as packed RGBA, as libspng reads them.
std::vector<std::uint8_t> packed_rgba(const PixelRows& rows) {
    const std::size_t row_bytes = std::size_t{rows.width} * 4;
    std::vector<std::uint8_t> out(row_bytes * rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* from = rows.row(y);
        std::uint8_t* to = out.data() + y * row_bytes;
        if (rows.order == PixelOrder::Rgba) {
            std::memcpy(to, from, row_bytes);
            continue;
        }
        for (std::uint32_t x = 0; x < rows.width; ++x) {
            to[4 * x] = from[4 * x + 2];
            to[4 * x + 1] = from[4 * x + 1];
            to[4 * x + 2] = from[4 * x];
            to[4 * x + 3] = 255;
        }
    }
    return out;
}

// Deflate cannot expand its input more than 1032-fold (a 258-byte match in two bits), so
// a file of N bytes holds at most 1032 × N bytes of samples. A header that promises more
// is refused before its pixels are allocated: otherwise a 70-byte file claiming 3 ×
// 50,000,000 pixels costs 600 MB of zeroed memory before the decoder finds the data short.
constexpr std::uint64_t kDeflateExpansionLimit = 1032;

bool samples_fit_in(const spng_ihdr& header, std::size_t file_size) {
    std::uint64_t channels = 1;
    switch (header.color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            channels = 3;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            channels = 2;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            channels = 4;
            break;
        default:
            break;  // grey and indexed: one sample a pixel
    }
    // Counted in bits, since a row of fewer than eight bits (1-bit grey, say) still takes
    // room, and so does each row's filter byte (at least half a byte a row on average
    // even when interlaced, whose passes have rows of their own). A row holds at most
    // 2^31 × 4 × 16 bits, so only the product with the height could wrap.
    const std::uint64_t row_bits = std::uint64_t{header.width} * channels * header.bit_depth + 4;
    return header.height <= kDeflateExpansionLimit * file_size * 8 / row_bits;
}

}  // namespace

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
    Context context(spng_ctx_new(0));
    if (!context) return make_error("PNG デコーダーを初期化できません");
    // Text and other side chunks are skipped, but their size still has to be bounded.
    spng_set_chunk_limits(context.get(), kChunkLimit, kChunkLimit);
    int code = spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
    if (code != 0) return codec_error(code);
    spng_ihdr header{};
    code = spng_get_ihdr(context.get(), &header);
    if (code != 0) return codec_error(code);
    if (!samples_fit_in(header, bytes.size())) {
        return make_error("PNG データが画像の大きさに足りません");
    }
    std::size_t size = 0;
    code = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
    if (code != 0) return codec_error(code);
    if (size > kDecodedLimit) return make_error("PNG 画像が大きすぎます");
    RgbaImage image;
    try {
        image.pixels.resize(size);
    } catch (const std::bad_alloc&) {
        return make_error("PNG 画像のメモリを確保できません");
    }
    code = spng_decode_image(context.get(), image.pixels.data(), size, SPNG_FMT_RGBA8,
                             SPNG_DECODE_TRNS);
    if (code != 0) return codec_error(code);
    image.width = header.width;
    image.height = header.height;
    return image;
}

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             PngCompression compression) {
    if (pixels.size() < std::uint64_t{width} * 4 * height) return codec_error(SPNG_EBUFSIZ);
    return encode_png(PixelRows::packed_rgba(pixels, width, height), compression);
}

Result<std::vector<std::uint8_t>> encode_png(const PixelRows& rows, PngCompression compression) {
    if (compression == PngCompression::Fast) {
        std::optional<std::vector<std::uint8_t>> banded = encode_png_in_strips(rows);
        if (banded) return std::move(*banded);
    }
    const std::uint32_t width = rows.width, height = rows.height;
    std::vector<std::uint8_t> packed;
    std::span<const std::uint8_t> pixels(rows.data, std::size_t{width} * 4 * height);
    if (rows.order != PixelOrder::Rgba || rows.stride != std::size_t{width} * 4) {
        packed = packed_rgba(rows);
        pixels = packed;
    }
    Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return make_error("PNG エンコーダーを初期化できません");
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (compression == PngCompression::Fast) {
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
        spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    }
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int code = spng_set_ihdr(context.get(), &header);
    if (code != 0) return codec_error(code);
    code = spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                             SPNG_ENCODE_FINALIZE);
    if (code != 0) return codec_error(code);
    std::size_t length = 0;
    std::unique_ptr<void, FreeDeleter> buffer(spng_get_png_buffer(context.get(), &length, &code));
    if (!buffer) return codec_error(code);
    const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace dovrenik
