#pragma once
// Native file dialogs: the desktop portal's file chooser over the session bus,
// `zenity --file-selection` where there is no bus or no portal, and `kdialog` where
// zenity is not installed either. Each call blocks its thread until the user decides, so
// callers run it on a blocking worker.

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

// What a dialog shows: its window title, its one file type, and the folder it starts in
// (none: the dialog's own choice).
struct DialogRequest {
    std::string title;
    FileFilter filter;
    std::filesystem::path folder;
};

// The chosen path, or none when the user cancelled. An error when no dialog could be shown
// (no portal, zenity or kdialog, no display to show it on, or the dialog program failed),
// so that a dialog that never appeared is not taken for a cancel.
using Choice = Result<std::optional<std::filesystem::path>>;

// A dialog to pick one existing file.
Choice choose_file_to_open(const DialogRequest& request);
// A dialog to choose where to save, offering `suggested_name`; an existing file is
// confirmed by the dialog itself.
Choice choose_file_to_save(const DialogRequest& request, std::string_view suggested_name);

// The arguments of each dialog program (without the program name).
std::vector<std::string> zenity_open_arguments(const DialogRequest& request);
std::vector<std::string> zenity_save_arguments(const DialogRequest& request,
                                               std::string_view suggested_name);
std::vector<std::string> kdialog_open_arguments(const DialogRequest& request);
std::vector<std::string> kdialog_save_arguments(const DialogRequest& request,
                                                std::string_view suggested_name);

}  // namespace dovrenik::file_dialog
