/*
 * Runs the execution log's free functions against a real execution_log.json below the fixture's
 * base folder and checks results, file bytes, folder names and stderr output. The functions share
 * no handle with the tests, so a test sets up a state by writing or blocking files first and then
 * calling them. Three kinds of trouble get different answers: a missing log reads as empty,
 * content that cannot be used is moved aside by the next add, and a folder in the log's place
 * makes the add fail. Clearing goes its own way and does not look at the old content.
 */
#include "storage/execution_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "storage/schema_json.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::StoreTest;

class ExecutionLogTest : public StoreTest {
  protected:
    std::filesystem::path file() const { return base() / "execution_log.json"; }
    // Returns the names in the order load_all gives them. If the load fails, the expectation
    // records it and the list stays empty, so no failed result is dereferenced.
    static std::vector<std::string> names_logged() {
        std::vector<std::string> names;
        auto entries = execution_log::load_all();
        EXPECT_TRUE(entries.ok());
        if (entries.ok()) {
            for (const auto& entry : *entries) names.push_back(entry.name);
        }
        return names;
    }
};

constexpr std::string_view kParseLine =
    "[execution_log] ログファイルのパースに失敗しました（空で初期化します）: ";

TEST_F(ExecutionLogTest, MissingLogIsEmptyAndClearingItCreatesNothing) {
    EXPECT_TRUE(execution_log::load_all()->empty());
    EXPECT_TRUE(execution_log::clear_entries().ok());
    // Looks at the configuration folder and not just the log, so even an empty folder left by the
    // load or the clear would fail the test.
    EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(ExecutionLogTest, AddPutsNewEntriesFirst) {
    ASSERT_TRUE(execution_log::add_entry("first", "macro", "ok").ok());
    // Three empty strings form a legal entry. It lands at index 1 because the third add goes in
    // front of it.
    ASSERT_TRUE(execution_log::add_entry("", "", "").ok());
    ASSERT_TRUE(execution_log::add_entry("first", "macro", "ok").ok());
    auto entries = *execution_log::load_all();
    ASSERT_EQ(entries.size(), 3u);
    // The add makes the id and the start time itself, so both are copied from the entry under test
    // and the comparison settles the three remaining fields.
    EXPECT_EQ(entries[1], (LogEntry{entries[1].id, "", "", entries[1].started_at, ""}));
    // Entries 0 and 2 came from identical arguments. Different ids show that a repeated run
    // becomes an entry of its own.
    EXPECT_NE(entries[0].id, entries[2].id);
    EXPECT_TRUE(is_valid_uuid(entries[0].id));
    EXPECT_THAT(entries[0].started_at, EndsWith("+00:00"));
    EXPECT_TRUE(parse_rfc3339(entries[0].started_at).ok());
    EXPECT_EQ(read_file(file()), write_json(entries, JsonStyle::Pretty));
    EXPECT_EQ(names_in(base()), std::vector<std::string>{"execution_log.json"});
}

TEST_F(ExecutionLogTest, KeepsTheNewest200) {
    std::vector<LogEntry> entries;
    // Fills the log to its limit, with "old 0" in the newest position. One more add would make 201
    // entries, so the last, "old 199", drops out and "old 198" ends the list. The shared time
    // stamp means that position alone decides what is dropped.
    for (int index = 0; index < 200; ++index) {
        entries.push_back(LogEntry{new_uuid(), fmt::format("old {}", index), "macro",
                                   "2026-01-01T00:00:00+00:00", "ok"});
    }
    write_file(file(), write_json(entries, JsonStyle::Pretty));
    ASSERT_TRUE(execution_log::add_entry("new", "script", "ok").ok());
    auto names = names_logged();
    ASSERT_EQ(names.size(), 200u);
    EXPECT_EQ(names.front(), "new");
    EXPECT_EQ(names[1], "old 0");
    EXPECT_EQ(names.back(), "old 198");
}

TEST_F(ExecutionLogTest, StoredOrderAndExtraKeys) {
    // The older start time comes first here, so a sort by started_at would be noticed. The unknown
    // key in the first entry must not make the log unparsable.
    write_file(file(),
               "[{\"id\":\"1\",\"name\":\"older\",\"target_type\":\"macro\",\"started_at\":"
               "\"2020-01-01T00:00:00+00:00\",\"status\":\"ok\",\"extra\":1},"
               "{\"id\":\"2\",\"name\":\"newer\",\"target_type\":\"macro\",\"started_at\":"
               "\"2025-01-01T00:00:00+00:00\",\"status\":\"ok\"}]");
    EXPECT_EQ(names_logged(), (std::vector<std::string>{"older", "newer"}));
    ASSERT_TRUE(execution_log::add_entry("added", "macro", "ok").ok());
    EXPECT_EQ(names_logged(), (std::vector<std::string>{"added", "older", "newer"}));
    // An add writes the file again from the parsed entries, so keys that LogEntry does not hold
    // are lost at the first write.
    EXPECT_EQ(read_file(file()).find("extra"), std::string::npos);
}

TEST_F(ExecutionLogTest, ClearLeavesEmptyBrackets) {
    ASSERT_TRUE(execution_log::add_entry("a", "macro", "ok").ok());
    ASSERT_TRUE(execution_log::clear_entries().ok());
    EXPECT_EQ(read_file(file()), "[]");
    EXPECT_TRUE(execution_log::load_all()->empty());
}

TEST_F(ExecutionLogTest, UnparsableLogReadsEmptyAndIsMovedAsideByTheNextWrite) {
    // Text that is not JSON, JSON that is not an array, and an entry without started_at. One
    // incomplete entry is enough to give up the whole log.
    const std::string damaged[] = {"not json", "{}",
                                   "[{\"id\":\"1\",\"name\":\"n\",\"target_type\":\"macro\","
                                   "\"status\":\"ok\"}]"};
    for (const auto& content : damaged) {
        // Starts the round with an empty folder; files set aside in earlier rounds would break the
        // count of two names below.
        std::filesystem::remove_all(config_);
        write_file(file(), content);
        ::testing::internal::CaptureStderr();
        // The load succeeds with no entries and just reports the fault. The add below prints the
        // same line again, so the load has left the damaged file in place.
        EXPECT_TRUE(execution_log::load_all()->empty());
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith(std::string(kParseLine)));

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(execution_log::add_entry("new", "macro", "ok").ok());
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(printed, StartsWith(std::string(kParseLine)));
        EXPECT_THAT(printed, HasSubstr("[execution_log] 解析できないファイルを退避しました: "));
        EXPECT_EQ(names_logged(), std::vector<std::string>{"new"});
        auto names = names_in(base());
        ASSERT_EQ(names.size(), 2u) << content;
        // Index 1 relies on names_in giving sorted names: "execution_log.json" is a prefix of the
        // other name and so comes first.
        EXPECT_THAT(names[1], StartsWith("execution_log.json.bad-"));
        EXPECT_EQ(read_file(base() / names[1]), content);
    }
    // Clearing writes "[]" without reading what was there.
    write_file(file(), "not json");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(execution_log::clear_entries().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(file()), "[]");
    // The two names are the log and the file set aside in the last round of the loop; clearing has
    // added no third.
    EXPECT_EQ(names_in(base()).size(), 2u);
}

TEST_F(ExecutionLogTest, LogThatIsNotTextIsSetAsideAndANewOneStarted) {
    // The byte 0xff cannot occur in UTF-8. Such a file fails the load with an error, where
    // unparsable text gives an empty log, yet an add treats both alike by setting the file aside.
    const std::string not_utf8 = "[\"\xff\"]";
    write_file(file(), not_utf8);
    EXPECT_EQ(execution_log::load_all().error().message, "ログファイル読み込み失敗");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(execution_log::add_entry("new", "macro", "ok").ok());
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, StartsWith("[execution_log] ログ読み込みエラー（新規作成します）: "
                                    "ログファイル読み込み失敗\n"));
    EXPECT_THAT(printed, HasSubstr("[execution_log] 解析できないファイルを退避しました: "));
    EXPECT_EQ(names_logged(), std::vector<std::string>{"new"});
    auto names = names_in(base());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read_file(base() / names[1]), not_utf8);
    // And the next add keeps the new log.
    ASSERT_TRUE(execution_log::add_entry("next", "macro", "ok").ok());
    EXPECT_EQ(names_logged(), (std::vector<std::string>{"next", "new"}));

    write_file(file(), not_utf8);
    ASSERT_TRUE(execution_log::clear_entries().ok());
    EXPECT_EQ(read_file(file()), "[]");
}

TEST_F(ExecutionLogTest, UnreadableLogIsAnErrorAndNeverOverwritten) {
    // With a folder at the log's path there is no content to judge, so the add gives up and moves
    // nothing.
    block_with_folder(file());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(execution_log::add_entry("new", "macro", "ok").error().message,
              "ログファイル読み込み失敗");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                StartsWith("[execution_log] ログ読み込みエラー（ログは書き換えません）"));
    EXPECT_EQ(execution_log::load_all().error().message, "ログファイル読み込み失敗");
    // The folder still holds its content, and no temporary or ".bad-" name has appeared beside it.
    EXPECT_TRUE(std::filesystem::is_directory(file() / "blocker"));
    EXPECT_EQ(names_in(base()), std::vector<std::string>{"execution_log.json"});
}

TEST_F(ExecutionLogTest, TemporaryWriteFailures) {
    // A folder under the temporary name makes the write fail before the log itself is touched.
    block_with_folder(base() / "execution_log.json.tmp");
    auto added = execution_log::add_entry("a", "macro", "ok");
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "ログ一時ファイル書き込み失敗");
    // Clearing a missing log succeeds without creating anything, so a log must exist for the clear
    // to reach its temporary file.
    write_file(file(), "[]");
    auto cleared = execution_log::clear_entries();
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error().message, "ログクリア一時ファイル書き込み失敗");

    // A base folder that cannot be made shows as the failed temporary write.
    std::filesystem::remove_all(config_);
    write_file(config_, "file");
    EXPECT_EQ(execution_log::add_entry("a", "macro", "ok").error().message,
              "ログ一時ファイル書き込み失敗");
}

}  // namespace
}  // namespace dovrenik
