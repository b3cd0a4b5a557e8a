#pragma once
// The most that is ever read of one stored file. Each bound lies far beyond any file that
// the store writes itself, so only a file that is not the store's own (a link to a
// device, a file that never ends or another process keeps growing) reaches it; that
// file is refused unread when its size already says so, or as soon as the read passes
// the bound.

#include <cstdint>

#include "storage/backup_format.hpp"

namespace dovrenik::read_limits {

// Macro and script files and their indexes: every record the library holds must fit into
// a backup to be exported and restored, and a record's own file, or its index entry,
// is smaller than its part of that backup. The longest recording (50,000 steps) weighs
// about 5 MB, so the largest backup is the honest bound for one library file.
inline constexpr std::uint64_t kLibraryFile = backup::kMaxFileBytes;

// Template images: the app encodes only images it could decode, which hold at most 1 GiB
// of pixels; even an incompressible one-pixel-wide image adds a quarter in filter bytes
// to that.
inline constexpr std::uint64_t kImageFile = 2 * backup::kMaxFileBytes;

// settings.json (seven keys), execution_log.json (at most 200 entries) and schedules.json
// (a list the user builds one schedule at a time) stay within a few hundred KB; so does
// the cache of measured FFT plans.
inline constexpr std::uint64_t kSmallFile = 16 * backup::kMebibyte;

}  // namespace dovrenik::read_limits
