#include "storage/backup_format.hpp"

#include "storage/json_fields.hpp"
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

constexpr auto export_result =
    table<ExportResult>("struct ExportResult", required("path", &ExportResult::path, Text{}),
                        required("macro_count", &ExportResult::macro_count, count),
                        required("script_count", &ExportResult::script_count, count));

constexpr auto import_result = table<ImportResult>(
    "struct ImportResult", required("macro_count", &ImportResult::macro_count, count),
    required("script_count", &ImportResult::script_count, count),
    required("skipped", &ImportResult::skipped, count));

}  // namespace

std::string write_bundle(const ExportBundle& bundle) {
    std::size_t estimate = 256;
    for (const auto& macro : bundle.macros) estimate += 512 + macro.events.size() * 96;
    for (const auto& script : bundle.scripts) estimate += 512 + script.content.size() * 2;
    return to_text(bundle_table, bundle, JsonStyle::Pretty, estimate);
}

Result<ExportBundle> read_bundle(std::string_view text) {
    return read_document(bundle_table, text);
}

std::string write_export_result(const ExportResult& result) {
    return to_text(export_result, result, JsonStyle::Compact);
}

std::string write_import_result(const ImportResult& result) {
    return to_text(import_result, result, JsonStyle::Compact);
}

}  // namespace dovrenik::backup
