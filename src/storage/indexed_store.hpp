#pragma once
// The shared body of the macro and script stores: one {id}.json per item plus index.json,
// newest first. Each store supplies a traits type with its records, folder and messages;
// this header is included only by macro_store.cpp and script_store.cpp.

#include <dirent.h>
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

#include "common/result.hpp"
#include "storage/atomic_file.hpp"
#include "storage/parallel_work.hpp"
#include "storage/schema.hpp"
#include "storage/schema_json.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::indexed_store {

struct Messages {
    std::string_view folder_create_failed;
    std::string_view index_invalid_line;  // the whole standard-error line, without "\n"
    std::string_view index_rebuilt_line;  // "{}" is the number of entries
    std::string_view list_index_invalid;
    std::string_view item_read_failed;  // ": {id}" is added
    std::string_view item_parse_failed;
    std::string_view item_write_failed;
    std::string_view item_rename_failed;
    std::string_view index_write_failed;
    std::string_view index_rename_failed;
    std::string_view item_remove_failed;
    std::string_view orphan_added_line;   // "{}" is the identifier
    std::string_view ghost_dropped_line;  // "{}" is the identifier
    std::string_view diagnostic_prefix;
};

inline constexpr std::string_view kIndexFileName = "index.json";

template <typename Traits>
Result<std::filesystem::path> storage_dir() {
    auto base = TRY(storage_paths::base_dir());
    return base / Traits::kFolderName;
}

template <typename Traits>
Result<std::filesystem::path> ensure_dir() {
    auto base = TRY(storage_paths::base_dir());
    auto folder = base / Traits::kFolderName;
    if (auto created = storage_paths::create_folders(base, folder); !created) {
        return Error(std::string(Traits::kMessages.folder_create_failed),
                     std::move(created).error());
    }
    return folder;
}

inline std::filesystem::path item_path(const std::filesystem::path& folder, std::string_view id) {
    return folder / (std::string(id) + ".json");
}

template <typename Traits>
Result<FolderLock> lock_for_write() {
    auto folder = TRY(ensure_dir<Traits>());
    return FolderLock::acquire(folder);
}

template <typename Traits>
Result<typename Traits::Data> load_item(std::string_view id) {
    const auto read_failed = [&] {
        return fmt::format("{}: {}", Traits::kMessages.item_read_failed, id);
    };
    if (!is_valid_uuid(id)) return Error(read_failed());
    auto folder = TRY(ensure_dir<Traits>());
    auto text = atomic_file::read_text(item_path(folder, id));
    if (!text) return Error(read_failed(), std::move(text).error());
    auto item = Traits::read_item(*text);
    if (!item) {
        return Error(std::string(Traits::kMessages.item_parse_failed), std::move(item).error());
    }
    return std::move(item).value();
}

// Newest first; equal times keep their order.
template <typename Entry>
void sort_newest_first(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        return left.updated_at > right.updated_at;
    });
}

// The identifiers of the item files in `folder` ("{uuid}.json"), sorted: directory order is
// arbitrary, and sorting makes ties between equal times stable.
inline Result<std::vector<std::string>> list_item_ids(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return atomic_file::system_error(errno);
    std::vector<std::string> ids;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0) return atomic_file::system_error(errno);
            break;
        }
        std::string_view name = entry->d_name;
        constexpr std::string_view suffix = ".json";
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string_view id = name.substr(0, name.size() - suffix.size());
        if (is_valid_uuid(id)) ids.emplace_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The entry of the item file `id`, when it reads and its record carries that identifier.
template <typename Traits>
std::optional<typename Traits::Meta> read_entry(const std::filesystem::path& folder,
                                                std::string_view id) {
    auto text = atomic_file::read_text(item_path(folder, id));
    if (!text) return std::nullopt;
    auto item = Traits::read_item(*text);
    if (!item || item->id != id) return std::nullopt;
    return Traits::Meta::from(*item);
}

// The index made again from the item files of the folder, for when index.json is damaged:
// a save or delete then keeps every item that is still on disk. Files that cannot be read
// or parsed, or whose record names another identifier, are left out (and left alone).
template <typename Traits>
Result<typename Traits::Index> rebuild_index(const std::filesystem::path& folder) {
    typename Traits::Index index;
    for (const auto& id : TRY(list_item_ids(folder))) {
        if (auto entry = read_entry<Traits>(folder, id)) index.entries.push_back(std::move(*entry));
    }
    sort_newest_first(index.entries);
    fmt::print(
        stderr, "{}\n",
        fmt::format(fmt::runtime(Traits::kMessages.index_rebuilt_line), index.entries.size()));
    return index;
}

template <typename Traits>
Result<typename Traits::Index> load_index(const std::filesystem::path& folder) {
    const auto path = folder / kIndexFileName;
    if (!atomic_file::status_readable(path)) return typename Traits::Index{};
    auto text = TRY(atomic_file::read_text(path));
    auto index = Traits::read_index(text);
    if (index) return std::move(index).value();
    fmt::print(stderr, "{}\n", Traits::kMessages.index_invalid_line);
    return rebuild_index<Traits>(folder);
}

template <typename Traits>
Status write_index(const std::filesystem::path& folder, const typename Traits::Index& index) {
    return atomic_file::write_file(
        folder / kIndexFileName, write_json(index, JsonStyle::Pretty),
        {Traits::kMessages.index_write_failed, Traits::kMessages.index_rename_failed,
         atomic_file::RenameFailure::RemoveTemporaryAndAppendText});
}

template <typename Traits>
Status update_index(const std::filesystem::path& folder, const typename Traits::Meta& entry) {
    auto index = TRY(load_index<Traits>(folder));
    auto found = std::find_if(index.entries.begin(), index.entries.end(),
                              [&](const auto& existing) { return existing.id == entry.id; });
    if (found != index.entries.end()) {
        *found = entry;
    } else {
        index.entries.push_back(entry);
    }
    sort_newest_first(index.entries);
    return write_index<Traits>(folder, index);
}

template <typename Traits>
Status remove_from_index(const std::filesystem::path& folder, std::string_view id) {
    auto index = TRY(load_index<Traits>(folder));
    std::erase_if(index.entries, [&](const auto& entry) { return entry.id == id; });
    return write_index<Traits>(folder, index);
}

// The save under a lock already held on `folder`; the identifier has been checked.
template <typename Traits>
Status save_locked(const std::filesystem::path& folder, typename Traits::Data& item) {
    item.updated_at = Timestamp::now();
    TRY_STATUS(atomic_file::write_file(
        item_path(folder, item.id), write_json(item, JsonStyle::Pretty),
        {Traits::kMessages.item_write_failed, Traits::kMessages.item_rename_failed,
         atomic_file::RenameFailure::RemoveTemporaryAndAppendText}));
    return update_index<Traits>(folder, Traits::Meta::from(item));
}

template <typename Traits>
Status save_item(typename Traits::Data& item) {
    if (!is_valid_uuid(item.id)) return Error(std::string(Traits::kMessages.item_write_failed));
    auto lock = TRY(lock_for_write<Traits>());
    return save_locked<Traits>(lock.folder(), item);
}

// For a caller that holds the store's lock on `locked_folder`.
template <typename Traits>
Status save_item(const std::filesystem::path& locked_folder, typename Traits::Data& item) {
    if (!is_valid_uuid(item.id)) return Error(std::string(Traits::kMessages.item_write_failed));
    return save_locked<Traits>(locked_folder, item);
}

// save_many for records of distinct, checked identifiers.
template <typename Traits>
Status save_distinct(const std::filesystem::path& folder,
                     std::span<typename Traits::Data* const> items) {
    const atomic_file::WriteMessages messages{
        Traits::kMessages.item_write_failed, Traits::kMessages.item_rename_failed,
        atomic_file::RenameFailure::RemoveTemporaryAndAppendText};
    // Stamped in order, as saves one after the other would stamp them.
    for (auto* item : items) item->updated_at = Timestamp::now();
    std::vector<int> write_errors(items.size(), 0);
    parallel_work::for_each_index(items.size(), [&](std::size_t i) {
        write_errors[i] = atomic_file::write_temporary_unflushed(
            item_path(folder, items[i]->id), write_json(*items[i], JsonStyle::Pretty));
    });
    // Flushed only once all are written: the disk writes them back meanwhile. The flushes
    // mostly wait, so more of them run at once than there are writers.
    parallel_work::for_each_index(
        items.size(),
        [&](std::size_t i) {
            if (write_errors[i] == 0) {
                write_errors[i] = atomic_file::flush_temporary(item_path(folder, items[i]->id));
            }
        },
        /*most_threads=*/16);
    Status outcome;
    std::size_t saved = 0;
    for (; saved < items.size(); ++saved) {
        if (write_errors[saved] != 0) {
            outcome = Error(std::string(messages.write_failed),
                            atomic_file::system_error(write_errors[saved]));
            break;
        }
        outcome = atomic_file::rename_temporary(item_path(folder, items[saved]->id), messages);
        if (!outcome) break;
    }
    // What was written for the records after a failure is not kept.
    for (std::size_t i = saved + 1; i < items.size(); ++i) {
        if (write_errors[i] == 0) {
            ::unlink(atomic_file::temporary_sibling(item_path(folder, items[i]->id)).c_str());
        }
    }
    if (saved == 0) return outcome;
    atomic_file::sync_folder_of(item_path(folder, items[0]->id));
    auto index = TRY(load_index<Traits>(folder));
    for (std::size_t i = 0; i < saved; ++i) {
        auto entry = Traits::Meta::from(*items[i]);
        auto found = std::find_if(index.entries.begin(), index.entries.end(),
                                  [&](const auto& existing) { return existing.id == entry.id; });
        if (found != index.entries.end()) {
            *found = std::move(entry);
        } else {
            index.entries.push_back(std::move(entry));
        }
    }
    sort_newest_first(index.entries);
    TRY_STATUS(write_index<Traits>(folder, index));
    return outcome;
}

// Many saves under a lock already held on `folder`, leaving the store as the same saves
// one after the other would, but with the folder flushed once and the index written once:
// the files are written in parallel and renamed in order. At the first record that fails
// (an identifier not in the identifier form, a write, a rename) the records before it
// stay saved and indexed, the rest are not written, and its error is the answer.
template <typename Traits>
Status save_many(const std::filesystem::path& folder,
                 std::span<typename Traits::Data* const> items) {
    const auto invalid = std::find_if(items.begin(), items.end(),
                                      [](const auto* item) { return !is_valid_uuid(item->id); });
    const auto valid = items.first(static_cast<std::size_t>(invalid - items.begin()));
    std::unordered_set<std::string_view> ids;
    for (const auto* item : valid) ids.insert(item->id);
    if (ids.size() != valid.size()) {
        // Two records of one identifier share a temporary file: one after the other.
        for (auto* item : valid) TRY_STATUS(save_locked<Traits>(folder, *item));
    } else if (!valid.empty()) {
        TRY_STATUS(save_distinct<Traits>(folder, valid));
    }
    if (invalid != items.end()) return Error(std::string(Traits::kMessages.item_write_failed));
    return {};
}

template <typename Traits>
Status delete_locked(const std::filesystem::path& folder, std::string_view id) {
    const auto path = item_path(folder, id);
    if (atomic_file::status_readable(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Error(std::string(Traits::kMessages.item_remove_failed),
                     atomic_file::system_error(errno));
    }
    return remove_from_index<Traits>(folder, id);
}

template <typename Traits>
Status delete_item(std::string_view id) {
    if (!is_valid_uuid(id)) return Error(std::string(Traits::kMessages.item_remove_failed));
    auto lock = TRY(lock_for_write<Traits>());
    return delete_locked<Traits>(lock.folder(), id);
}

template <typename Traits>
Status delete_item(const std::filesystem::path& locked_folder, std::string_view id) {
    if (!is_valid_uuid(id)) return Error(std::string(Traits::kMessages.item_remove_failed));
    return delete_locked<Traits>(locked_folder, id);
}

// Many deletes under a lock already held on `folder`, as one after the other would leave
// the store, with the folder flushed once and the index written once. At the first that
// fails the ones before it stay deleted (and out of the index) and its error is the answer.
template <typename Traits>
Status delete_many(const std::filesystem::path& folder, std::span<const std::string> ids) {
    Status outcome;
    std::size_t deleted = 0;
    for (; deleted < ids.size(); ++deleted) {
        if (!is_valid_uuid(ids[deleted])) {
            outcome = Error(std::string(Traits::kMessages.item_remove_failed));
            break;
        }
        const auto path = item_path(folder, ids[deleted]);
        if (atomic_file::status_readable(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
            outcome = Error(std::string(Traits::kMessages.item_remove_failed),
                            atomic_file::system_error(errno));
            break;
        }
    }
    if (deleted == 0) return outcome;
    atomic_file::sync_folder_of(folder / kIndexFileName);
    auto index = TRY(load_index<Traits>(folder));
    const std::unordered_set<std::string_view> gone(
        ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(deleted));
    std::erase_if(index.entries, [&](const auto& entry) { return gone.contains(entry.id); });
    TRY_STATUS(write_index<Traits>(folder, index));
    return outcome;
}

template <typename Traits>
Result<std::vector<typename Traits::Meta>> list_items() {
    auto folder = TRY(ensure_dir<Traits>());
    const auto path = folder / kIndexFileName;
    if (!atomic_file::status_readable(path)) return std::vector<typename Traits::Meta>{};
    auto text = TRY(atomic_file::read_text(path));
    auto index = Traits::read_index(text);
    if (!index) {
        return Error(std::string(Traits::kMessages.list_index_invalid), std::move(index).error());
    }
    return std::move(index->entries);
}

// Start-up, under the store's lock: item files that the index does not list are added
// (when they read), entries whose file is gone are dropped, one standard-error line each;
// the index is written only when it changed. Temporary siblings a cut-short write left are
// removed first. Problems are printed, never answered: start-up goes on regardless.
template <typename Traits>
void reconcile() {
    auto folder = storage_dir<Traits>();
    if (!folder || !atomic_file::status_readable(*folder)) return;
    storage_paths::remove_stale_temporaries(*folder, Traits::kMessages.diagnostic_prefix);
    auto lock = FolderLock::acquire(*folder);
    if (!lock) return;
    const auto report = [](const Error& error) {
        fmt::print(stderr, "{}{}\n", Traits::kMessages.diagnostic_prefix, error.message);
    };
    auto ids = list_item_ids(*folder);
    if (!ids) return report(ids.error());
    // A damaged index is left to load_index, which rebuilds it at the next write.
    typename Traits::Index empty;
    auto index = Result<typename Traits::Index>(std::move(empty));
    const auto index_path = *folder / kIndexFileName;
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
        auto entry = read_entry<Traits>(*folder, id);
        if (!entry) continue;
        index->entries.push_back(std::move(*entry));
        fmt::print(stderr, "{}\n",
                   fmt::format(fmt::runtime(Traits::kMessages.orphan_added_line), id));
        changed = true;
    }
    if (!changed) return;
    sort_newest_first(index->entries);
    if (auto written = write_index<Traits>(*folder, *index); !written) report(written.error());
}

}  // namespace dovrenik::indexed_store
