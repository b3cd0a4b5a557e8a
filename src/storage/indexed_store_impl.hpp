#pragma once
// The body of IndexedStore, included only where a store instantiates it (macro_store.cpp,
// script_store.cpp).

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/core.h>

#include "common/parallel_loop.hpp"
#include "common/result.hpp"
#include "common/text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/indexed_store.hpp"
#include "storage/read_limits.hpp"
#include "storage/replacement.hpp"
#include "storage/schema.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik {

namespace indexed_store {

inline constexpr std::string_view kIndexFileName = "index.json";
// Item files and indexes alike.
inline constexpr std::uint64_t kFileLimit = read_limits::kLibraryFile;

// Newest first; equal times keep their order.
template <typename Entry>
void sort_newest_first(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        return left.updated_at > right.updated_at;
    });
}

// The entry of `entry`'s identifier replaced, or `entry` appended.
template <typename Entry>
void put_entry(std::vector<Entry>& entries, Entry entry) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& existing) { return existing.id == entry.id; });
    if (found != entries.end()) {
        *found = std::move(entry);
    } else {
        entries.push_back(std::move(entry));
    }
}

// The identifiers of the item files in `folder` ("{uuid}.json"), sorted: directory order is
// arbitrary, and sorting makes ties between equal times stable.
inline Result<std::vector<std::string>> list_item_ids(const std::filesystem::path& folder) {
    std::vector<std::string> ids;
    for (const std::string& file : TRY(storage_paths::entry_names(folder))) {
        const std::string_view name = file;
        constexpr std::string_view suffix = ".json";
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string_view id = name.substr(0, name.size() - suffix.size());
        if (is_valid_uuid(id)) ids.emplace_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The entry of the item file `id`, when it reads and its record carries that identifier.
template <typename Data>
std::optional<typename IndexedStore<Data>::Meta> read_entry(const std::filesystem::path& folder,
                                                            std::string_view id) {
    auto text = atomic_file::read_text(IndexedStore<Data>::item_path(folder, id), kFileLimit);
    if (!text) return std::nullopt;
    auto item = IndexedStoreTraits<Data>::read_item(*text);
    if (!item || item->id != id) return std::nullopt;
    return IndexedStore<Data>::Meta::from(*item);
}

// The index made again from the item files of the folder, for when index.json is damaged:
// a save or delete then keeps every item that is still on disk. Files that cannot be read
// or parsed, or whose record names another identifier, are left out (and left alone).
template <typename Data>
Result<typename IndexedStore<Data>::Index> rebuild_index(const std::filesystem::path& folder) {
    typename IndexedStore<Data>::Index index;
    for (const auto& id : TRY(list_item_ids(folder))) {
        if (auto entry = read_entry<Data>(folder, id)) index.entries.push_back(std::move(*entry));
    }
    sort_newest_first(index.entries);
    fmt::print(stderr, "{}\n",
               fmt::format(fmt::runtime(IndexedStoreTraits<Data>::kMessages.index_rebuilt_line),
                           index.entries.size()));
    return index;
}

template <typename Data>
atomic_file::WriteMessages item_write_messages() {
    const auto& messages = IndexedStoreTraits<Data>::kMessages;
    return {messages.item_write_failed, messages.item_rename_failed,
            atomic_file::RenameFailure::RemoveTemporaryAndAppendText};
}

template <typename Data>
atomic_file::WriteMessages index_write_messages() {
    const auto& messages = IndexedStoreTraits<Data>::kMessages;
    return {messages.index_write_failed, messages.index_rename_failed,
            atomic_file::RenameFailure::RemoveTemporaryAndAppendText};
}

// The index with these records' entries put in and sorted, written to its temporary
// sibling; the error is the index's write message.
template <typename Data>
Status stage_index(const std::filesystem::path& folder, typename IndexedStore<Data>::Index& index,
                   std::span<Data* const> items) {
    for (const auto* item : items) put_entry(index.entries, IndexedStore<Data>::Meta::from(*item));
    sort_newest_first(index.entries);
    const auto path = folder / kIndexFileName;
    if (int error_number = atomic_file::write_temporary(path, write_json(index, JsonStyle::Pretty));
        error_number != 0) {
        atomic_file::discard_temporary(path);
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.index_write_failed),
                     atomic_file::system_error(error_number));
    }
    return {};
}

// The save under a lock already held on `folder`; the identifier has been checked. Both
// new files are written before either is put in place, and the item file is put in place
// so that it can be taken back: a save that fails at any step leaves the item file and the
// index as they were (a new item's file gone again) and no temporary file.
template <typename Data>
Status save_locked(const std::filesystem::path& folder, Data& item) {
    item.updated_at = Timestamp::now();
    const auto item_file = IndexedStore<Data>::item_path(folder, item.id);
    const atomic_file::WriteMessages messages = item_write_messages<Data>();
    auto index = TRY(IndexedStore<Data>::load_index(folder));
    if (int error_number =
            atomic_file::write_temporary(item_file, write_json(item, JsonStyle::Pretty));
        error_number != 0) {
        atomic_file::discard_temporary(item_file);
        return Error(std::string(messages.write_failed), atomic_file::system_error(error_number));
    }
    Data* const items[] = {&item};
    if (auto staged = stage_index<Data>(folder, index, items); !staged) {
        atomic_file::discard_temporary(item_file);
        return staged;
    }
    const auto index_file = folder / kIndexFileName;
    auto replaced = Replacement::put_in(item_file, messages, kFileLimit);
    if (!replaced) {
        atomic_file::discard_temporary(index_file);
        return std::move(replaced).error();
    }
    // A failed rename of the index drops `replaced`, which puts the item file back.
    TRY_STATUS(atomic_file::rename_temporary(index_file, index_write_messages<Data>()));
    replaced->keep();
    atomic_file::sync_folder_of(index_file);
    return {};
}

// save_many for records of distinct, checked identifiers: as save_locked, for many files.
template <typename Data>
Status save_distinct(const std::filesystem::path& folder, std::span<Data* const> items) {
    const auto path_of = [&](std::size_t i) {
        return IndexedStore<Data>::item_path(folder, items[i]->id);
    };
    const atomic_file::WriteMessages messages = item_write_messages<Data>();
    // Stamped in order, as saves one after the other would stamp them.
    for (auto* item : items) item->updated_at = Timestamp::now();
    auto index = TRY(IndexedStore<Data>::load_index(folder));
    // The writes and flushes wait on the disk more than they use a core: a few writers,
    // and more flushes at once than that.
    std::vector<int> write_errors(items.size(), 0);
    parallel_for(items.size(), /*threads=*/4, [&](std::size_t i) {
        write_errors[i] = atomic_file::write_temporary_unflushed(
            path_of(i), write_json(*items[i], JsonStyle::Pretty));
    });
    // Flushed only once all are written: the disk writes them back meanwhile.
    parallel_for(items.size(), /*threads=*/16, [&](std::size_t i) {
        if (write_errors[i] == 0) write_errors[i] = atomic_file::flush_temporary(path_of(i));
    });
    Status outcome;
    std::vector<Replacement> replaced;
    replaced.reserve(items.size());
    std::size_t saved = 0;
    for (; saved < items.size(); ++saved) {
        if (write_errors[saved] != 0) {
            outcome = Error(std::string(messages.write_failed),
                            atomic_file::system_error(write_errors[saved]));
            break;
        }
        auto put = Replacement::put_in(path_of(saved), messages, kFileLimit);
        if (!put) {
            outcome = std::move(put).error();
            break;
        }
        replaced.push_back(std::move(put).value());
    }
    // What was written for the records after a failure is not kept.
    for (std::size_t i = saved; i < items.size(); ++i) atomic_file::discard_temporary(path_of(i));
    if (saved == 0) return outcome;
    // A failed index step drops `replaced`, which puts every item file back.
    TRY_STATUS(stage_index<Data>(folder, index, items.first(saved)));
    TRY_STATUS(
        atomic_file::rename_temporary(folder / kIndexFileName, index_write_messages<Data>()));
    for (auto& replacement : replaced) replacement.keep();
    atomic_file::sync_folder_of(folder / kIndexFileName);
    return outcome;
}

// The item file of `id` taken out (when it is there), to be removed for good once the index
// no longer lists it; the error is item_remove_failed.
template <typename Data>
Result<Replacement> take_out_item(const std::filesystem::path& folder, std::string_view id) {
    auto taken = Replacement::take_out(IndexedStore<Data>::item_path(folder, id));
    if (!taken) {
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.item_remove_failed),
                     std::move(taken).error());
    }
    return std::move(taken).value();
}

// The deletes under a lock already held on `folder`, of checked identifiers: the item
// files are taken out, then the index without them is put in place, and only then are
// the files removed for good. A failure at any step leaves the files and the index as
// they were. At the first file that cannot be taken out, the ones before it are deleted
// and its error is answered.
template <typename Data>
Status remove_checked(const std::filesystem::path& folder, std::span<const std::string> ids) {
    auto index = TRY(IndexedStore<Data>::load_index(folder));
    Status outcome;
    std::vector<Replacement> taken;
    taken.reserve(ids.size());
    std::size_t deleted = 0;
    for (; deleted < ids.size(); ++deleted) {
        auto item = take_out_item<Data>(folder, ids[deleted]);
        if (!item) {
            outcome = std::move(item).error();
            break;
        }
        taken.push_back(std::move(item).value());
    }
    if (deleted == 0 && !outcome) return outcome;
    const std::unordered_set<std::string_view> gone(
        ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(deleted));
    std::erase_if(index.entries, [&](const auto& entry) { return gone.contains(entry.id); });
    // A failed index write drops `taken`, which puts every item file back.
    TRY_STATUS(IndexedStore<Data>::write_index(folder, index));
    for (auto& replacement : taken) replacement.keep();
    atomic_file::sync_folder_of(folder / kIndexFileName);
    return outcome;
}

// The delete under a lock already held on `folder`.
template <typename Data>
Status remove_locked(const std::filesystem::path& folder, std::string_view id) {
    if (!is_valid_uuid(id)) {
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.item_remove_failed));
    }
    const std::string ids[] = {std::string(id)};
    return remove_checked<Data>(folder, ids);
}

template <typename Data>
Status checked_save(const std::filesystem::path& folder, Data& item) {
    if (!is_valid_uuid(item.id)) {
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.item_write_failed));
    }
    return save_locked(folder, item);
}

}  // namespace indexed_store

template <typename Data>
Result<std::filesystem::path> IndexedStore<Data>::storage_dir() {
    auto base = TRY(storage_paths::base_dir());
    return base / Traits::kFolderName;
}

template <typename Data>
Result<std::filesystem::path> IndexedStore<Data>::ensure_dir() {
    auto base = TRY(storage_paths::base_dir());
    auto folder = base / Traits::kFolderName;
    if (auto created = storage_paths::create_folders(base, folder); !created) {
        return Error(std::string(Traits::kMessages.folder_create_failed),
                     std::move(created).error());
    }
    return folder;
}

template <typename Data>
std::filesystem::path IndexedStore<Data>::item_path(const std::filesystem::path& folder,
                                                    std::string_view id) {
    return folder / (std::string(id) + ".json");
}

template <typename Data>
Result<typename IndexedStore<Data>::WriteLock> IndexedStore<Data>::lock_for_write() {
    auto folder = TRY(ensure_dir());
    auto lock = TRY(FolderLock::acquire(folder));
    return WriteLock(std::move(lock));
}

template <typename Data>
Result<Data> IndexedStore<Data>::load(std::string_view id) {
    const auto read_failed = [&] {
        return fmt::format("{}: {}", Traits::kMessages.item_read_failed, id);
    };
    if (!is_valid_uuid(id)) return Error(read_failed());
    auto folder = TRY(ensure_dir());
    auto text = atomic_file::read_text(item_path(folder, id), indexed_store::kFileLimit);
    if (!text) return Error(read_failed(), std::move(text).error());
    auto item = Traits::read_item(*text);
    if (!item) {
        return Error(std::string(Traits::kMessages.item_parse_failed), std::move(item).error());
    }
    return std::move(item).value();
}

template <typename Data>
Status IndexedStore<Data>::save(Data& item) {
    if (!is_valid_uuid(item.id)) return Error(std::string(Traits::kMessages.item_write_failed));
    auto lock = TRY(lock_for_write());
    return indexed_store::save_locked(lock.folder(), item);
}

template <typename Data>
Status IndexedStore<Data>::save(const WriteLock& lock, Data& item) {
    return indexed_store::checked_save(lock.folder(), item);
}

template <typename Data>
Result<std::vector<typename IndexedStore<Data>::Meta>> IndexedStore<Data>::list() {
    auto folder = TRY(ensure_dir());
    const auto path = folder / indexed_store::kIndexFileName;
    if (!atomic_file::status_readable(path)) return std::vector<Meta>{};
    auto text = TRY(atomic_file::read_text(path, indexed_store::kFileLimit));
    auto index = Traits::read_index(text);
    if (!index) {
        return Error(std::string(Traits::kMessages.list_index_invalid), std::move(index).error());
    }
    return std::move(index->entries);
}

template <typename Data>
Status IndexedStore<Data>::remove(std::string_view id) {
    if (!is_valid_uuid(id)) return Error(std::string(Traits::kMessages.item_remove_failed));
    auto lock = TRY(lock_for_write());
    return indexed_store::remove_locked<Data>(lock.folder(), id);
}

template <typename Data>
Status IndexedStore<Data>::remove(const WriteLock& lock, std::string_view id) {
    return indexed_store::remove_locked<Data>(lock.folder(), id);
}

template <typename Data>
Result<typename IndexedStore<Data>::Index> IndexedStore<Data>::load_index(
    const std::filesystem::path& folder) {
    using Outcome = atomic_file::BoundedRead::Outcome;
    const auto path = folder / indexed_store::kIndexFileName;
    if (!atomic_file::status_readable(path)) return Index{};
    auto read = atomic_file::read_bounded(path, indexed_store::kFileLimit);
    if (read.outcome == Outcome::Read) {
        if (!text::is_valid_utf8(read.bytes)) return Error("Invalid UTF-8 text");
        if (auto index = Traits::read_index(read.bytes)) return std::move(index).value();
        fmt::print(stderr, "{}\n", Traits::kMessages.index_invalid_line);
    } else if (read.outcome == Outcome::TooLarge) {
        fmt::print(stderr, "{}{}\n", Traits::kMessages.diagnostic_prefix, read.error.message);
    } else {
        // Not a file of the store's (a folder, a pipe, a device) or one the system cannot
        // read: never replaced, so the call fails.
        return std::move(read.error);
    }
    // The damaged index is kept beside, and the one made again from the item files takes
    // its place at once, so that the folder never goes without an index.
    TRY(atomic_file::move_aside(path, Traits::kMessages.diagnostic_prefix));
    auto rebuilt = TRY(indexed_store::rebuild_index<Data>(folder));
    TRY_STATUS(write_index(folder, rebuilt));
    return rebuilt;
}

template <typename Data>
Status IndexedStore<Data>::write_index(const std::filesystem::path& folder, const Index& index) {
    return atomic_file::write_file(folder / indexed_store::kIndexFileName,
                                   write_json(index, JsonStyle::Pretty),
                                   indexed_store::index_write_messages<Data>());
}

template <typename Data>
Status IndexedStore<Data>::update_index(const std::filesystem::path& folder, const Meta& entry) {
    auto index = TRY(load_index(folder));
    indexed_store::put_entry(index.entries, entry);
    indexed_store::sort_newest_first(index.entries);
    return write_index(folder, index);
}

template <typename Data>
Status IndexedStore<Data>::remove_from_index(const std::filesystem::path& folder,
                                             std::string_view id) {
    auto index = TRY(load_index(folder));
    std::erase_if(index.entries, [&](const auto& entry) { return entry.id == id; });
    return write_index(folder, index);
}

// Many saves under the lock, leaving the store as the same saves one after the other
// would, but with the folder flushed once and the index written once: the files are
// written in parallel and renamed in order. At the first record that fails (an identifier
// not in the identifier form, a write, a rename) the records before it stay saved and
// indexed, the rest are not written, and its error is the answer.
template <typename Data>
Status IndexedStore<Data>::save_many(const WriteLock& lock, std::span<Data* const> items) {
    const auto& folder = lock.folder();
    const auto invalid = std::find_if(items.begin(), items.end(),
                                      [](const auto* item) { return !is_valid_uuid(item->id); });
    const auto valid = items.first(static_cast<std::size_t>(invalid - items.begin()));
    std::unordered_set<std::string_view> ids;
    for (const auto* item : valid) ids.insert(item->id);
    if (ids.size() != valid.size()) {
        // Two records of one identifier share a temporary file: one after the other.
        for (auto* item : valid) TRY_STATUS(indexed_store::save_locked(folder, *item));
    } else if (!valid.empty()) {
        TRY_STATUS(indexed_store::save_distinct<Data>(folder, valid));
    }
    if (invalid != items.end()) return Error(std::string(Traits::kMessages.item_write_failed));
    return {};
}

// Many deletes under the lock, as one after the other would leave the store, with the
// folder flushed once and the index written once. At the first that fails the ones before
// it stay deleted (and out of the index) and its error is the answer.
template <typename Data>
Status IndexedStore<Data>::remove_many(const WriteLock& lock, std::span<const std::string> ids) {
    const auto invalid =
        std::find_if(ids.begin(), ids.end(), [](const auto& id) { return !is_valid_uuid(id); });
    const auto valid = ids.first(static_cast<std::size_t>(invalid - ids.begin()));
    if (!valid.empty()) TRY_STATUS(indexed_store::remove_checked<Data>(lock.folder(), valid));
    if (invalid != ids.end()) return Error(std::string(Traits::kMessages.item_remove_failed));
    return {};
}

// Start-up, under the store's lock: item files that the index does not list are added
// (when they read), entries whose file is gone are dropped, one standard-error line each;
// the index is written only when it changed. Temporary siblings a cut-short write left are
// removed first. Problems are printed, never answered: start-up goes on regardless.
template <typename Data>
void IndexedStore<Data>::reconcile_index() {
    auto folder = storage_dir();
    if (!folder || !atomic_file::status_readable(*folder)) return;
    storage_paths::remove_stale_temporaries(*folder, Traits::kMessages.diagnostic_prefix);
    auto lock = FolderLock::acquire(*folder);
    if (!lock) return;
    const auto report = [](const Error& error) {
        fmt::print(stderr, "{}{}\n", Traits::kMessages.diagnostic_prefix, error.message);
    };
    auto ids = indexed_store::list_item_ids(*folder);
    if (!ids) return report(ids.error());
    // A damaged index is left to load_index, which rebuilds it at the next write.
    auto index = Result<Index>(Index{});
    const auto index_path = *folder / indexed_store::kIndexFileName;
    if (atomic_file::status_readable(index_path)) {
        auto text = atomic_file::read_text(index_path, indexed_store::kFileLimit);
        if (!text) return report(text.error());
        index = Traits::read_index(*text);
        if (!index) return;
    }
    const std::set<std::string, std::less<>> on_disk(ids->begin(), ids->end());
    bool changed = false;
    std::erase_if(index->entries, [&](const auto& entry) {
        if (on_disk.contains(entry.id)) return false;
        fmt::print(stderr, "{}\n",
                   fmt::format(fmt::runtime(Traits::kMessages.ghost_dropped_line), entry.id));
        changed = true;
        return true;
    });
    std::set<std::string, std::less<>> listed;
    for (const auto& entry : index->entries) listed.insert(entry.id);
    for (const auto& id : *ids) {
        if (listed.contains(id)) continue;
        auto entry = indexed_store::read_entry<Data>(*folder, id);
        if (!entry) continue;
        index->entries.push_back(std::move(*entry));
        fmt::print(stderr, "{}\n",
                   fmt::format(fmt::runtime(Traits::kMessages.orphan_added_line), id));
        changed = true;
    }
    if (!changed) return;
    indexed_store::sort_newest_first(index->entries);
    if (auto written = write_index(*folder, *index); !written) report(written.error());
}

}  // namespace dovrenik
