#pragma once
// Where the stores keep their files: the folder `dovrenik` in the per-user configuration
// directory. The path is worked out afresh on every call, so a change of the environment
// (as tests make) takes effect at once.

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik::storage_paths {

inline constexpr std::string_view kNoConfigDirectoryMessage =
    "設定ディレクトリが取得できませんでした";

// `dovrenik` in $XDG_CONFIG_HOME when that holds an absolute path, otherwise in
// $HOME/.config (HOME must be absolute). Fails with kNoConfigDirectoryMessage when neither
// gives a folder. Creates nothing.
Result<std::filesystem::path> base_dir();

// Creates `folder` (the base folder itself or a folder inside it) and every missing folder
// above it; an existing folder is success. The base folder, when this call creates it, gets
// mode 0700 because it holds recorded keystrokes. The error is the system's text.
Status create_folders(const std::filesystem::path& base, const std::filesystem::path& folder);

}  // namespace dovrenik::storage_paths
