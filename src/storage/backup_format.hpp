#pragma once
// The backup document: every macro and script of the user in one pretty-printed JSON
// object {version, app, exported_at, macros, scripts}, each record in exactly the form of
// its own store file. Also the two command answers of export and import.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::backup {

inline constexpr std::uint32_t kBundleVersion = 1;
inline constexpr std::string_view kAppName = "dovrenik";

// The largest backup the import accepts, and so the largest library the export writes:
// every file the export can write must be one the import restores.
inline constexpr std::uint64_t kMaxFileBytes = 1'073'741'824;  // 1 GiB
inline constexpr std::size_t kMaxMacros = 100'000;
inline constexpr std::size_t kMaxScripts = 100'000;
inline constexpr std::uint64_t kMebibyte = 1'048'576;

struct ExportBundle {
    std::uint32_t version = kBundleVersion;
    std::string app = std::string(kAppName);
    Timestamp exported_at;
    std::vector<MacroData> macros;
    std::vector<ScriptData> scripts;
};

struct ExportResult {
    std::string path;  // for display only: bytes that are not UTF-8 shown as U+FFFD
    std::uint64_t macro_count = 0;
    std::uint64_t script_count = 0;
};

struct ImportResult {
    std::uint64_t macro_count = 0;
    std::uint64_t script_count = 0;
    std::uint64_t skipped = 0;
    bool operator==(const ImportResult&) const = default;
};

// What an import writes before it changes a store, so that a start after a crash can put
// the library back as it was: a backup document of the records the import deletes or
// overwrites (importable like any other), and what undoing it takes. Undoing "replace"
// empties both stores and saves the copies; undoing any other mode deletes the records it
// adds (identifiers not listed before) and saves the copies of those it overwrites. A
// document without `import_mode` is a replace's.
struct ImportRecovery : ExportBundle {
    std::string import_mode = "replace";
    std::vector<std::string> added_macro_ids;
    std::vector<std::string> added_script_ids;
};

// The pretty form, two-space indent, no line break at the end.
std::string write_bundle(const ExportBundle& bundle);
std::string write_recovery(const ImportRecovery& recovery);

// Strict reading: all five keys required, a repeated key refused, unknown keys skipped,
// whitespace around the document allowed and nothing else. Messages end in
// " at line L column C".
Result<ExportBundle> read_bundle(std::string_view text);
Result<ImportRecovery> read_recovery(std::string_view text);

// Compact answers, keys in their defined order.
std::string write_export_result(const ExportResult& result);
std::string write_import_result(const ImportResult& result);

}  // namespace dovrenik::backup
