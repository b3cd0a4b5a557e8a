#pragma once
// Export: every macro and script, in index order, into one backup file at a chosen path.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "storage/backup_format.hpp"

namespace dovrenik::backup {

// Every macro and script of the stores, in index order, stamped now (after the loads).
// The first listing or load that fails is the error, with the store's own error: a
// backup that silently left items out would be reported as complete.
Result<ExportBundle> gather_bundle();

// Refuses a library the import could not restore: more macros or scripts than it
// accepts, or a document larger than its size limit.
Status check_exportable(std::size_t macro_count, std::size_t script_count,
                        std::uint64_t document_bytes);

// gather_bundle, then the pretty document written beside `path` and renamed over it.
// Nothing is written when gathering fails; a failed write leaves an earlier file intact.
Result<ExportResult> export_to(const std::filesystem::path& path);

}  // namespace dovrenik::backup
