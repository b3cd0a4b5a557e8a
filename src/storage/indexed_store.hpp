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
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "common/result.hpp"
#include "storage/atomic_file.hpp"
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

// The index made again from the item files of the folder, for when index.json is damaged:
// a save or delete then keeps every item that is still on disk. Files that cannot be read
// or parsed, or whose record names another identifier, are left out (and left alone).
template <typename Traits>
Result<typename Traits::Index> rebuild_index(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return atomic_file::system_error(errno);
    std::vector<std::string> names;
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
        if (!is_valid_uuid(name.substr(0, name.size() - suffix.size()))) continue;
        names.emplace_back(name);
    }
    // Directory order is arbitrary; sorting first makes ties between equal times stable.
    std::sort(names.begin(), names.end());
    typename Traits::Index index;
    for (const auto& name : names) {
        auto text = atomic_file::read_text(folder / name);
        if (!text) continue;
        auto item = Traits::read_item(*text);
        if (!item || item->id != std::string_view(name).substr(0, name.size() - 5)) continue;
        index.entries.push_back(Traits::Meta::from(*item));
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

}  // namespace dovrenik::indexed_store
