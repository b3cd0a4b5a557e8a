/*
 * Checks where the stores put their files and what happens when that place is missing, blocked or
 * already there. base_dir takes an absolute XDG_CONFIG_HOME, else .config under HOME, and appends
 * dovrenik; the store paths hang below it. cache_dir follows the same pattern with XDG_CACHE_HOME
 * and .cache, but gives an empty optional where base_dir gives an error. The tests change
 * process-wide environment variables, which ScopedVariable objects restore afterwards.
 * create_folders makes a new base folder private and leaves the mode of an existing one alone.
 */
#include "storage/storage_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "storage/execution_log.hpp"
#include "storage/image_store.hpp"
#include "storage/macro_store.hpp"
#include "storage/schedule_store.hpp"
#include "storage/script_store.hpp"
#include "storage/settings_store.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using testing_support::StoreTest;
using StoragePathsTest = StoreTest;

// The one message expected when neither XDG_CONFIG_HOME nor HOME gives a folder; the stores pass
// it on without wording of their own.
constexpr const char* kNoConfig = "設定ディレクトリが取得できませんでした";

TEST_F(StoragePathsTest, AbsoluteXdgConfigHomeIsUsed) {
    auto base = storage_paths::base_dir();
    ASSERT_TRUE(base.ok());
    EXPECT_EQ(*base, config_ / "dovrenik");
    EXPECT_EQ(*MacroStore::storage_dir(), config_ / "dovrenik" / "macros");
    EXPECT_EQ(*ScriptStore::storage_dir(), config_ / "dovrenik" / "scripts");
    EXPECT_EQ(*image_store::images_dir(), config_ / "dovrenik" / "images");
    EXPECT_EQ(*ScheduleStore::storage_path(), config_ / "dovrenik" / "schedules.json");
    EXPECT_EQ(*settings_store::settings_path(), config_ / "dovrenik" / "settings.json");
    EXPECT_EQ(*execution_log::log_path(), config_ / "dovrenik" / "execution_log.json");
    // The fixture names this folder without creating it, so it would exist now if working out a
    // path had created anything.
    EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(StoragePathsTest, RelativeOrEmptyXdgConfigHomeFallsBackToHome) {
    ::setenv("HOME", root_.c_str(), 1);
    for (const char* value : {"relative/config", ""}) {
        ::setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(*storage_paths::base_dir(), root_ / ".config" / "dovrenik") << value;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(*storage_paths::base_dir(), root_ / ".config" / "dovrenik");
}

TEST_F(StoragePathsTest, CacheFolderFollowsXdgCacheHomeOrHome) {
    // The fixture saves XDG_CONFIG_HOME and HOME but not this variable, so it needs a guard of its
    // own.
    testing_support::ScopedVariable cache_home("XDG_CACHE_HOME");
    ::setenv("HOME", root_.c_str(), 1);
    struct Row {
        const char* cache_home;  // null: unset
        std::filesystem::path expected;
    };
    const Row rows[] = {{"/somewhere/cache", "/somewhere/cache/dovrenik"},
                        {"relative/cache", root_ / ".cache" / "dovrenik"},
                        {"", root_ / ".cache" / "dovrenik"},
                        {nullptr, root_ / ".cache" / "dovrenik"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cache_home ? row.cache_home : "(unset)");
        if (row.cache_home) {
            ::setenv("XDG_CACHE_HOME", row.cache_home, 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        EXPECT_EQ(storage_paths::cache_dir(), row.expected);
    }
    ::setenv("HOME", "relative", 1);
    // The last row left XDG_CACHE_HOME unset, so with a relative HOME no source for the folder
    // remains.
    EXPECT_EQ(storage_paths::cache_dir(), std::nullopt);
}

TEST_F(StoragePathsTest, WorkedOutAfreshOnEveryCall) {
    ::setenv("XDG_CONFIG_HOME", (root_ / "first").c_str(), 1);
    EXPECT_EQ(*storage_paths::base_dir(), root_ / "first" / "dovrenik");
    ::setenv("XDG_CONFIG_HOME", (root_ / "second").c_str(), 1);
    // The second value takes effect at once; a folder remembered from the first call would still
    // end in first/dovrenik.
    EXPECT_EQ(*storage_paths::base_dir(), root_ / "second" / "dovrenik");
}

TEST_F(StoragePathsTest, WithoutAnyConfigDirectoryEveryOperationFailsAndCreatesNothing) {
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::unsetenv("HOME");
    auto macro = MacroData::create("m");
    auto script = ScriptData::create("s", "");
    std::vector<std::string> messages;
    // Generic because the calls return results with different value types. A success is noted as
    // "ok", which then fails the comparison with kNoConfig.
    auto note = [&](const auto& result) {
        messages.push_back(result.ok() ? std::string("ok") : result.error().message);
    };
    note(storage_paths::base_dir());
    note(MacroStore::storage_dir());
    note(MacroStore::ensure_dir());
    note(MacroStore::list());
    note(MacroStore::load(macro.id));
    note(MacroStore::save(macro));
    note(MacroStore::remove(macro.id));
    note(ScriptStore::ensure_dir());
    note(ScriptStore::list());
    note(ScriptStore::load(script.id));
    note(ScriptStore::save(script));
    note(ScriptStore::remove(script.id));
    note(ScheduleStore::storage_path());
    note(ScheduleStore::save_all({}));
    note(settings_store::settings_path());
    // A missing settings file loads as defaults, but without a config directory even loading is an
    // error.
    note(settings_store::load_settings_sync());
    note(settings_store::save_settings(AppSettings{}));
    note(image_store::images_dir());
    note(image_store::image_path("a"));
    note(image_store::list_images());
    note(image_store::save_image("a", std::vector<std::uint8_t>{1}));
    note(image_store::delete_image("a"));
    note(execution_log::log_path());
    note(execution_log::load_all());
    note(execution_log::add_entry("n", "macro", "ok"));
    note(execution_log::clear_entries());
    // The index identifies a failing call by its position among the notes, counted from 0: #5 is
    // MacroStore::save. Inserting a call shifts the numbers after it.
    for (std::size_t index = 0; index < messages.size(); ++index) {
        EXPECT_EQ(messages[index], kNoConfig) << "operation #" << index;
    }
    EXPECT_TRUE(names_in(root_).empty());
}

TEST_F(StoragePathsTest, BaseFolderIsCreatedPrivateAndExistingFoldersAreKept) {
    auto base = *storage_paths::base_dir();
    ASSERT_TRUE(storage_paths::create_folders(base, base / "macros").ok());
    struct stat status {};
    ASSERT_EQ(::stat(base.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries; 0700 leaves access to the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base / "macros").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // A second call finds everything in place.
    EXPECT_TRUE(storage_paths::create_folders(base, base / "macros").ok());
    // A base folder the user made earlier keeps its mode.
    auto other = root_ / "other" / "dovrenik";
    // The mode is set explicitly afterwards because the one create_directories gives depends on
    // the umask.
    std::filesystem::create_directories(other);
    ::chmod(other.c_str(), 0755);
    ASSERT_TRUE(storage_paths::create_folders(other, other / "images").ok());
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    // images was added below a folder that already existed, and its 0755 must not be tightened to
    // 0700.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(StoragePathsTest, EveryStoreThatCreatesTheBaseFolderMakesItPrivate) {
    // std::function<bool()> reduces the different result types to success or failure. The two list
    // calls belong here because listing creates the folder too.
    const std::vector<std::pair<const char*, std::function<bool()>>> creators = {
        {"list_macros", [] { return MacroStore::list().ok(); }},
        {"list_scripts", [] { return ScriptStore::list().ok(); }},
        {"save_image",
         [] { return image_store::save_image("a", std::vector<std::uint8_t>{1}).ok(); }},
        {"save_all", [] { return ScheduleStore::save_all({}).ok(); }},
        {"save_settings", [] { return settings_store::save_settings(AppSettings{}).ok(); }},
        {"add_entry", [] { return execution_log::add_entry("n", "macro", "ok").ok(); }},
    };
    for (const auto& [name, create] : creators) {
        // Without this, the folder made by the first creator would satisfy the checks for the
        // others.
        std::filesystem::remove_all(config_);
        ASSERT_TRUE(create()) << name;
        struct stat status {};
        ASSERT_EQ(::stat(base().c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << name;
    }
}

TEST_F(StoragePathsTest, FileInTheWayIsTheSystemsError) {
    write_file(config_, "not a folder");
    // base_dir still succeeds with a file in the way; the error comes when create_folders has to
    // make dovrenik below that regular file.
    auto base = *storage_paths::base_dir();
    auto created = storage_paths::create_folders(base, base);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "Not a directory");
}

}  // namespace
}  // namespace dovrenik
