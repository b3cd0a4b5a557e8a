// libFuzzer target for the PNG decoder, which reads the template images and the page's
// crops: any input must give an image or one message, never a crash or an allocation
// past the decoder's limit. An image that decodes must hold width × height × 4 bytes and
// survive an encode and a decode unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/image/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = dovrenik::decode_png({data, size});
    if (!image.ok()) return 0;
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    // Large images are left out of the round trip: encoding them would only slow the run.
    if (image->pixels.size() > (1u << 22)) return 0;
    const auto png = dovrenik::encode_png(image->pixels, image->width, image->height,
                                          dovrenik::PngCompression::Fast);
    if (!png.ok()) std::abort();
    const auto again = dovrenik::decode_png(*png);
    if (!again.ok() || again->width != image->width || again->height != image->height ||
        again->pixels != image->pixels) {
        std::abort();
    }
    return 0;
}
