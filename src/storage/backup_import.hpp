#pragma once
// Import: a backup file read whole, parsed and checked before any store is touched, then
// its records saved in one of three modes. "merge" skips every identifier that is already
// listed; "replace" empties both stores first and puts them back when the import fails;
// any other mode saves every record over what is there.
//
// Before the first change each import writes what undoing it takes to a recovery file in
// the storage folder (a replace: everything it deletes, as a backup document importable
// like any other; merge and overwrite: what they add and overwrite) and removes it once the
// import or a replace's rollback has succeeded; when that rollback is incomplete the file
// stays and the answer names it. A file left by a crash is undone from at the next start,
// so the library is then the whole old one, or the whole new one when the import had
// finished.
//
// Both store write locks are held from the first listing to the last save, so no other
// writer's change lands in the middle of an import and is then deleted or skipped by it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "storage/backup_format.hpp"

namespace dovrenik::backup {

enum class ImportMode { Merge, Replace, Overwrite };
// "merge" and "replace" exactly (case matters); every other text overwrites.
ImportMode import_mode_from(std::string_view mode);

// The file's checks in order (metadata, regular file, size, reading, UTF-8) without
// parsing; the errors are the answer texts. `limit` is the size limit (tests pass a
// smaller one).
Result<std::string> read_backup_file(const std::filesystem::path& path,
                                     std::uint64_t limit = kMaxFileBytes);
// Parsing and the content checks (app, version, counts, identifiers).
Result<ExportBundle> check_bundle(std::string_view text);
// Saves the records by `mode`; the records' updated_at are stamped by the saves.
Result<ImportResult> apply_bundle(ExportBundle& bundle, ImportMode mode);

// At start: puts the library back from every recovery file left in the storage folder
// (one standard-error line each) and removes the file; a file that does not read is one
// cut short before anything changed and is removed. Waits for an import of another process
// to end.
void restore_interrupted_imports();

// All of the above.
Result<ImportResult> import_from(const std::filesystem::path& path, ImportMode mode);

}  // namespace dovrenik::backup
