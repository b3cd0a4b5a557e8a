// Export and import of a library of 1,000 macros with 1,000 steps each (98.8 MiB). Each
// phase runs in a child process of its own so that its peak resident memory is its own;
// the figures are the wall time and that peak next to the size of the backup file.
//
// "parse" is the import's reading, parsing and checking of the file alone; "import" is the
// whole import in "replace" mode into an empty library, every flush of files and folders
// included. Targets: the import within 2 s and within 1.5 x the parse.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "storage/backup_export.hpp"
#include "storage/backup_import.hpp"
#include "storage/macro_store.hpp"

namespace {

using namespace dovrenik;
using Clock = std::chrono::steady_clock;

constexpr int kMacros = 1000;
constexpr int kEvents = 1000;

MacroData make_macro(int number) {
    MacroData macro = MacroData::create("macro " + std::to_string(number));
    macro.events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        switch (i % 4) {
            case 0:
                macro.events.push_back(macro_event::MouseMove{16, 100 + i, 200 + i});
                break;
            case 1:
                macro.events.push_back(macro_event::MouseDown{120, MouseButton::Left});
                break;
            case 2:
                macro.events.push_back(macro_event::MouseUp{80, MouseButton::Left});
                break;
            default:
                macro.events.push_back(macro_event::KeyDown{33, 65});
                break;
        }
    }
    return macro;
}

// Runs `phase` in a child; prints its time and peak memory. False when it failed.
bool run_phase(const char* name, const std::function<bool()>& phase,
               const std::filesystem::path& backup_file, double* seconds_out = nullptr) {
    std::fflush(stdout);
    const auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        const bool succeeded = phase();
        std::fflush(stdout);
        std::_Exit(succeeded ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (seconds_out != nullptr) *seconds_out = seconds;
    std::printf("%-8s %7.2f s   peak %7.1f MiB", name, seconds, peak_mib);
    std::error_code missing;
    const std::uintmax_t file_bytes = std::filesystem::file_size(backup_file, missing);
    if (!missing && file_bytes > 0) {
        std::printf("   (%.2f x the %.1f MiB file)",
                    static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(file_bytes),
                    static_cast<double>(file_bytes) / 1048576.0);
    }
    std::printf("%s\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "   FAILED");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/dovrenik-backup-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path root = pattern;
    const auto backup_file = root / "backup.json";
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    bool ok = run_phase(
        "setup",
        [] {
            for (int i = 0; i < kMacros; ++i) {
                MacroData macro = make_macro(i);
                if (!MacroStore::save(macro)) return false;
            }
            return true;
        },
        backup_file);
    ok = ok && run_phase(
                   "export", [&] { return backup::export_to(backup_file).ok(); }, backup_file);
    const std::uintmax_t size = ok ? std::filesystem::file_size(backup_file) : 0;
    if (ok) std::printf("backup file: %ju bytes\n", size);
    std::filesystem::remove_all(root / "config");
    // Parse and import taken in turns, three times each, and the best of each kept: on a
    // shared machine one run can be slowed by what else runs.
    double parse_seconds = 1e9;
    double import_seconds = 1e9;
    for (int round = 0; ok && round < 3; ++round) {
        double seconds = 0;
        ok = run_phase(
            "parse",
            [&] {
                auto text = backup::read_backup_file(backup_file);
                return text && backup::check_bundle(*text).ok();
            },
            backup_file, &seconds);
        parse_seconds = std::min(parse_seconds, seconds);
        std::filesystem::remove_all(root / "config");
        ok = ok && run_phase(
                       "import",
                       [&] {
                           auto imported =
                               backup::import_from(backup_file, backup::ImportMode::Replace);
                           return imported.ok() && imported->macro_count == kMacros;
                       },
                       backup_file, &seconds);
        import_seconds = std::min(import_seconds, seconds);
    }
    if (ok) {
        std::printf(
            "best: parse %.2f s, import %.2f s, import / parse %.2f "
            "(targets: import <= 2 s, ratio <= 1.5)\n",
            parse_seconds, import_seconds, import_seconds / parse_seconds);
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
