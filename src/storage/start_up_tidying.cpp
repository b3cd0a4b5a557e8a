/*
 * Runs the start-up repairs one after another; a step that fails leaves the later ones to run, and
 * only an unknown base folder path ends the work early.
 */
#include "storage/start_up_tidying.hpp"

#include <cstdio>
#include <string_view>

#include <fmt/core.h>

#include "storage/backup_import.hpp"
#include "storage/image_store.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik::start_up_tidying {

namespace {
constexpr std::string_view kDiagnosticPrefix = "[storage] ";
}

void tidy_storage() {
    auto base = storage_paths::base_dir();
    if (!base) return;
    if (auto narrowed = storage_paths::narrow_base_folder(*base); !narrowed) {
        fmt::print(stderr, "{}{}: {}\n", kDiagnosticPrefix, narrowed.error().message,
                   base->string());
    }
    storage_paths::remove_stale_temporaries(*base, kDiagnosticPrefix);
    // The clean-up looks at a folder's direct entries and not below them, so the image folder
    // needs its own call, under its own lock.
    if (auto images = image_store::images_dir()) {
        storage_paths::remove_stale_temporaries(*images, "[image_store] ");
    }
    MacroStore::reconcile_index();
    ScriptStore::reconcile_index();
    backup::restore_interrupted_imports();
}

}  // namespace dovrenik::start_up_tidying
