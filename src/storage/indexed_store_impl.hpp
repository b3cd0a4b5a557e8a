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
#include "storage/atomic_file.hpp"
#include "storage/indexed_store.hpp"
#include "storage/schema.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik {

namespace indexed_store {

inline constexpr std::string_view kIndexFileName = "index.json";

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
    auto text = atomic_file::read_text(IndexedStore<Data>::item_path(folder, id));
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

// The save under a lock already held on `folder`; the identifier has been checked.
template <typename Data>
Status save_locked(const std::filesystem::path& folder, Data& item) {
    item.updated_at = Timestamp::now();
    TRY_STATUS(atomic_file::write_file(IndexedStore<Data>::item_path(folder, item.id),
                                       write_json(item, JsonStyle::Pretty),
                                       item_write_messages<Data>()));
    return IndexedStore<Data>::update_index(folder, IndexedStore<Data>::Meta::from(item));
}

// save_many for records of distinct, checked identifiers.
template <typename Data>
Status save_distinct(const std::filesystem::path& folder, std::span<Data* const> items) {
    const auto path_of = [&](std::size_t i) {
        return IndexedStore<Data>::item_path(folder, items[i]->id);
    };
    const atomic_file::WriteMessages messages = item_write_messages<Data>();
    // Stamped in order, as saves one after the other would stamp them.
    for (auto* item : items) item->updated_at = Timestamp::now();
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
    std::size_t saved = 0;
    for (; saved < items.size(); ++saved) {
        if (write_errors[saved] != 0) {
            outcome = Error(std::string(messages.write_failed),
                            atomic_file::system_error(write_errors[saved]));
            break;
        }
        outcome = atomic_file::rename_temporary(path_of(saved), messages);
        if (!outcome) break;
    }
    // What was written for the records after a failure is not kept.
    for (std::size_t i = saved + 1; i < items.size(); ++i) {
        if (write_errors[i] == 0) ::unlink(atomic_file::temporary_sibling(path_of(i)).c_str());
    }
    if (saved == 0) return outcome;
    atomic_file::sync_folder_of(path_of(0));
    auto index = TRY(IndexedStore<Data>::load_index(folder));
    for (std::size_t i = 0; i < saved; ++i) {
        put_entry(index.entries, IndexedStore<Data>::Meta::from(*items[i]));
    }
    sort_newest_first(index.entries);
    TRY_STATUS(IndexedStore<Data>::write_index(folder, index));
    return outcome;
}

// Removes the item file of `id` when it is there; the error is item_remove_failed.
template <typename Data>
Status unlink_item(const std::filesystem::path& folder, std::string_view id) {
    const auto path = IndexedStore<Data>::item_path(folder, id);
    if (atomic_file::status_readable(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.item_remove_failed),
                     atomic_file::system_error(errno));
    }
    return {};
}

// The delete under a lock already held on `folder`.
template <typename Data>
Status remove_locked(const std::filesystem::path& folder, std::string_view id) {
    if (!is_valid_uuid(id)) {
        return Error(std::string(IndexedStoreTraits<Data>::kMessages.item_remove_failed));
    }
    TRY_STATUS(unlink_item<Data>(folder, id));
    return IndexedStore<Data>::remove_from_index(folder, id);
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
    auto text = atomic_file::read_text(item_path(folder, id));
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
    auto text = TRY(atomic_file::read_text(path));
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
    const auto path = folder / indexed_store::kIndexFileName;
    if (!atomic_file::status_readable(path)) return Index{};
    auto text = TRY(atomic_file::read_text(path));
    auto index = Traits::read_index(text);
    if (index) return std::move(index).value();
    fmt::print(stderr, "{}\n", Traits::kMessages.index_invalid_line);
    return indexed_store::rebuild_index<Data>(folder);
}

template <typename Data>
Status IndexedStore<Data>::write_index(const std::filesystem::path& folder, const Index& index) {
    return atomic_file::write_file(
        folder / indexed_store::kIndexFileName, write_json(index, JsonStyle::Pretty),
        {Traits::kMessages.index_write_failed, Traits::kMessages.index_rename_failed,
         atomic_file::RenameFailure::RemoveTemporaryAndAppendText});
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
    const auto& folder = lock.folder();
    Status outcome;
    std::size_t deleted = 0;
    for (; deleted < ids.size(); ++deleted) {
        if (!is_valid_uuid(ids[deleted])) {
            outcome = Error(std::string(Traits::kMessages.item_remove_failed));
            break;
        }
        outcome = indexed_store::unlink_item<Data>(folder, ids[deleted]);
        if (!outcome) break;
    }
    if (deleted == 0) return outcome;
    atomic_file::sync_folder_of(folder / indexed_store::kIndexFileName);
    auto index = TRY(load_index(folder));
    const std::unordered_set<std::string_view> gone(
        ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(deleted));
    std::erase_if(index.entries, [&](const auto& entry) { return gone.contains(entry.id); });
    TRY_STATUS(write_index(folder, index));
    return outcome;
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
        auto text = atomic_file::read_text(index_path);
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
