/*
 * Collects the stored macros and scripts into one bundle, turns it into a document and puts that
 * at the chosen path. The limits are checked twice: the counts before any record is loaded, then
 * again with the document's size, which is known only once it is built. The write comes last, so
 * an earlier refusal leaves the path untouched.
 */
#include "storage/backup_export.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

#include "storage/backup_file.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::backup {

// The limits themselves are allowed; only a value above one is refused. Passing 0 for
// `document_bytes` checks the counts alone, as gather_bundle does.
Status check_exportable(std::size_t macro_count, std::size_t script_count,
                        std::uint64_t document_bytes) {
    if (macro_count > kMaxMacros) {
        return Error(fmt::format(
            "マクロ数が復元できる上限（{}件）を超えているためエクスポートできません", kMaxMacros));
    }
    if (script_count > kMaxScripts) {
        return Error(fmt::format(
            "スクリプト数が復元できる上限（{}件）を超えているためエクスポートできません",
            kMaxScripts));
    }
    if (document_bytes > kMaxFileBytes) {
        return Error(
            fmt::format("バックアップのサイズが復元できる上限（{}"
                        "MB）を超えるためエクスポートできません（{}MB）",
                        kMaxFileBytes / kMebibyte, document_bytes / kMebibyte));
    }
    return {};
}

Result<ExportBundle> gather_bundle() {
    ExportBundle bundle;
    auto macro_entries = TRY(MacroStore::list());
    auto script_entries = TRY(ScriptStore::list());
    // Counted before anything is loaded, so a library too large is refused at once.
    TRY_STATUS(check_exportable(macro_entries.size(), script_entries.size(), 0));
    bundle.macros.reserve(macro_entries.size());
    for (const auto& entry : macro_entries) {
        bundle.macros.push_back(TRY(MacroStore::load(entry.id)));
    }
    bundle.scripts.reserve(script_entries.size());
    for (const auto& entry : script_entries) {
        bundle.scripts.push_back(TRY(ScriptStore::load(entry.id)));
    }
    bundle.exported_at = Timestamp::now();
    return bundle;
}

namespace {

// How every backup begins, whatever it holds: the version and the app's name.
std::string backup_head() {
    // Taken from a real document of an empty bundle, so it follows changes in write_bundle's
    // layout. It depends on the "exported_at" key coming after the fixed part.
    const std::string empty = write_bundle(ExportBundle{});
    return empty.substr(0, empty.find("\"exported_at\""));
}

}  // namespace

Result<ExportResult> export_to(const std::filesystem::path& path) {
    ExportResult result;
    // Declared outside the block so that the text outlives the bundle it is made from.
    std::string document;
    {
        ExportBundle bundle = TRY(gather_bundle());
        result.macro_count = bundle.macros.size();
        result.script_count = bundle.scripts.size();
        document = write_bundle(bundle);
    }  // the records are released before the write
    TRY_STATUS(check_exportable(result.macro_count, result.script_count, document.size()));
    // The head lets write_replacing recognise unfinished backups that earlier exports left in the
    // folder.
    TRY_STATUS(write_replacing(path, document, backup_head()));
    // A Linux path may hold bytes that are not UTF-8. This is the path as asked for, even when it
    // is a link and the file behind it was replaced.
    result.path = text::to_valid_utf8(path.native());
    return result;
}

}  // namespace dovrenik::backup
