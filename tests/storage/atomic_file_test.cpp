/*
 * Checks how files are replaced, read within a limit and moved aside, on real files in a test
 * folder. A write goes to a sibling with .tmp added to its name and is then renamed over the
 * target, so a failure at either step leaves what stood at the target. A Replacement adds a way
 * back: it puts a written temporary in place, or takes a file out, and undoes that when it is
 * destroyed without keep(). Failures are provoked with folders, pipes and links put where a plain
 * file is expected.
 */
#include "storage/atomic_file.hpp"
#include "common/text.hpp"
#include "storage/replacement.hpp"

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

// The three modes differ in what a failed rename leaves behind. This one removes the temporary and
// joins the system's text to the message, with no separate cause.
constexpr atomic_file::WriteMessages kAppended{"write failed", "rename failed",
                                               RenameFailure::RemoveTemporaryAndAppendText};
// Removes the temporary too, but leaves the message as it is and hands the system's error over as
// the cause.
constexpr atomic_file::WriteMessages kRemovedWithCause{"write failed", "rename failed",
                                                       RenameFailure::RemoveTemporaryWithCause};
// Leaves the temporary in place with the new bytes, and reports the cause separately.
constexpr atomic_file::WriteMessages kKept{"write failed", "rename failed",
                                           RenameFailure::KeepTemporaryWithCause};

TEST_F(AtomicFileTest, TemporarySiblingAddsTmpToTheName) {
    // The ending is added after the whole name and does not replace the extension. The sibling
    // lies in the target's own folder, which a plain rename needs, as it cannot cross file
    // systems.
    EXPECT_EQ(atomic_file::temporary_sibling("/a/index.json"), "/a/index.json.tmp");
    EXPECT_EQ(atomic_file::temporary_sibling("/a/x.png"), "/a/x.png.tmp");
}

TEST_F(AtomicFileTest, WriteReplacesTheTargetAndLeavesNoTemporary) {
    std::filesystem::create_directories(root_ / "f");
    auto target = root_ / "f" / "data.json";
    // The old text is longer than the new one, so writing over it without cutting it off would
    // leave a tail that the comparison finds.
    write_file(target, "old content that is longer");
    ASSERT_TRUE(atomic_file::write_file(target, "new", kKept).ok());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(names_in(root_ / "f"), std::vector<std::string>{"data.json"});
}

TEST_F(AtomicFileTest, FailedTemporaryWriteLeavesTargetUntouched) {
    auto target = root_ / "data.json";
    write_file(target, "old");
    // A folder under the temporary's name makes opening it for writing fail, whatever rights the
    // test runs with.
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
        // The temporary can be written here, but a file cannot be renamed over a folder, so the
        // second step is the one that fails.
        block_with_folder(target);
        auto written = atomic_file::write_file(target, "new", test.messages);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message, test.message);
        EXPECT_EQ(written.error().cause != nullptr, test.has_cause) << test.message;
        EXPECT_EQ(std::filesystem::exists(atomic_file::temporary_sibling(target)),
                  test.temporary_left)
            << test.message;
        EXPECT_TRUE(std::filesystem::is_directory(target / "blocker"));
        // Clears both names for the next case, since the last mode leaves its temporary behind and
        // the blocking folder is made anew each time.
        std::filesystem::remove_all(root_ / "data.json");
        std::filesystem::remove_all(atomic_file::temporary_sibling(target));
    }
}

TEST_F(AtomicFileTest, ReadTextRefusesBytesThatAreNotUtf8) {
    write_file(root_ / "good", "日本語 text");
    write_file(root_ / "bad", "abc\xff");
    EXPECT_EQ(*atomic_file::read_text(root_ / "good", 64), "日本語 text");
    auto bad = atomic_file::read_text(root_ / "bad", 64);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().message.empty());
    // The UTF-8 check belongs to read_text. As bytes the same file is read whole: three letters
    // and the FF.
    EXPECT_EQ(atomic_file::read_bytes(root_ / "bad", 64)->size(), 4u);
}

// Only regular files are read, never beyond the limit, and nothing waits: a pipe with no
// writer, a device that never ends and a file larger than the limit are refused at once.
TEST_F(AtomicFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    using Outcome = atomic_file::BoundedRead::Outcome;
    // 1 << 20 is 1,048,576 bytes, shown as 1MB. The messages give whole megabytes, so limit - 1
    // and the limit of 8 both appear as 0MB.
    constexpr std::uint64_t limit = 1 << 20;
    write_file(root_ / "at_limit", std::string(limit, 'x'));
    write_file(root_ / "elsewhere", "linked");
    std::filesystem::create_symlink(root_ / "elsewhere", root_ / "link");
    std::filesystem::create_symlink("/dev/zero", root_ / "zero");
    // Opening a pipe for reading in the usual blocking way would wait for a writer, and this test
    // would hang.
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(root_ / "folder");
    // Larger than the limit without taking the disk: refused by its size, unread.
    write_file(root_ / "huge", "");
    // Gives the file a size of 2^40 bytes without writing them.
    std::filesystem::resize_file(root_ / "huge", std::uint64_t{1} << 40);
    struct Case {
        std::filesystem::path path;
        std::uint64_t limit;
        Outcome outcome;
        std::string message;  // of the error; for Read, the bytes
    };
    const std::string refused = "通常のファイルではないため読み込めません: ";
    const std::string too_large = "ファイルが上限（1MB）を超えているため読み込めません: ";
    // A file of exactly the limit is read and one byte less of limit refuses it. Links are
    // followed and judged by what they lead to: the one to a regular file is read, the one to
    // /dev/zero is refused. A folder is reported with the system's text, while a pipe or a device
    // gets the message with its path.
    const Case cases[] = {
        {root_ / "at_limit", limit, Outcome::Read, std::string(limit, 'x')},
        {root_ / "link", limit, Outcome::Read, "linked"},
        {root_ / "missing", limit, Outcome::NoStatus, "No such file or directory"},
        {root_ / "folder", limit, Outcome::NotRegular, "Is a directory"},
        {root_ / "pipe", limit, Outcome::NotRegular, refused + (root_ / "pipe").string()},
        {root_ / "zero", limit, Outcome::NotRegular, refused + (root_ / "zero").string()},
        {root_ / "huge", limit, Outcome::TooLarge, too_large + (root_ / "huge").string()},
        {root_ / "at_limit", limit - 1, Outcome::TooLarge,
         "ファイルが上限（0MB）を超えているため読み込めません: " + (root_ / "at_limit").string()},
        // A file whose size says nothing (the system's own files say 0) is read only up to
        // the limit: one that turns out longer is refused all the same.
        {"/proc/self/maps", 8, Outcome::TooLarge,
         "ファイルが上限（0MB）を超えているため読み込めません: /proc/self/maps"},
    };
    for (const auto& test : cases) {
        auto read = atomic_file::read_bounded(test.path, test.limit);
        EXPECT_EQ(read.outcome, test.outcome) << test.path;
        if (test.outcome == Outcome::Read) {
            EXPECT_EQ(read.bytes, test.message) << test.path;
        } else {
            EXPECT_EQ(read.error.message, test.message) << test.path;
            EXPECT_TRUE(read.bytes.empty()) << test.path;
            // Both wrappers pass on the error of read_bounded unchanged, so callers see the same
            // message whichever they use.
            EXPECT_EQ(atomic_file::read_text(test.path, test.limit).error().message, test.message);
            EXPECT_EQ(atomic_file::read_bytes(test.path, test.limit).error().message, test.message);
        }
    }
}

// A pipe or a link where a write's temporary sibling belongs fails the write at once and
// is never written through.
TEST_F(AtomicFileTest, TemporarySiblingIsNeverAPipeOrALink) {
    auto target = root_ / "data.json";
    write_file(target, "old");
    write_file(root_ / "other", "other");
    // A blocking open for writing would wait here until somebody read from the pipe, so the write
    // has to notice the pipe and give up.
    ASSERT_EQ(::mkfifo(atomic_file::temporary_sibling(target).c_str(), 0600), 0);
    auto through_pipe = atomic_file::write_file(target, "new", kKept);
    ASSERT_FALSE(through_pipe.ok());
    EXPECT_EQ(through_pipe.error().message, "write failed");
    // The pipe has to go first, because the link is created under the same name.
    std::filesystem::remove(atomic_file::temporary_sibling(target));
    std::filesystem::create_symlink(root_ / "other", atomic_file::temporary_sibling(target));
    EXPECT_FALSE(atomic_file::write_file(target, "new", kKept).ok());
    // Following the link would have put "new" into this file, which has nothing to do with the
    // target.
    EXPECT_EQ(read_file(root_ / "other"), "other");
    EXPECT_EQ(read_file(target), "old");
}

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // The pairs sit on the borders: F4 8F BF BF is the last code point and F4 90 80 80 the first
    // one beyond it. The text with a NUL is given its length, as a plain literal would end at the
    // NUL. In the last row the bad byte follows exactly eight good ones, where a check that takes
    // eight bytes at a time must still look at the rest.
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
    // The first move freed the name, so the file can be written again and moved a second time
    // right away.
    write_file(file, "second");
    auto second = atomic_file::move_aside(file, "[prefix] ");
    // The capture ends before the first ASSERT, so a failing one cannot leave stderr captured for
    // later tests.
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
    // Stands in for a real parser: just the text "good" is accepted.
    auto parses = [](std::string_view text) { return text == "good"; };
    const auto preserve = [&](std::string_view name) {
        return atomic_file::preserve_unparsable(root_ / name, 16, "", parses);
    };
    ::testing::internal::CaptureStderr();
    write_file(root_ / "good.json", "good");
    EXPECT_TRUE(preserve("good.json").ok());
    write_file(root_ / "bad.json", "bad");
    EXPECT_TRUE(preserve("bad.json").ok());
    write_file(root_ / "binary.json", "\xff");
    EXPECT_TRUE(preserve("binary.json").ok());
    // 17 bytes are one more than the limit of 16 given above, so the file counts as unparsable and
    // is moved although it was not read whole.
    write_file(root_ / "large.json", std::string(17, ' '));
    EXPECT_TRUE(preserve("large.json").ok());
    block_with_folder(root_ / "folder.json");
    EXPECT_TRUE(preserve("folder.json").ok());
    ASSERT_EQ(::mkfifo((root_ / "pipe.json").c_str(), 0600), 0);
    EXPECT_TRUE(preserve("pipe.json").ok());
    // A missing file is no failure and leaves no trace, which is why seven calls end in six names
    // below.
    EXPECT_TRUE(preserve("missing.json").ok());
    ::testing::internal::GetCapturedStderr();
    // The checks by index rely on the names coming sorted. The folder and the pipe keep their
    // names: what is not a regular file is left where it is, and the call still succeeds.
    auto names = names_in(root_);
    ASSERT_EQ(names.size(), 6u);
    EXPECT_THAT(names[0], StartsWith("bad.json.bad-"));
    EXPECT_THAT(names[1], StartsWith("binary.json.bad-"));
    EXPECT_EQ(names[2], "folder.json");
    EXPECT_EQ(names[3], "good.json");
    EXPECT_THAT(names[4], StartsWith("large.json.bad-"));
    EXPECT_EQ(names[5], "pipe.json");
}

// Until kept, a replacement can be taken back, also by being dropped: the old file returns
// (or the new one goes when there was none), and nothing is left under the temporary name.
TEST_F(AtomicFileTest, ReplacementIsUndoneUnlessKept) {
    const auto target = root_ / "item.json";
    const auto temporary = atomic_file::temporary_sibling(target);
    // Goes through the two steps in their order, since Replacement::put_in expects the temporary
    // to be written already. write_temporary reports success as 0.
    const auto put_in = [&](std::string_view bytes) {
        EXPECT_EQ(atomic_file::write_temporary(target, bytes), 0);
        auto replaced = Replacement::put_in(target, kAppended, 1024);
        EXPECT_TRUE(replaced.ok());
        EXPECT_EQ(read_file(target), bytes);
        // Moves the replacement out to the caller, who then decides by keep() or by dropping it.
        // Until then the new bytes stand at the target.
        return std::move(replaced).value();
    };
    { auto fresh = put_in("new"); }
    // No old file existed, so undoing means removing the new one.
    EXPECT_FALSE(std::filesystem::exists(target));

    write_file(target, "old");
    { auto dropped = put_in("new"); }
    EXPECT_EQ(read_file(target), "old");
    // The unnamed replacement is destroyed at the end of this statement. keep() has been called by
    // then, so the new bytes stay.
    put_in("new").keep();
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    {
        // Taking out moves the file away from its name, and leaving the block without keep()
        // brings it back.
        auto taken = Replacement::take_out(target);
        ASSERT_TRUE(taken.ok());
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_EQ(read_file(target), "new");
    // Once kept, the removal is final, and the folder is empty: no set-aside copy stays behind
    // either.
    Replacement::take_out(target)->keep();
    EXPECT_TRUE(names_in(root_).empty());
    EXPECT_TRUE(Replacement::take_out(target).ok());  // nothing there is no failure

    block_with_folder(target);
    EXPECT_EQ(Replacement::take_out(target).error().message, "Is a directory");
    // The temporary is written without trouble, so the failure below comes from the rename.
    // kAppended then removes the temporary and leaves the folder at the target with its contents.
    ASSERT_EQ(atomic_file::write_temporary(target, "new"), 0);
    EXPECT_EQ(Replacement::put_in(target, kAppended, 1024).error().message,
              "rename failed: Is a directory");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::is_directory(target / "blocker"));
}

}  // namespace
}  // namespace dovrenik
