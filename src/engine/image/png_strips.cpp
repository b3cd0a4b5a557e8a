#include "engine/image/png_strips.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "common/parallel_loop.hpp"
#include "engine/image/adler32.hpp"
#include "engine/image/bgrx_rows.hpp"

namespace dovrenik {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// CMF 0x78 (deflate, 32 KiB window), FLG 0x01: the quickest level, no dictionary, and
// 0x7801 a multiple of 31.
constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0x01};
constexpr std::uint8_t kFilterUp = 2;
// Bands smaller than this compress worse for little gain in time.
constexpr std::size_t kMinimumBandBytes = 256 * 1024;
constexpr std::size_t kLongestChunk = std::numeric_limits<std::int32_t>::max();

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t crc_of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    // zlib answers its initial value, not `crc`, for a null buffer.
    if (bytes.empty()) return crc;
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A chunk whose data is `prefix`, `body` and `suffix` one after the other; `body_crc` is
// the CRC of `body` alone, worked out beforehand.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> body,
               std::uint32_t body_crc, std::span<const std::uint8_t> suffix = {}) {
    put_u32(out, static_cast<std::uint32_t>(prefix.size() + body.size() + suffix.size()));
    const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type.data());
    out.insert(out.end(), type_bytes, type_bytes + 4);
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), suffix.begin(), suffix.end());
    std::uint32_t crc = crc_of(crc_of(0, {type_bytes, 4}), prefix);
    crc =
        static_cast<std::uint32_t>(crc32_combine(crc, body_crc, static_cast<z_off_t>(body.size())));
    put_u32(out, crc_of(crc, suffix));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
    put_chunk(out, type, data, {}, 0);
}

struct Band {
    std::uint32_t first_row = 0, rows = 0;
    std::vector<std::uint8_t> deflated;  // this band's part of the zlib stream
    std::uint32_t adler = 1;             // of its filtered rows
    std::uint32_t crc = 0;               // of `deflated`
    std::size_t filtered_bytes = 0;
    bool ok = false;
};

class Deflater {
  public:
    Deflater() {
        ready_ = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ready() const { return ready_; }

    // Deflates `input` onto the end of what this deflater has written so far.
    bool add(std::span<const std::uint8_t> input, int flush) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        while (true) {
            // The buffer only grows, and each byte is cleared once: clearing the room
            // before every row costs more than deflating the row.
            if (out_.size() - length_ < kLeastRoom) out_.resize(out_.size() * 2 + kLeastRoom);
            const std::size_t room = out_.size() - length_;
            stream_.next_out = out_.data() + length_;
            stream_.avail_out = static_cast<uInt>(room);
            const int code = deflate(&stream_, flush);
            length_ += room - stream_.avail_out;
            if (code == Z_STREAM_ERROR) return false;
            if (stream_.avail_in != 0 || stream_.avail_out == 0) continue;
            if (flush == Z_FINISH) {
                if (code == Z_STREAM_END) return true;
                continue;
            }
            return true;
        }
    }

    // What was written, handed over.
    std::vector<std::uint8_t> take() {
        out_.resize(length_);
        length_ = 0;
        return std::move(out_);
    }

  private:
    static constexpr std::size_t kLeastRoom = 64 * 1024;

    z_stream stream_{};
    bool ready_ = false;
    std::vector<std::uint8_t> out_;
    std::size_t length_ = 0;
};

// Row `index` of `rows` filtered by "up", in R, G, B, A order, into `out`.
void filter_row_up(const PixelRows& rows, std::size_t index, std::uint8_t* out) {
    const std::uint8_t* current = rows.row(index);
    const std::uint8_t* above = index == 0 ? nullptr : rows.row(index - 1);
    if (rows.order == PixelOrder::Bgrx) {
        bgrx_row_to_rgba(current, above, rows.width, out);
        return;
    }
    const std::size_t row_bytes = std::size_t{rows.width} * 4;
    if (above == nullptr) {
        std::copy_n(current, row_bytes, out);
        return;
    }
    for (std::size_t byte = 0; byte < row_bytes; ++byte) {
        out[byte] = static_cast<std::uint8_t>(current[byte] - above[byte]);
    }
}

void deflate_band(const PixelRows& rows, bool last, Band& band) {
    Deflater deflater;
    if (!deflater.ready()) return;
    const std::size_t row_bytes = std::size_t{rows.width} * 4;
    std::vector<std::uint8_t> filtered(row_bytes + 1);
    filtered[0] = kFilterUp;
    for (std::uint32_t index = 0; index < band.rows; ++index) {
        filter_row_up(rows, std::size_t{band.first_row} + index, filtered.data() + 1);
        band.adler = adler32_of(band.adler, filtered);
        const bool end = index + 1 == band.rows;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        if (!deflater.add(filtered, flush)) return;
    }
    band.deflated = deflater.take();
    band.filtered_bytes = band.rows * (row_bytes + 1);
    band.crc = crc_of(0, band.deflated);
    band.ok = true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png_in_strips(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              unsigned threads) {
    if (pixels.size() < std::size_t{width} * 4 * height) return std::nullopt;
    return encode_png_in_strips(PixelRows::packed_rgba(pixels, width, height), threads);
}

std::optional<std::vector<std::uint8_t>> encode_png_in_strips(const PixelRows& rows,
                                                              unsigned threads) {
    const std::uint32_t width = rows.width, height = rows.height;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    if (width == 0 || height == 0 || rows.data == nullptr || rows.stride < row_bytes) {
        return std::nullopt;
    }
    const unsigned workers = resolve_thread_count(threads);
    // A few bands per thread even out threads that a busy machine slows down.
    const std::size_t wanted = std::max<std::size_t>(
        1, std::min<std::size_t>(std::size_t{workers} * 3, row_bytes * height / kMinimumBandBytes));
    const std::uint32_t rows_per_band = static_cast<std::uint32_t>((height + wanted - 1) / wanted);
    std::vector<Band> bands((height + rows_per_band - 1) / rows_per_band);
    for (std::size_t index = 0; index < bands.size(); ++index) {
        bands[index].first_row = static_cast<std::uint32_t>(index * rows_per_band);
        bands[index].rows = std::min(rows_per_band, height - bands[index].first_row);
    }
    parallel_for(bands.size(), workers, [&](std::size_t index) {
        deflate_band(rows, index + 1 == bands.size(), bands[index]);
    });

    std::size_t total = kSignature.size() + 25 + 12;
    std::uint32_t adler = 1;
    for (const Band& band : bands) {
        if (!band.ok || band.deflated.size() + 6 > kLongestChunk) return std::nullopt;
        total += band.deflated.size() + 12;
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes)));
    }
    std::vector<std::uint8_t> out;
    out.reserve(total + kZlibHeader.size() + 4);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive, no interlace
    put_chunk(out, "IHDR", header);
    // One IDAT per band: the first also carries the stream's header, the last its checksum.
    std::vector<std::uint8_t> checksum;
    put_u32(checksum, adler);
    for (std::size_t index = 0; index < bands.size(); ++index) {
        const bool first = index == 0, last = index + 1 == bands.size();
        put_chunk(
            out, "IDAT",
            first ? std::span<const std::uint8_t>(kZlibHeader) : std::span<const std::uint8_t>(),
            bands[index].deflated, bands[index].crc,
            last ? std::span<const std::uint8_t>(checksum) : std::span<const std::uint8_t>());
    }
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace dovrenik
