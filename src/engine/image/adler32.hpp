#pragma once
// The Adler-32 checksum that ends a zlib stream, 32 bytes a step where the processor has
// AVX2. The encoder of large captures checksums every filtered byte, and zlib's own loop
// takes as long as the filtering.

#include <cstdint>
#include <span>

namespace dovrenik {

// zlib's adler32(adler, bytes): `adler` is the checksum of what came before (1 for none).
std::uint32_t adler32_of(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace dovrenik
