#include "storage/backup_import.hpp"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/backup_file.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik::backup {
namespace {

// Both store locks, macros first; nothing else in the system holds both.
struct StoreLocks {
    macro_store::WriteLock macros;
    script_store::WriteLock scripts;
};

Result<StoreLocks> lock_stores() {
    auto macros = TRY(macro_store::lock_for_write());
    auto scripts = TRY(script_store::lock_for_write());
    return StoreLocks{std::move(macros), std::move(scripts)};
}

// What a replace deleted, kept in memory and in the recovery file until the end.
struct RollbackCopy {
    std::vector<MacroData> macros;
    std::vector<ScriptData> scripts;
    std::optional<std::filesystem::path> recovery_file;
};

Result<RollbackCopy> take_rollback_copy() {
    static constexpr std::string_view failed = "ロールバック用データの取得に失敗しました: {}";
    RollbackCopy copy;
    auto macro_entries = TRY(macro_store::list_macros());
    for (const auto& entry : macro_entries) {
        auto macro = macro_store::load_macro(entry.id);
        if (!macro) return Error(fmt::format(failed, macro.error().message));
        copy.macros.push_back(std::move(macro).value());
    }
    auto script_entries = TRY(script_store::list_scripts());
    for (const auto& entry : script_entries) {
        auto script = script_store::load_script(entry.id);
        if (!script) return Error(fmt::format(failed, script.error().message));
        copy.scripts.push_back(std::move(script).value());
    }
    return copy;
}

// The copy as a backup document in the base folder, flushed before anything is deleted.
Status write_recovery_file(RollbackCopy& copy) {
    static constexpr std::string_view failed = "ロールバック用データの保存に失敗しました: {}";
    auto base = TRY(storage_paths::base_dir());
    if (auto created = storage_paths::create_folders(base, base); !created) {
        return Error(fmt::format(failed, created.error().message));
    }
    ExportBundle bundle;
    bundle.exported_at = Timestamp::now();
    bundle.macros = copy.macros;
    bundle.scripts = copy.scripts;
    auto written = write_new_file(base, "import-recovery-", ".json", write_bundle(bundle));
    if (!written) return Error(fmt::format(failed, written.error().message));
    copy.recovery_file = std::move(written).value();
    return {};
}

void remove_recovery_file(const RollbackCopy& copy) {
    if (copy.recovery_file && ::unlink(copy.recovery_file->c_str()) != 0) {
        fmt::print(stderr, "[import_data] 復元用ファイルを削除できませんでした: {}\n",
                   copy.recovery_file->string());
    }
}

// Identifiers that this import has written (or tried to write) to the stores.
struct Written {
    std::vector<std::string> macros;
    std::vector<std::string> scripts;
};

Status delete_all(const StoreLocks& locks, const RollbackCopy& copy) {
    std::vector<std::string> ids;
    for (const auto& macro : copy.macros) ids.push_back(macro.id);
    TRY_STATUS(macro_store::delete_macros(locks.macros, ids));
    ids.clear();
    for (const auto& script : copy.scripts) ids.push_back(script.id);
    TRY_STATUS(script_store::delete_scripts(locks.scripts, ids));
    return {};
}

struct Existing {
    std::unordered_set<std::string> macros;
    std::unordered_set<std::string> scripts;
};

Result<Existing> collect_existing() {
    Existing existing;
    auto macro_entries = TRY(macro_store::list_macros());
    for (const auto& entry : macro_entries) existing.macros.insert(entry.id);
    auto script_entries = TRY(script_store::list_scripts());
    for (const auto& entry : script_entries) existing.scripts.insert(entry.id);
    return existing;
}

// The records of one kind that are not skipped, saved at once (each index written once);
// every one is noted as written before, since a save that fails half-way may leave files.
template <typename Record, typename SaveAll>
Status save_kind(std::vector<Record>& records, const std::unordered_set<std::string>& existing,
                 ImportResult& result, std::uint64_t& saved_count,
                 std::vector<std::string>& written, SaveAll save_all) {
    std::vector<Record*> to_save;
    for (auto& record : records) {
        if (existing.contains(record.id)) {
            ++result.skipped;
            continue;
        }
        to_save.push_back(&record);
        written.push_back(record.id);
    }
    TRY_STATUS(save_all(std::span<Record* const>(to_save)));
    saved_count += to_save.size();
    return {};
}

Status save_records(const StoreLocks& locks, ExportBundle& bundle, const Existing& existing,
                    ImportResult& result, Written& written) {
    TRY_STATUS(save_kind(bundle.macros, existing.macros, result, result.macro_count, written.macros,
                         [&](std::span<MacroData* const> macros) {
                             return macro_store::save_macros(locks.macros, macros);
                         }));
    return save_kind(bundle.scripts, existing.scripts, result, result.script_count, written.scripts,
                     [&](std::span<ScriptData* const> scripts) {
                         return script_store::save_scripts(locks.scripts, scripts);
                     });
}

// Takes out what the import wrote and saves the copies again; true when every step worked.
bool roll_back(const StoreLocks& locks, RollbackCopy& copy, const Written& written) {
    bool complete = true;
    for (const auto& id : written.macros)
        complete &= macro_store::delete_macro(locks.macros, id).ok();
    for (const auto& id : written.scripts) {
        complete &= script_store::delete_script(locks.scripts, id).ok();
    }
    for (auto& macro : copy.macros) complete &= macro_store::save_macro(locks.macros, macro).ok();
    for (auto& script : copy.scripts) {
        complete &= script_store::save_script(locks.scripts, script).ok();
    }
    return complete;
}

Result<ImportResult> replace_all(const StoreLocks& locks, ExportBundle& bundle) {
    RollbackCopy copy = TRY(take_rollback_copy());
    TRY_STATUS(write_recovery_file(copy));
    ImportResult result;
    Written written;
    Status outcome = delete_all(locks, copy);
    if (outcome) outcome = save_records(locks, bundle, Existing{}, result, written);
    if (outcome) {
        remove_recovery_file(copy);
        return result;
    }
    const std::string cause = outcome.error().message;
    fmt::print(stderr, "[import_data] インポート失敗。ロールバックを試みます: {}\n", cause);
    if (roll_back(locks, copy, written)) {
        remove_recovery_file(copy);
        return Error(
            fmt::format("インポートに失敗しました（元のデータを復元しました）: {}", cause));
    }
    const std::string kept = copy.recovery_file ? copy.recovery_file->string() : std::string();
    fmt::print(stderr, "[import_data] 復元が完了しませんでした。復元用ファイル: {}\n", kept);
    return Error(fmt::format(
        "インポートに失敗しました（元のデータの復元にも失敗しました。復元用ファイル: {}）: {}",
        kept, cause));
}

}  // namespace

ImportMode import_mode_from(std::string_view mode) {
    if (mode == "merge") return ImportMode::Merge;
    if (mode == "replace") return ImportMode::Replace;
    return ImportMode::Overwrite;
}

Result<std::string> read_backup_file(const std::filesystem::path& path, std::uint64_t limit) {
    using Outcome = BoundedRead::Outcome;
    BoundedRead read = read_bounded(path, limit);
    switch (read.outcome) {
        case Outcome::NoStatus:
            return Error("ファイル情報の取得に失敗しました");
        case Outcome::NotRegular:
            return Error("通常のファイルではないため読み込めません");
        case Outcome::TooLarge:
            return Error(fmt::format("ファイルサイズが上限（{}MB）を超えています（{}MB）",
                                     limit / kMebibyte, read.size / kMebibyte));
        case Outcome::ReadFailed:
            return read.error;
        case Outcome::Read:
            break;
    }
    if (!text::is_valid_utf8(read.text)) return Error("Invalid UTF-8 text");
    return std::move(read.text);
}

Result<ExportBundle> check_bundle(std::string_view text) {
    auto parsed = read_bundle(text);
    if (!parsed) {
        return Error(fmt::format("ファイルの解析に失敗しました: {}", parsed.error().message));
    }
    ExportBundle bundle = std::move(parsed).value();
    if (bundle.app != kAppName)
        return Error("このファイルは dovrenik のバックアップではありません");
    if (bundle.version != kBundleVersion) {
        return Error(
            fmt::format("バックアップファイルのバージョン ({}) がサポートされていません（対応: 1）",
                        bundle.version));
    }
    if (bundle.macros.size() > kMaxMacros) {
        return Error(
            fmt::format("バックアップに含まれるマクロ数が上限（{}件）を超えています", kMaxMacros));
    }
    if (bundle.scripts.size() > kMaxScripts) {
        return Error(fmt::format("バックアップに含まれるスクリプト数が上限（{}件）を超えています",
                                 kMaxScripts));
    }
    for (const auto& macro : bundle.macros) {
        if (!is_valid_uuid(macro.id)) {
            return Error(fmt::format("不正なマクロ ID が含まれています: '{}'", macro.id));
        }
    }
    for (const auto& script : bundle.scripts) {
        if (!is_valid_uuid(script.id)) {
            return Error(fmt::format("不正なスクリプト ID が含まれています: '{}'", script.id));
        }
    }
    return bundle;
}

Result<ImportResult> apply_bundle(ExportBundle& bundle, ImportMode mode) {
    StoreLocks locks = TRY(lock_stores());
    if (mode == ImportMode::Replace) return replace_all(locks, bundle);
    Existing existing;
    if (mode == ImportMode::Merge) existing = TRY(collect_existing());
    ImportResult result;
    Written written;
    TRY_STATUS(save_records(locks, bundle, existing, result, written));
    return result;
}

Result<ImportResult> import_from(const std::filesystem::path& path, ImportMode mode) {
    ExportBundle bundle;
    {
        std::string text = TRY(read_backup_file(path));
        bundle = TRY(check_bundle(text));
    }  // the text is released before the saves
    return apply_bundle(bundle, mode);
}

}  // namespace dovrenik::backup
