#include "storage/atomic_file.hpp"
#include "common/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::StoreTest;
using AtomicFileTest = StoreTest;
using atomic_file::RenameFailure;

constexpr atomic_file::WriteMessages kAppended{"write failed", "rename failed",
                                               RenameFailure::RemoveTemporaryAndAppendText};
constexpr atomic_file::WriteMessages kRemovedWithCause{"write failed", "rename failed",
                                                       RenameFailure::RemoveTemporaryWithCause};
constexpr atomic_file::WriteMessages kKept{"write failed", "rename failed",
                                           RenameFailure::KeepTemporaryWithCause};

TEST_F(AtomicFileTest, TemporarySiblingAddsTmpToTheName) {
    EXPECT_EQ(atomic_file::temporary_sibling("/a/index.json"), "/a/index.json.tmp");
    EXPECT_EQ(atomic_file::temporary_sibling("/a/x.png"), "/a/x.png.tmp");
}

TEST_F(AtomicFileTest, WriteReplacesTheTargetAndLeavesNoTemporary) {
    std::filesystem::create_directories(root_ / "f");
    auto target = root_ / "f" / "data.json";
    write_file(target, "old content that is longer");
    ASSERT_TRUE(atomic_file::write_file(target, "new", kKept).ok());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(names_in(root_ / "f"), std::vector<std::string>{"data.json"});
}

TEST_F(AtomicFileTest, FailedTemporaryWriteLeavesTargetUntouched) {
    auto target = root_ / "data.json";
    write_file(target, "old");
    block_with_folder(atomic_file::temporary_sibling(target));
    auto written = atomic_file::write_file(target, "new", kAppended);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "write failed");
    ASSERT_NE(written.error().cause, nullptr);
    EXPECT_EQ(written.error().cause->message, "Is a directory");
    EXPECT_EQ(read_file(target), "old");
}

TEST_F(AtomicFileTest, FailedRenameFollowsItsMode) {
    struct Case {
        atomic_file::WriteMessages messages;
        std::string message;
        bool has_cause;
        bool temporary_left;
    };
    const Case cases[] = {
        {kAppended, "rename failed: Is a directory", false, false},
        {kRemovedWithCause, "rename failed", true, false},
        {kKept, "rename failed", true, true},
    };
    for (const auto& test : cases) {
        auto target = root_ / "data.json";
        block_with_folder(target);
        auto written = atomic_file::write_file(target, "new", test.messages);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message, test.message);
        EXPECT_EQ(written.error().cause != nullptr, test.has_cause) << test.message;
        EXPECT_EQ(std::filesystem::exists(atomic_file::temporary_sibling(target)),
                  test.temporary_left)
            << test.message;
        EXPECT_TRUE(std::filesystem::is_directory(target / "blocker"));
        std::filesystem::remove_all(root_ / "data.json");
        std::filesystem::remove_all(atomic_file::temporary_sibling(target));
    }
}

TEST_F(AtomicFileTest, ReadTextRefusesBytesThatAreNotUtf8) {
    write_file(root_ / "good", "日本語 text");
    write_file(root_ / "bad", "abc\xff");
    EXPECT_EQ(*atomic_file::read_text(root_ / "good"), "日本語 text");
    auto bad = atomic_file::read_text(root_ / "bad");
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().message.empty());
    EXPECT_EQ(atomic_file::read_bytes(root_ / "bad")->size(), 4u);
    EXPECT_EQ(atomic_file::read_text(root_ / "missing").error().message,
              "No such file or directory");
    std::filesystem::create_directories(root_ / "folder");
    EXPECT_EQ(atomic_file::read_text(root_ / "folder").error().message, "Is a directory");
}

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii, long enough to use the eight-byte path", true},
        {"\xc3\xa9", true},                  // é
        {"\xe6\x97\xa5\xe6\x9c\xac", true},  // 日本
        {"\xf0\x9f\x98\x80", true},          // U+1F600
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
        {std::string_view("a\0b", 3), true},
        {"\x80", false},              // lone continuation
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe6\x97", false},          // cut short
        {"abcdefgh\xff", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(text::is_valid_utf8(test.text), test.valid)
            << ::testing::PrintToString(std::string(test.text));
    }
}

TEST_F(AtomicFileTest, MoveAsideKeepsTheBytesUnderAStampedNameAndSaysSo) {
    auto file = root_ / "settings.json";
    write_file(file, "first");
    ::testing::internal::CaptureStderr();
    auto first = atomic_file::move_aside(file, "[prefix] ");
    write_file(file, "second");
    auto second = atomic_file::move_aside(file, "[prefix] ");
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*first, *second);  // the same second gives a second name, never a replacement
    EXPECT_THAT(first->filename().string(), StartsWith("settings.json.bad-"));
    EXPECT_THAT(first->filename().string(), HasSubstr("Z"));
    EXPECT_EQ(read_file(*first), "first");
    EXPECT_EQ(read_file(*second), "second");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_THAT(printed, StartsWith("[prefix] 解析できないファイルを退避しました: "));
    EXPECT_THAT(printed, HasSubstr(first->string()));
}

TEST_F(AtomicFileTest, PreserveUnparsableMovesOnlyRegularFilesThatFailToParse) {
    auto parses = [](std::string_view text) { return text == "good"; };
    ::testing::internal::CaptureStderr();
    write_file(root_ / "good.json", "good");
    EXPECT_TRUE(atomic_file::preserve_unparsable(root_ / "good.json", "", parses).ok());
    write_file(root_ / "bad.json", "bad");
    EXPECT_TRUE(atomic_file::preserve_unparsable(root_ / "bad.json", "", parses).ok());
    write_file(root_ / "binary.json", "\xff");
    EXPECT_TRUE(atomic_file::preserve_unparsable(root_ / "binary.json", "", parses).ok());
    block_with_folder(root_ / "folder.json");
    EXPECT_TRUE(atomic_file::preserve_unparsable(root_ / "folder.json", "", parses).ok());
    EXPECT_TRUE(atomic_file::preserve_unparsable(root_ / "missing.json", "", parses).ok());
    ::testing::internal::GetCapturedStderr();
    auto names = names_in(root_);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_THAT(names[0], StartsWith("bad.json.bad-"));
    EXPECT_THAT(names[1], StartsWith("binary.json.bad-"));
    EXPECT_EQ(names[2], "folder.json");
    EXPECT_EQ(names[3], "good.json");
}

}  // namespace
}  // namespace dovrenik
