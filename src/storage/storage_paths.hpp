#pragma once
// Where the stores keep their files: the folder `dovrenik` in the per-user configuration
// directory. The path is worked out afresh on every call, so a change of the environment
// (as tests make) takes effect at once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace dovrenik::storage_paths {

inline constexpr std::string_view kNoConfigDirectoryMessage =
    "設定ディレクトリが取得できませんでした";

// `dovrenik` in $XDG_CONFIG_HOME when that holds an absolute path, otherwise in
// $HOME/.config (HOME must be absolute). Fails with kNoConfigDirectoryMessage when neither
// gives a folder. Creates nothing.
Result<std::filesystem::path> base_dir();

// `dovrenik` in $XDG_CACHE_HOME when that holds an absolute path, otherwise in
// $HOME/.cache (HOME must be absolute); nothing when neither gives a folder. What is kept
// there can be made again. Creates nothing.
std::optional<std::filesystem::path> cache_dir();

// Creates `folder` (the base folder itself or a folder inside it) and every missing folder
// above it; an existing folder is success. The base folder, when this call creates it, gets
// mode 0700 because it holds recorded keystrokes. The error is the system's text.
Status create_folders(const std::filesystem::path& base, const std::filesystem::path& folder);

// The names of the entries of `folder`, in directory order ("." and ".." among them). The
// error is the system's text.
Result<std::vector<std::string>> entry_names(const std::filesystem::path& folder);

// At start-up: an existing base folder that the user owns is narrowed to mode 0700, since
// it holds recorded keystrokes; a folder owned by someone else, a missing one and the
// configuration directory above it are left as they are. The error is the system's text.
Status narrow_base_folder(const std::filesystem::path& base);

// At start-up, under the lock that the folder's writers hold: removes the temporary
// siblings ("*.json.tmp", "*.png.tmp") that a write cut short left in `folder`, with one
// standard-error line "{prefix}残っていた一時ファイルを削除しました: {path}" each. A missing
// folder has none.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace dovrenik::storage_paths
