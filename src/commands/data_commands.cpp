/*
 * Asks the user for a file, then writes or reads the backup at that path. Both commands take the
 * same way: backup_dialog builds the request from the page's arguments, run_on_blocking_worker
 * shows the dialog elsewhere while the command waits, and the backup call then runs on the
 * command's own thread. An error at either step ends the command through TRY. No state is kept
 * between calls.
 */
#include "commands/data_commands.hpp"

#include <ctime>
#include <exception>
#include <future>
#include <memory>

#include "commands/command_answer.hpp"
#include "common/task_pool.hpp"
#include "platform/system/file_dialog.hpp"
#include "platform/system/path_guard.hpp"
#include "storage/backup_export.hpp"
#include "storage/backup_format.hpp"
#include "storage/backup_import.hpp"

namespace dovrenik::data_commands {
namespace {

// The page passes the dialog's texts in its own language; a call without them gets the
// Japanese ones. The dialog starts in the home folder, not in the app's working folder.
file_dialog::DialogRequest backup_dialog(const CommandArguments& arguments,
                                         std::string_view default_title) {
    file_dialog::DialogRequest request;
    request.title = arguments.optional_string("title").value_or(std::string(default_title));
    request.filter = {arguments.optional_string("filterLabel").value_or("dovrenik バックアップ"),
                      {"*.json"}};
    // Without a known home folder the request carries an empty path.
    request.folder = path_guard::home_directory().value_or(std::filesystem::path());
    return request;
}

}  // namespace

std::string default_backup_name() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Eight date digits, an underscore and six time digits make 15 characters, which fit with the
    // terminator. Names made within the same second are equal.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return std::string("dovrenik_backup_") + stamp + ".json";
}

DialogChoice run_on_blocking_worker(std::function<DialogChoice()> dialog) {
    // std::promise can only be moved; sharing it keeps the worker's lambda copyable.
    auto promise = std::make_shared<std::promise<DialogChoice>>();
    auto future = promise->get_future();
    try {
        TaskPool::spawn_blocking([promise, dialog = std::move(dialog)] {
            // Each way out of the dialog must set the promise. The waiting caller holds a
            // reference to it too, so an exception that got past here would leave future.get()
            // blocked for good.
            try {
                promise->set_value(dialog());
            } catch (const std::exception& failure) {
                promise->set_value(make_error(failure.what()));
            } catch (...) {
                promise->set_value(make_error("ファイルダイアログの実行に失敗しました"));
            }
        });
    } catch (const std::exception& failure) {
        // Nothing was started, so nobody would set the promise: return before the wait.
        return make_error(failure.what());
    }
    return future.get();
}

Result<std::string> export_data(CommandContext&, const CommandArguments& arguments) {
    const std::string name = default_backup_name();
    auto chosen = TRY(run_on_blocking_worker(
        [name, request = backup_dialog(arguments, "バックアップをエクスポート")] {
            return file_dialog::choose_file_to_save(request, name);
        }));
    // No error and no path: the answer is null, which the page can tell from a failure.
    if (!chosen.has_value()) return null_answer();
    auto exported = TRY(backup::export_to(*chosen));
    return backup::write_export_result(exported);
}

Result<std::string> import_data(CommandContext&, const CommandArguments& arguments) {
    const backup::ImportMode mode = backup::import_mode_from(arguments.string("mode"));
    auto chosen = TRY(
        run_on_blocking_worker([request = backup_dialog(arguments, "バックアップをインポート")] {
            return file_dialog::choose_file_to_open(request);
        }));
    if (!chosen.has_value()) return null_answer();
    auto imported = TRY(backup::import_from(*chosen, mode));
    return backup::write_import_result(imported);
}

}  // namespace dovrenik::data_commands
