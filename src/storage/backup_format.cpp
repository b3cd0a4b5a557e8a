/*
 * Turns backup documents and command answers into JSON text, and documents back into structs,
 * through field tables handed to the shared JSON helpers. The bundle and recovery tables each
 * serve both writing and reading, so a change to one alters what is written and what is accepted.
 * The answer tables are used for writing alone and are held to the declared contract at compile
 * time. Reading settles the shape only; app, version, counts and identifiers are left to the
 * importer.
 */
#include "storage/backup_format.hpp"

#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik::backup {
namespace {

using namespace json_fields;

constexpr Stored<MacroData> macro{&read_macro_data, &write_value};
constexpr Stored<ScriptData> script{&read_script_data, &write_value};
constexpr Unsigned<std::uint64_t> count;

// Every key is required; the records stand in the forms of their own files.
constexpr auto bundle_table = table<ExportBundle>(
    "struct ExportBundle", required("version", &ExportBundle::version, Unsigned<std::uint32_t>{}),
    required("app", &ExportBundle::app, Text{}),
    required("exported_at", &ExportBundle::exported_at, Time{}),
    required("macros", &ExportBundle::macros, list_of(macro)),
    required("scripts", &ExportBundle::scripts, list_of(script)));

// The bundle's own fields, as members of the recovery document that extends it.
template <typename Member>
constexpr Member ImportRecovery::*in_recovery(Member ExportBundle::*member) {
    // A pointer to a base member converts implicitly to one of the derived struct; the return type
    // makes that happen here, since `&ExportBundle::version` by itself has the base's type.
    return member;
}

// The first five keys repeat bundle_table so that a recovery file also reads as a backup; keep the
// two in step. When the last three are absent their members keep the defaults.
constexpr auto recovery_table = table<ImportRecovery>(
    "struct ImportRecovery",
    required("version", in_recovery(&ExportBundle::version), Unsigned<std::uint32_t>{}),
    required("app", in_recovery(&ExportBundle::app), Text{}),
    required("exported_at", in_recovery(&ExportBundle::exported_at), Time{}),
    required("macros", in_recovery(&ExportBundle::macros), list_of(macro)),
    required("scripts", in_recovery(&ExportBundle::scripts), list_of(script)),
    defaulted("import_mode", &ImportRecovery::import_mode, Text{}),
    defaulted("added_macro_ids", &ImportRecovery::added_macro_ids, list_of(Text{})),
    defaulted("added_script_ids", &ImportRecovery::added_script_ids, list_of(Text{})));

template <typename Document>
std::size_t size_estimate(const Document& document) {
    // A rough size, not a bound: one macro of 10 events and one script of 100 bytes give 256 +
    // (512 + 960) + (512 + 200) = 2440. Content counts double because a JSON escape can take two
    // bytes for one.
    std::size_t estimate = 256;
    for (const auto& macro : document.macros) estimate += 512 + macro.events.size() * 96;
    for (const auto& script : document.scripts) estimate += 512 + script.content.size() * 2;
    return estimate;
}

constexpr auto export_result =
    table<ExportResult>("struct ExportResult", required("path", &ExportResult::path, Text{}),
                        required("macro_count", &ExportResult::macro_count, count),
                        required("script_count", &ExportResult::script_count, count));

constexpr auto import_result = table<ImportResult>(
    "struct ImportResult", required("macro_count", &ImportResult::macro_count, count),
    required("script_count", &ImportResult::script_count, count),
    required("skipped", &ImportResult::skipped, count));

// The two answers of the backup commands, as the contract description gives them.
static_assert(
    record_check::holds<record_check::Described<export_result, declared::records::ExportResult>>);
static_assert(
    record_check::holds<record_check::Described<import_result, declared::records::ImportResult>>);

}  // namespace

std::string write_bundle(const ExportBundle& bundle) {
    return to_text(bundle_table, bundle, JsonStyle::Pretty, size_estimate(bundle));
}

std::string write_recovery(const ImportRecovery& recovery) {
    // A hyphenated UUID with its quotes and comma takes 39 bytes; 3 added identifiers raise the
    // estimate by 120.
    const std::size_t estimate = size_estimate(recovery) + 40 * (recovery.added_macro_ids.size() +
                                                                 recovery.added_script_ids.size());
    return to_text(recovery_table, recovery, JsonStyle::Pretty, estimate);
}

Result<ExportBundle> read_bundle(std::string_view text) {
    return read_document(bundle_table, text);
}

Result<ImportRecovery> read_recovery(std::string_view text) {
    return read_document(recovery_table, text);
}

std::string write_export_result(const ExportResult& result) {
    return to_text(export_result, result, JsonStyle::Compact);
}

std::string write_import_result(const ImportResult& result) {
    return to_text(import_result, result, JsonStyle::Compact);
}

}  // namespace dovrenik::backup
