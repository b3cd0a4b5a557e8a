#pragma once
// Native file dialogs: the desktop portal's file chooser over the session bus, and
// `zenity --file-selection` where there is no bus or no portal. Each call blocks its
// thread until the user decides, so callers run it on a blocking worker.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace dovrenik::file_dialog {

// One named file type, e.g. {"dovrenik バックアップ", {"*.json"}}.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// The chosen path, or none when the user cancelled. An error when no dialog could be shown
// (no portal and no zenity, no display to show it on, or zenity failed), so that a dialog
// that never appeared is not taken for a cancel.
using Choice = Result<std::optional<std::filesystem::path>>;

// A dialog to pick one existing file.
Choice choose_file_to_open(const FileFilter& filter);
// A dialog to choose where to save, offering `suggested_name`; an existing file is
// confirmed by the dialog itself.
Choice choose_file_to_save(const FileFilter& filter, std::string_view suggested_name);

// The zenity arguments of each dialog (without the program name).
std::vector<std::string> zenity_open_arguments(const FileFilter& filter);
std::vector<std::string> zenity_save_arguments(const FileFilter& filter,
                                               std::string_view suggested_name);

}  // namespace dovrenik::file_dialog
