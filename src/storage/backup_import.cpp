/*
 * Brings a backup file into the macro and script stores, and undoes imports that a crash cut
 * short. The document is read and checked in full first; then both store locks are taken, what
 * undoing needs is written to a recovery file, and only after that do the stores change. A failed
 * replace is rolled back at once from the copy in memory, while a failed merge or overwrite keeps
 * what it has saved. A recovery file still present at the next start drives the undo, so the order
 * of recovery file, store changes and unlink must be kept.
 */
#include "storage/backup_import.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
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
    // The store calls that write take these locks as arguments, so holding this struct is what
    // permits a change. Members are destroyed in reverse order, scripts before macros.
    MacroStore::WriteLock macros;
    ScriptStore::WriteLock scripts;
};

Result<StoreLocks> lock_stores() {
    auto macros = TRY(MacroStore::lock_for_write());
    // If this lock fails, TRY returns and the macro lock already taken is destroyed with its
    // local.
    auto scripts = TRY(ScriptStore::lock_for_write());
    return StoreLocks{std::move(macros), std::move(scripts)};
}

// What the import deletes or overwrites, kept in memory and in the recovery file until
// the end: the file lets the next start undo an import that a crash cut short.
struct RollbackCopy {
    // Serves twice: it is the content of the recovery file and the source from which roll_back
    // saves.
    ImportRecovery recovery;
    // Empty until write_recovery_file has succeeded.
    std::optional<std::filesystem::path> recovery_file;
};

constexpr std::string_view rollback_load_failed = "ロールバック用データの取得に失敗しました: {}";

// Copies the whole library for a replace. One record that cannot be loaded fails the copy, and
// with it the import, while both stores are still untouched; note_undo_of_kind is more lenient and
// passes over such a record.
Result<RollbackCopy> take_rollback_copy() {
    RollbackCopy copy;
    auto macro_entries = TRY(MacroStore::list());
    for (const auto& entry : macro_entries) {
        auto macro = MacroStore::load(entry.id);
        if (!macro) return Error(fmt::format(rollback_load_failed, macro.error().message));
        copy.recovery.macros.push_back(std::move(macro).value());
    }
    auto script_entries = TRY(ScriptStore::list());
    for (const auto& entry : script_entries) {
        auto script = ScriptStore::load(entry.id);
        if (!script) return Error(fmt::format(rollback_load_failed, script.error().message));
        copy.recovery.scripts.push_back(std::move(script).value());
    }
    return copy;
}

// The writer and recovery_files share this prefix and suffix. After a change to either, files left
// under the former name would no longer be found at start.
constexpr std::string_view recovery_prefix = "import-recovery-";
constexpr std::string_view recovery_suffix = ".json";

// The recovery document in the base folder, flushed to disk before any store changes.
Status write_recovery_file(RollbackCopy& copy) {
    static constexpr std::string_view failed = "ロールバック用データの保存に失敗しました: {}";
    auto base = TRY(storage_paths::base_dir());
    if (auto created = storage_paths::create_folders(base, base); !created) {
        return Error(fmt::format(failed, created.error().message));
    }
    copy.recovery.exported_at = Timestamp::now();
    // A new name is made each time, so a recovery file kept after an incomplete rollback is not
    // overwritten by a later import.
    auto written =
        write_new_file(base, recovery_prefix, recovery_suffix, write_recovery(copy.recovery));
    if (!written) return Error(fmt::format(failed, written.error().message));
    copy.recovery_file = std::move(written).value();
    return {};
}

void remove_recovery_file(const RollbackCopy& copy) {
    // There is no file to remove when the import had nothing to undo, as in a merge whose records
    // are all listed already.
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

// Takes full records as well as store listings; it needs only size(), iteration and an `id` in
// each element.
template <typename Records>
std::vector<std::string> ids_of(const Records& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records) ids.push_back(record.id);
    return ids;
}

// The identifiers come from the copy, not from a new listing, so a record is deleted only if it
// can be put back. When the macros fail, the scripts are not touched.
Status delete_all(const StoreLocks& locks, const ImportRecovery& recovery) {
    TRY_STATUS(MacroStore::remove_many(locks.macros, ids_of(recovery.macros)));
    return ScriptStore::remove_many(locks.scripts, ids_of(recovery.scripts));
}

// The identifiers save_kind must skip. Replace and overwrite pass an empty one, so that nothing is
// skipped.
struct Existing {
    std::unordered_set<std::string> macros;
    std::unordered_set<std::string> scripts;
};

Result<Existing> collect_existing() {
    Existing existing;
    auto macro_entries = TRY(MacroStore::list());
    for (const auto& entry : macro_entries) existing.macros.insert(entry.id);
    auto script_entries = TRY(ScriptStore::list());
    for (const auto& entry : script_entries) existing.scripts.insert(entry.id);
    return existing;
}

// The records of one kind that are not skipped, saved at once (each index written once);
// every one is noted as written before, since a save that fails half-way may leave files.
template <typename Record, typename SaveAll>
Status save_kind(std::vector<Record>& records, const std::unordered_set<std::string>& existing,
                 ImportResult& result, std::uint64_t& saved_count,
                 std::vector<std::string>& written, SaveAll save_all) {
    // Points into `records`, which must not grow or shrink until save_all returns. With 5 records
    // of which 2 exist, `skipped` rises by 2, 3 pointers are handed over, and `saved_count` rises
    // by 3 only if the whole batch succeeds.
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

// Macros go first; if they fail, the scripts are neither saved nor noted in `written`. Both kinds
// add to the same `skipped`: 2 macros and 1 script passed over give 3.
Status save_records(const StoreLocks& locks, ExportBundle& bundle, const Existing& existing,
                    ImportResult& result, Written& written) {
    TRY_STATUS(save_kind(bundle.macros, existing.macros, result, result.macro_count, written.macros,
                         [&](std::span<MacroData* const> macros) {
                             return MacroStore::save_many(locks.macros, macros);
                         }));
    return save_kind(bundle.scripts, existing.scripts, result, result.script_count, written.scripts,
                     [&](std::span<ScriptData* const> scripts) {
                         return ScriptStore::save_many(locks.scripts, scripts);
                     });
}

// Takes out what the import wrote and saves the copies again; true when every step worked.
bool roll_back(const StoreLocks& locks, RollbackCopy& copy, const Written& written) {
    // `&=` evaluates its right side even after a failure, so one step that fails does not stop the
    // rest. Removal must come before saving: an identifier found both in the backup and in the old
    // library is first deleted as imported and then saved as it was. In the other order the
    // restored record would be deleted.
    bool complete = true;
    for (const auto& id : written.macros) complete &= MacroStore::remove(locks.macros, id).ok();
    for (const auto& id : written.scripts) {
        complete &= ScriptStore::remove(locks.scripts, id).ok();
    }
    for (auto& macro : copy.recovery.macros) {
        complete &= MacroStore::save(locks.macros, macro).ok();
    }
    for (auto& script : copy.recovery.scripts) {
        complete &= ScriptStore::save(locks.scripts, script).ok();
    }
    return complete;
}

// For merge and overwrite: undoing them deletes the records they add and saves again the
// ones they overwrite. A listed record that cannot be loaded cannot be put back; it stays
// as the import leaves it.
template <typename Record, typename Load>
void note_undo_of_kind(const std::vector<Record>& records,
                       const std::unordered_set<std::string>& listed, bool overwrites,
                       std::vector<Record>& copies, std::vector<std::string>& added, Load load) {
    // A repeated identifier in the backup is noted once. With A listed and a backup of A, B, B,
    // both modes add B to `added`; overwrite also copies A, while merge leaves A out because it
    // will not touch it.
    std::unordered_set<std::string> noted;
    for (const auto& record : records) {
        if (!noted.insert(record.id).second) continue;
        if (!listed.contains(record.id)) {
            added.push_back(record.id);
        } else if (overwrites) {
            if (auto loaded = load(record.id)) copies.push_back(std::move(loaded).value());
        }
    }
}

RollbackCopy note_undo_of_saves(const ExportBundle& bundle, ImportMode mode,
                                const Existing& listed) {
    RollbackCopy copy;
    // Any value but "replace" sends undo_import down the branch that deletes only the added
    // identifiers instead of emptying the stores.
    copy.recovery.import_mode = mode == ImportMode::Merge ? "merge" : "overwrite";
    const bool overwrites = mode != ImportMode::Merge;
    note_undo_of_kind(bundle.macros, listed.macros, overwrites, copy.recovery.macros,
                      copy.recovery.added_macro_ids,
                      [](const std::string& id) { return MacroStore::load(id); });
    note_undo_of_kind(bundle.scripts, listed.scripts, overwrites, copy.recovery.scripts,
                      copy.recovery.added_script_ids,
                      [](const std::string& id) { return ScriptStore::load(id); });
    return copy;
}

Result<ImportResult> replace_all(const StoreLocks& locks, ExportBundle& bundle) {
    // Up to delete_all an error returns directly, as no store has changed yet. From there on
    // failures are collected in `outcome`, since an early return would bypass the rollback.
    RollbackCopy copy = TRY(take_rollback_copy());
    TRY_STATUS(write_recovery_file(copy));
    ImportResult result;
    Written written;
    Status outcome = delete_all(locks, copy.recovery);
    // The stores have just been emptied, so no identifier is treated as existing. If delete_all
    // failed instead, `written` stays empty and the rollback only saves the copies again.
    if (outcome) outcome = save_records(locks, bundle, Existing{}, result, written);
    if (outcome) {
        remove_recovery_file(copy);
        return result;
    }
    // The answer names this first failure, whatever the rollback meets afterwards.
    const std::string cause = outcome.error().message;
    fmt::print(stderr, "[import_data] インポート失敗。ロールバックを試みます: {}\n", cause);
    // Once the old library is back, the file has to go, or the next start would undo the import a
    // second time.
    if (roll_back(locks, copy, written)) {
        remove_recovery_file(copy);
        return Error(
            fmt::format("インポートに失敗しました（元のデータを復元しました）: {}", cause));
    }
    // The file stays in the base folder, where the next start finds it and tries the undo again.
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
    using Outcome = atomic_file::BoundedRead::Outcome;
    atomic_file::BoundedRead read = atomic_file::read_bounded(path, limit);
    switch (read.outcome) {
        case Outcome::NoStatus:
            return Error("ファイル情報の取得に失敗しました");
        case Outcome::NotRegular:
            return Error("通常のファイルではないため読み込めません");
        case Outcome::TooLarge:
            // Integer division rounds both figures down: the default limit shows as 1024, and a
            // file of 1,500,000,000 bytes as 1430.
            return Error(fmt::format("ファイルサイズが上限（{}MB）を超えています（{}MB）",
                                     limit / kMebibyte, read.size / kMebibyte));
        case Outcome::ReadFailed:
            return read.error;
        case Outcome::Read:
            break;
    }
    if (!text::is_valid_utf8(read.bytes)) return Error("Invalid UTF-8 text");
    // A member of a local is not moved implicitly on return; without std::move the whole file text
    // would be copied.
    return std::move(read.bytes);
}

Result<ExportBundle> check_bundle(std::string_view text) {
    auto parsed = read_bundle(text);
    if (!parsed) {
        return Error(fmt::format("ファイルの解析に失敗しました: {}", parsed.error().message));
    }
    ExportBundle bundle = std::move(parsed).value();
    // Asked before the version, so a document of another application is reported as foreign and
    // not as an unsupported version.
    if (bundle.app != kAppName)
        return Error("このファイルは dovrenik のバックアップではありません");
    // Only an exact match passes; older and newer numbers are both refused. The message spells out
    // the supported version as fixed text, so it must be changed together with kBundleVersion.
    if (bundle.version != kBundleVersion) {
        return Error(
            fmt::format("バックアップファイルのバージョン ({}) がサポートされていません（対応: 1）",
                        bundle.version));
    }
    // The limit itself is accepted: 100,000 macros pass and 100,001 are refused.
    if (bundle.macros.size() > kMaxMacros) {
        return Error(
            fmt::format("バックアップに含まれるマクロ数が上限（{}件）を超えています", kMaxMacros));
    }
    if (bundle.scripts.size() > kMaxScripts) {
        return Error(fmt::format("バックアップに含まれるスクリプト数が上限（{}件）を超えています",
                                 kMaxScripts));
    }
    // One malformed identifier refuses the whole backup, before any record reaches a store.
    // Repeated identifiers are not looked for here.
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
    // Held by this frame until it returns, so the listing, the undo notes, the saves and a
    // replace's rollback all run under the same locks.
    StoreLocks locks = TRY(lock_stores());
    if (mode == ImportMode::Replace) return replace_all(locks, bundle);
    const Existing listed = TRY(collect_existing());
    RollbackCopy copy = note_undo_of_saves(bundle, mode, listed);
    // With nothing to add or put back, for example a merge of records that are all listed, no
    // recovery file is written. Otherwise failing to write it ends the import before the first
    // save.
    if (!copy.recovery.added_macro_ids.empty() || !copy.recovery.added_script_ids.empty() ||
        !copy.recovery.macros.empty() || !copy.recovery.scripts.empty()) {
        TRY_STATUS(write_recovery_file(copy));
    }
    ImportResult result;
    Written written;
    // A failed save is answered with the records saved before it kept, as it always was;
    // the recovery file only undoes an import that never got to answer.
    const Existing none;
    // Merge passes the listing so that known identifiers are skipped; overwrite passes the empty
    // set so that each record is saved.
    Status saved =
        save_records(locks, bundle, mode == ImportMode::Merge ? listed : none, result, written);
    // Runs after a failed save too, and before that failure is returned: a file left here would
    // make the next start take out the records that are meant to be kept.
    remove_recovery_file(copy);
    TRY_STATUS(std::move(saved));
    return result;
}

namespace {

std::vector<std::filesystem::path> recovery_files(const std::filesystem::path& base) {
    std::vector<std::filesystem::path> found;
    auto names = storage_paths::entry_names(base);
    // A folder that cannot be listed counts as having no recovery files.
    if (!names) return found;
    for (const std::string& name : *names) {
        if (name.starts_with(recovery_prefix) && name.ends_with(recovery_suffix)) {
            found.push_back(base / name);
        }
    }
    // Gives a repeatable order, by name and not by age.
    std::sort(found.begin(), found.end());
    return found;
}

// The library as it was before the import that wrote `recovery`.
Status undo_import(const StoreLocks& locks, ImportRecovery& recovery) {
    // The crash may have left any mix of old and imported records, so everything listed now is
    // removed before the copies are saved.
    if (recovery.import_mode == "replace") {
        const auto macros = TRY(MacroStore::list());
        TRY_STATUS(MacroStore::remove_many(locks.macros, ids_of(macros)));
        const auto scripts = TRY(ScriptStore::list());
        TRY_STATUS(ScriptStore::remove_many(locks.scripts, ids_of(scripts)));
    } else {
        // These lists name all that the import set out to add, including records the crash kept it
        // from writing.
        TRY_STATUS(MacroStore::remove_many(locks.macros, recovery.added_macro_ids));
        TRY_STATUS(ScriptStore::remove_many(locks.scripts, recovery.added_script_ids));
    }
    // The pointers refer into `recovery`, which must keep its size until both saves are done.
    std::vector<MacroData*> macros;
    for (auto& macro : recovery.macros) macros.push_back(&macro);
    TRY_STATUS(MacroStore::save_many(locks.macros, macros));
    std::vector<ScriptData*> scripts;
    for (auto& script : recovery.scripts) scripts.push_back(&script);
    return ScriptStore::save_many(locks.scripts, scripts);
}

void restore_from(const std::filesystem::path& file) {
    // Under both locks an import of another process has ended, and removed its own file.
    auto locks = lock_stores();
    // The name was collected before the wait for the locks, so the file is looked for again. If
    // the locks cannot be had, it is left for a later start.
    if (!locks || !atomic_file::is_regular_file(file)) return;
    auto text = read_backup_file(file);
    auto recovery = text ? read_recovery(*text) : Result<ImportRecovery>(text.error());
    if (!recovery) {
        // The file is complete before the import changes anything: one that does not
        // read was cut short while the library was still whole.
        if (::unlink(file.c_str()) == 0) {
            fmt::print(stderr, "[import_data] 書きかけの復元用ファイルを削除しました: {}\n",
                       file.string());
        }
        return;
    }
    // The file is unlinked only after the undo has succeeded; a failure, or another crash on the
    // way, leaves it for the next start.
    if (auto undone = undo_import(*locks, *recovery); !undone) {
        fmt::print(
            stderr,
            "[import_data] 中断されたインポートを元に戻せませんでした（{}）。復元用ファイル: "
            "{}\n",
            undone.error().message, file.string());
        return;
    }
    ::unlink(file.c_str());
    fmt::print(
        stderr,
        "[import_data] 中断されたインポートを取り消し、元のライブラリ（マクロ {} 件、スクリプト {} "
        "件）を復元しました: {}\n",
        recovery->macros.size(), recovery->scripts.size(), file.string());
}

}  // namespace

void restore_interrupted_imports() {
    auto base = storage_paths::base_dir();
    if (!base) return;
    // Locks are taken and released for each file separately, and a file that cannot be undone does
    // not stop those after it.
    for (const auto& file : recovery_files(*base)) restore_from(file);
}

Result<ImportResult> import_from(const std::filesystem::path& path, ImportMode mode) {
    ExportBundle bundle;
    {
        std::string text = TRY(read_backup_file(path));
        bundle = TRY(check_bundle(text));
    }  // the text is released before the saves
    // An error before this call leaves both stores as they were.
    return apply_bundle(bundle, mode);
}

}  // namespace dovrenik::backup
