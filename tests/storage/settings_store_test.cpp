/*
 * Checks how the settings file is loaded, saved and changed in place. Loading separates three
 * outcomes: a missing file gives defaults silently, text that does not parse gives defaults plus a
 * line on stderr, and a file that cannot be read gives an error. Saving writes settings.json.tmp
 * and renames it over settings.json, and an old file that does not parse is kept under a
 * settings.json.bad- name. save_settings replaces the whole record, while save_settings_change
 * applies one edit to what the file holds.
 */
#include "storage/settings_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::StoreTest;

class SettingsStoreTest : public StoreTest {
  protected:
    std::filesystem::path file() const { return base() / "settings.json"; }
};

constexpr std::string_view kParseLine =
    "[settings_store] 設定ファイルの解析に失敗しました。デフォルト値で続行します: ";

TEST_F(SettingsStoreTest, LoadingReadsDefaultsForWhatIsMissingOrBroken) {
    struct Case {
        std::optional<std::string> content;  // nullopt: no file
        // Whether a line on stderr is expected; it goes with the contents that fail to parse.
        bool prints;
        AppSettings expected;
    };
    AppSettings custom;
    custom.record_hotkey = "F1";
    custom.find_image_threshold = 1.0;
    // A bad value discards its valid neighbours too: F1 beside port 70000 still loads as the
    // default F9. In the last row, without the bad port, F1 is kept.
    const Case cases[] = {
        {std::nullopt, false, AppSettings{}},
        {"{}", false, AppSettings{}},
        {"{\"unknown\": [1, {\"x\": null}]}", false, AppSettings{}},
        {"", true, AppSettings{}},
        {"  \n ", true, AppSettings{}},
        {"{\"record_hotkey\": \"F1\", \"mcp_port\": 70000}", true, AppSettings{}},
        {"{\"record_hotkey\": null}", true, AppSettings{}},
        {"{\"mcp_port\": 39000.5}", true, AppSettings{}},
        {"{\"mcp_port\": 1, \"mcp_port\": 2}", true, AppSettings{}},
        {"{\"record_hotkey\": \"F1\", \"find_image_threshold\": 1}", false, custom},
    };
    for (const auto& test : cases) {
        // Each case starts without a config folder, so a file from the case before cannot be
        // loaded by mistake.
        std::filesystem::remove_all(config_);
        if (test.content) write_file(file(), *test.content);
        ::testing::internal::CaptureStderr();
        auto loaded = settings_store::load_settings_sync();
        std::string printed = ::testing::internal::GetCapturedStderr();
        const std::string label = test.content.value_or("(no file)");
        ASSERT_TRUE(loaded.ok()) << label;
        EXPECT_EQ(*loaded, test.expected) << label;
        if (test.prints) {
            EXPECT_THAT(printed, StartsWith(std::string(kParseLine))) << label;
            EXPECT_THAT(printed, HasSubstr("line")) << label;
        } else {
            EXPECT_EQ(printed, "") << label;
        }
        // Loading never writes.
        EXPECT_EQ(std::filesystem::exists(file()), test.content.has_value()) << label;
        if (test.content) {
            EXPECT_EQ(read_file(file()), *test.content);
        }
    }
    // Just the last case's folder is left at this point: its file stands alone, with no temporary
    // file beside it.
    EXPECT_EQ(names_in(base()), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsStoreTest, UnreadableFileIsAnErrorAndPrintsNothing) {
    // The second pass writes the byte 0xFF, which is not valid in UTF-8. Both passes count as a
    // failed read and not as a failed parse, so the caller gets an error instead of defaults.
    for (bool folder : {true, false}) {
        std::filesystem::remove_all(config_);
        if (folder) {
            block_with_folder(file());
        } else {
            write_file(file(), "{\"record_hotkey\": \"\xff\"}");
        }
        ::testing::internal::CaptureStderr();
        auto loaded = settings_store::load_settings_sync();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(loaded.ok());
        if (folder) {
            EXPECT_EQ(loaded.error().message, "Is a directory");
        }
    }
}

TEST_F(SettingsStoreTest, SaveWritesTheSevenKeysAndRoundTrips) {
    // The old file parses, its unknown key being ignored, so it is replaced and not kept aside.
    // Neither F2 nor extra survives, since save_settings writes the given record without merging.
    write_file(file(), "{\"record_hotkey\": \"F2\", \"extra\": true}");
    AppSettings settings;
    settings.play_hotkey = "Ctrl+Shift+P";
    settings.find_image_threshold = 0.9;
    settings.mouse_move_interval_ms = 18446744073709551615ull;
    settings.use_relative_coords = true;
    settings.mcp_port = 65535;
    ASSERT_TRUE(settings_store::save_settings(settings).ok());
    EXPECT_EQ(read_file(file()),
              "{\n"
              "  \"record_hotkey\": \"F9\",\n"
              "  \"play_hotkey\": \"Ctrl+Shift+P\",\n"
              "  \"pause_hotkey\": \"F6\",\n"
              "  \"find_image_threshold\": 0.9,\n"
              "  \"mouse_move_interval_ms\": 18446744073709551615,\n"
              "  \"use_relative_coords\": true,\n"
              "  \"mcp_port\": 65535\n"
              "}");
    EXPECT_EQ(*settings_store::load_settings_sync(), settings);
    EXPECT_EQ(names_in(base()), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsStoreTest, FailureRows) {
    // A regular file where the config folder belongs stops the save before it can write anything,
    // and the system's own error text is passed on.
    write_file(config_, "file");
    EXPECT_EQ(settings_store::save_settings({}).error().message, "Not a directory");
    std::filesystem::remove(config_);

    block_with_folder(base() / "settings.json.tmp");
    EXPECT_EQ(settings_store::save_settings({}).error().message,
              "設定一時ファイルの書き込みに失敗しました");
    // remove_all is needed because the blocking folder is not empty.
    std::filesystem::remove_all(base() / "settings.json.tmp");

    block_with_folder(file());
    auto renamed = settings_store::save_settings({});
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().message, "設定ファイルのアトミック書き込みに失敗しました");
    // A failed rename leaves the temporary file behind here, unlike ScriptStore::write_index,
    // which removes its own.
    EXPECT_TRUE(std::filesystem::exists(base() / "settings.json.tmp"));
}

TEST_F(SettingsStoreTest, FileThatFailsToParseIsKeptAsideBySave) {
    // 70000 is outside the u16 range of mcp_port, so the existing file does not parse.
    const std::string hand_edited = "{\"record_hotkey\": \"F1\", \"mcp_port\": 70000}";
    write_file(file(), hand_edited);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(settings_store::save_settings({}).ok());
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, StartsWith("[settings_store] 解析できないファイルを退避しました: "));
    auto names = names_in(base());
    ASSERT_EQ(names.size(), 2u);
    // names_in sorts, and settings.json is a prefix of the set-aside name, so index 0 is the new
    // file and index 1 the old one.
    EXPECT_THAT(names[1], StartsWith("settings.json.bad-"));
    EXPECT_EQ(read_file(base() / names[1]), hand_edited);
    EXPECT_EQ(*settings_store::load_settings_sync(), AppSettings{});
}

// A setter's save makes only its own change on the file, so what another process saved
// stays; without a usable file the caller's record is written.
TEST_F(SettingsStoreTest, ChangeSaveKeepsWhatTheFileHolds) {
    AppSettings elsewhere;
    elsewhere.record_hotkey = "F2";
    elsewhere.mcp_port = 40001;
    ASSERT_TRUE(settings_store::save_settings(elsewhere).ok());

    AppSettings mine;  // this process's record, without the other's edits
    mine.find_image_threshold = 0.5;
    // The same edit as in mine, given as a function so that the store can run it on the record it
    // reads from the file.
    const auto change = [](AppSettings& settings) { settings.find_image_threshold = 0.5; };
    ASSERT_TRUE(settings_store::save_settings_change(mine, change).ok());
    // Writing mine whole would put F9 and 39000 back over the F2 and 40001 saved above, so the
    // expected result is the file's record plus the new threshold.
    AppSettings expected = elsewhere;
    expected.find_image_threshold = 0.5;
    EXPECT_EQ(*settings_store::load_settings_sync(), expected);

    // With an unparsable file or none there is no record to apply the change to, so mine is
    // written in full. The first content leaves two files, the new one and the set-aside one; the
    // second leaves one.
    for (const std::string content : {std::string("{\"mcp_port\": 70000}"), std::string()}) {
        std::filesystem::remove_all(base());
        if (!content.empty()) write_file(file(), content);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(settings_store::save_settings_change(mine, change).ok());
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(*settings_store::load_settings_sync(), mine);
        EXPECT_EQ(names_in(base()).size(), content.empty() ? 1u : 2u) << printed;
    }
}

}  // namespace
}  // namespace dovrenik
