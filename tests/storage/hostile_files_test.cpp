// Another process of the user may put anything where a store keeps a file: a link to a
// device that never ends, a pipe that nobody writes to, a file far larger than any the
// store writes. Each store's reader answers at once with an error; each writer either
// keeps such a file aside (a regular file beyond its bound, as for one that does not
// parse), replaces it, or refuses it, and loses nothing of the store's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/atomic_file.hpp"
#include "storage/execution_log.hpp"
#include "storage/image_store.hpp"
#include "storage/macro_store.hpp"
#include "storage/read_limits.hpp"
#include "storage/schedule_store.hpp"
#include "storage/script_store.hpp"
#include "storage/settings_store.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::HasSubstr;
using testing_support::StoreTest;

enum class Hostile { BeyondBound, Pipe, DeviceLink };

constexpr const char* kMacroId = "aaaaaaaa-0000-4000-8000-000000000001";

template <typename Value>
std::optional<std::string> error_of(const Result<Value>& result) {
    if (result.ok()) return std::nullopt;
    return result.error().message;
}

struct StoreFile {
    const char* name;
    std::filesystem::path relative;  // below the base folder
    std::uint64_t bound;
    // The store's reader; none where the store has no reader of its own (the scheduler
    // reads schedules.json).
    std::function<std::optional<std::string>()> read;
    std::function<Status()> write;
    bool keeps_aside_beyond_bound;  // or replaces it, as a save of the same item does
    bool replaces_special_file;     // or refuses to write
};

class HostileFilesTest : public StoreTest {
  protected:
    void place(Hostile hostile, const std::filesystem::path& path, std::uint64_t bound) {
        std::filesystem::create_directories(path.parent_path());
        switch (hostile) {
            case Hostile::BeyondBound:
                // Sparse: it takes no disk, and nothing may read it to learn its size.
                write_file(path, "");
                std::filesystem::resize_file(path, bound + 1);
                break;
            case Hostile::Pipe:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Hostile::DeviceLink:
                std::filesystem::create_symlink("/dev/zero", path);
                break;
        }
    }
    std::vector<std::string> set_aside(const std::filesystem::path& path) const {
        std::vector<std::string> found;
        for (const auto& name : names_in(path.parent_path())) {
            if (name.starts_with(path.filename().string() + ".bad-")) found.push_back(name);
        }
        return found;
    }
};

TEST_F(HostileFilesTest, EveryStoreRefusesWhatIsNotItsFile) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G'};
    const auto macro_with_id = [] {
        auto macro = MacroData::create("m");
        macro.id = kMacroId;
        return macro;
    };
    const std::vector<StoreFile> stores = {
        {"settings", "settings.json", read_limits::kSmallFile,
         [] { return error_of(settings_store::load_settings_sync()); },
         [] { return settings_store::save_settings(AppSettings{}); }, true, true},
        {"schedules", "schedules.json", read_limits::kSmallFile, nullptr,
         [] { return ScheduleStore::save_all({}); }, true, true},
        {"execution log", "execution_log.json", read_limits::kSmallFile,
         [] { return error_of(execution_log::load_all()); },
         [] { return execution_log::add_entry("n", "macro", "ok"); }, true, false},
        {"macro index", "macros/index.json", read_limits::kLibraryFile,
         [] { return error_of(MacroStore::list()); },
         [] {
             auto macro = MacroData::create("new");
             return MacroStore::save(macro);
         },
         true, false},
        {"script index", "scripts/index.json", read_limits::kLibraryFile,
         [] { return error_of(ScriptStore::list()); },
         [] {
             auto script = ScriptData::create("new", "WAIT 1");
             return ScriptStore::save(script);
         },
         true, false},
        {"macro file", std::filesystem::path("macros") / (std::string(kMacroId) + ".json"),
         read_limits::kLibraryFile, [] { return error_of(MacroStore::load(kMacroId)); },
         [&] {
             auto macro = macro_with_id();
             return MacroStore::save(macro);
         },
         false, true},
        {"image", "images/shot.png", read_limits::kImageFile,
         [] { return error_of(image_store::load_image_sync("shot")); },
         [&] { return image_store::save_image("shot", png); }, false, true},
    };
    for (const auto& store : stores) {
        for (Hostile hostile : {Hostile::BeyondBound, Hostile::Pipe, Hostile::DeviceLink}) {
            const std::string label =
                std::string(store.name) + " " + std::to_string(static_cast<int>(hostile));
            std::filesystem::remove_all(config_);
            const auto path = base() / store.relative;
            place(hostile, path, store.bound);
            ::testing::internal::CaptureStderr();
            if (store.read) {
                EXPECT_TRUE(store.read().has_value()) << label;
            }
            const Status written = store.write();
            const std::string printed = ::testing::internal::GetCapturedStderr();

            if (hostile == Hostile::BeyondBound) {
                ASSERT_TRUE(written.ok()) << label << ": " << written.error().message;
                EXPECT_TRUE(atomic_file::is_regular_file(path)) << label;
                EXPECT_LT(std::filesystem::file_size(path), store.bound) << label;
                const auto aside = set_aside(path);
                if (store.keeps_aside_beyond_bound) {
                    ASSERT_EQ(aside.size(), 1u) << label << "\n" << printed;
                    EXPECT_EQ(std::filesystem::file_size(path.parent_path() / aside[0]),
                              store.bound + 1)
                        << label;
                    EXPECT_THAT(printed, HasSubstr("解析できないファイルを退避しました")) << label;
                } else {
                    EXPECT_TRUE(aside.empty()) << label;
                }
            } else if (store.replaces_special_file) {
                ASSERT_TRUE(written.ok()) << label << ": " << written.error().message;
                EXPECT_TRUE(atomic_file::is_regular_file(path)) << label;
            } else {
                EXPECT_FALSE(written.ok()) << label;
                struct stat status {};
                ASSERT_EQ(::lstat(path.c_str(), &status), 0) << label;
                EXPECT_FALSE(S_ISREG(status.st_mode)) << label;
            }
            // Nothing half-written is left beside it.
            EXPECT_FALSE(any_temporary_in(path.parent_path())) << label;
        }
    }
}

// What a reader answers names the file and says why.
TEST_F(HostileFilesTest, RefusalsSayWhichFileAndWhy) {
    const auto index = base() / "scripts" / "index.json";
    place(Hostile::Pipe, index, 0);
    EXPECT_EQ(ScriptStore::list().error().message,
              "通常のファイルではないため読み込めません: " + index.string());
    const auto settings = base() / "settings.json";
    place(Hostile::BeyondBound, settings, read_limits::kSmallFile);
    EXPECT_EQ(settings_store::load_settings_sync().error().message,
              "ファイルが上限（16MB）を超えているため読み込めません: " + settings.string());
    const auto log = base() / "execution_log.json";
    place(Hostile::DeviceLink, log, 0);
    const auto listed = execution_log::load_all();
    EXPECT_EQ(listed.error().message, "ログファイル読み込み失敗");
    ASSERT_NE(listed.error().cause, nullptr);
    EXPECT_EQ(listed.error().cause->message,
              "通常のファイルではないため読み込めません: " + log.string());
}

}  // namespace
}  // namespace dovrenik
