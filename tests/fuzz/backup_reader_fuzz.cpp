// libFuzzer target for the backup file reader: any input must give a bundle or one
// message, never a crash, a hang or a deep recursion. A bundle that reads must write and
// read back to the same bundle.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/backup_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = dovrenik::backup::read_bundle(text);
    if (!read.ok()) return 0;
    const auto again = dovrenik::backup::read_bundle(dovrenik::backup::write_bundle(*read));
    if (!again.ok() || again->version != read->version || again->app != read->app ||
        !(again->exported_at == read->exported_at) || again->macros != read->macros ||
        again->scripts != read->scripts) {
        std::abort();
    }
    return 0;
}
