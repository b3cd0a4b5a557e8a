/*
 * Checks PathGuard against a real folder tree: a home, a folder beside it, and symbolic links that
 * cross between them in both directions. Reads are judged by where the real file lies, writes also
 * by whether the last component is a link. The tests keep Refused, a path the guard does not
 * permit, apart from Failed, a permitted path that could not be used. The working directory is
 * part of the setting, because relative paths are resolved against it.
 */
#include "platform/system/path_guard.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dovrenik::path_guard {
namespace {

using test_files::read_file;
namespace fs = std::filesystem;

// A home folder and a folder beside it ("outside"), with the working directory inside
// home for the length of each test.
class PathGuardTest : public ::testing::Test {
  protected:
    // Each test gets its own tree under /tmp. The two files hold different texts, so a test can
    // tell from the content which side was read or overwritten.
    void SetUp() override {
        char pattern[] = "/tmp/path_guard_XXXXXX";
        root_ = fs::path(mkdtemp(pattern));
        home_ = root_ / "home";
        outside_ = root_ / "outside";
        fs::create_directories(home_ / "docs");
        fs::create_directories(outside_);
        std::ofstream(home_ / "docs" / "note.txt") << "inside";
        std::ofstream(outside_ / "secret.txt") << "outside";
        // Kept because the working directory belongs to the whole process and has to be put back
        // for the tests that follow.
        previous_directory_ = fs::current_path();
        fs::current_path(home_);
    }
    void TearDown() override {
        // Goes back first, so that the process does not stand in a folder that is about to be
        // removed.
        fs::current_path(previous_directory_);
        fs::remove_all(root_);
    }

    // Makes a new guard for each call, so no check can lean on what an earlier one left behind.
    PathGuard guard() const { return PathGuard(home_); }

    fs::path root_, home_, outside_, previous_directory_;
};

TEST_F(PathGuardTest, ReadsAreBoundToTheRealHomeFolder) {
    fs::create_symlink(outside_ / "secret.txt", home_ / "link_out.txt");
    fs::create_symlink(outside_, home_ / "folder_out");
    fs::create_symlink(home_ / "docs" / "note.txt", home_ / "link_in.txt");
    fs::create_symlink(home_ / "docs" / "note.txt", outside_ / "link_back.txt");
    // The row with a NUL gives its length, 13 characters of path, the NUL and an "x", so the
    // string really goes past the NUL. Cut off there, it would name docs/note.txt, which exists
    // and is readable.
    struct Case {
        std::string path;
        Outcome outcome;
    } cases[] = {
        {(home_ / "docs" / "note.txt").string(), Outcome::Done},
        {"docs/note.txt", Outcome::Done},                        // against the working dir
        {"link_in.txt", Outcome::Done},                          // a link that stays inside
        {(outside_ / "secret.txt").string(), Outcome::Refused},  // absolute, outside
        {"link_out.txt", Outcome::Refused},                      // a link that leaves home
        {"folder_out/secret.txt", Outcome::Refused},             // a folder link that leaves
        {(outside_ / "link_back.txt").string(), Outcome::Done},  // the real file is inside
        {"docs/../docs/note.txt", Outcome::Refused},             // ".." is refused outright
        {"../outside/secret.txt", Outcome::Refused},
        {std::string("docs/note.txt\0x", 15), Outcome::Refused},  // NUL
        {"/etc/passwd", Outcome::Refused},
        {"docs/missing.txt", Outcome::Failed},
        {"docs", Outcome::Failed},             // a folder is not a text file
        {"~/docs/note.txt", Outcome::Failed},  // "~" is an ordinary folder name
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path);
        const ReadOutcome read = guard().read_text(entry.path);
        EXPECT_EQ(read.outcome, entry.outcome);
        if (entry.outcome == Outcome::Done) {
            EXPECT_EQ(read.content, "inside");
        }
    }
}

// The same kind of relative path that works from inside home is refused here, because it now
// resolves to a file beside home.
TEST_F(PathGuardTest, RelativePathsAreRefusedWhenTheWorkingDirectoryIsOutsideHome) {
    fs::current_path(outside_);
    EXPECT_EQ(guard().read_text("secret.txt").outcome, Outcome::Refused);
    EXPECT_EQ(guard().write_text("new.txt", "x"), Outcome::Refused);
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
}

// The paths would be fine for a guard with a home, since the working directory is still inside it;
// only the absent home makes the difference.
TEST_F(PathGuardTest, WithoutAHomeEveryPathIsRefused) {
    const PathGuard homeless(std::nullopt);
    EXPECT_EQ(homeless.read_text("docs/note.txt").outcome, Outcome::Refused);
    EXPECT_EQ(homeless.write_text("docs/new.txt", "x"), Outcome::Refused);
}

TEST_F(PathGuardTest, InvalidUtf8IsAReadFailure) {
    // The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot be its second byte.
    std::ofstream(home_ / "bad.txt") << std::string("\xC3\x28", 2);
    EXPECT_EQ(guard().read_text("bad.txt").outcome, Outcome::Failed);
    std::ofstream(home_ / "good.txt") << "日本語";
    EXPECT_EQ(guard().read_text("good.txt").content, "日本語");
}

TEST_F(PathGuardTest, ReadsAreBoundedInSizeAndStopBetweenChunks) {
    // 10 * 1024 * 1024 bytes. A file of exactly this size is still read; one byte more is too
    // large.
    constexpr std::size_t limit = 10'485'760;
    const auto sized = [this](const char* name, std::uintmax_t bytes) {
        std::ofstream(home_ / name) << "";
        fs::resize_file(home_ / name, bytes);  // sparse: zero bytes are valid UTF-8
        return std::string(name);
    };
    struct Case {
        std::string name;
        Outcome outcome;
    } cases[] = {
        {sized("at_limit.txt", limit), Outcome::Done},
        {sized("one_over.txt", limit + 1), Outcome::TooLarge},
        {sized("twenty_mb.txt", 20'000'000), Outcome::TooLarge},
        {sized("huge.txt", std::uintmax_t{1} << 40), Outcome::TooLarge},  // refused unread
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const ReadOutcome read = guard().read_text(entry.name, limit);
        EXPECT_EQ(read.outcome, entry.outcome);
        if (entry.outcome == Outcome::Done) {
            EXPECT_EQ(read.content.size(), limit);
        }
    }

    // A stop asked for once reading is under way ends the read at the next chunk.
    int asked = 0;
    // The third question is the first to get a yes, so two were answered with no before it. What
    // had been read until then is not handed out: the content is empty, and the guard does not ask
    // again.
    const ReadOutcome stopped =
        guard().read_text("at_limit.txt", limit, [&asked] { return ++asked == 3; });
    EXPECT_EQ(stopped.outcome, Outcome::Stopped);
    EXPECT_TRUE(stopped.content.empty());
    EXPECT_EQ(asked, 3);
    // Without a stop the whole file is read, asking once per chunk.
    asked = 0;
    // The count rises from 1, so this callback never says yes and only counts the questions.
    EXPECT_EQ(guard().read_text("at_limit.txt", limit, [&asked] { return ++asked < 0; }).outcome,
              Outcome::Done);
    // More than three questions for the whole file shows that the stop above came before its end.
    EXPECT_GT(asked, 3);
}

TEST_F(PathGuardTest, WritesCreateOrTruncateInsideHomeOnly) {
    EXPECT_EQ(guard().write_text("docs/new.txt", "first"), Outcome::Done);
    EXPECT_EQ(read_file(home_ / "docs" / "new.txt"), "first");
    // The second text is shorter than the first, so a leftover of "first" would show if the file
    // were not truncated.
    EXPECT_EQ(guard().write_text((home_ / "docs" / "new.txt").string(), "2"), Outcome::Done);
    EXPECT_EQ(read_file(home_ / "docs" / "new.txt"), "2");

    // The path is permitted but its folder is missing; the write fails and does not create the
    // folder.
    EXPECT_EQ(guard().write_text("no_such_folder/new.txt", "x"), Outcome::Failed);
    EXPECT_FALSE(fs::exists(home_ / "no_such_folder"));
    EXPECT_EQ(guard().write_text((outside_ / "new.txt").string(), "x"), Outcome::Refused);
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
    EXPECT_EQ(guard().write_text("docs", "x"), Outcome::Failed);
}

// Covers links whose target is outside, inside or missing, then checks that both original files
// kept their text. Writing is stricter than reading here: link_in.txt stays inside home and can be
// read, yet a write through it is refused.
TEST_F(PathGuardTest, WritesNeverFollowALinkAtTheLastComponent) {
    fs::create_symlink(outside_ / "secret.txt", home_ / "link_out.txt");
    fs::create_symlink(home_ / "docs" / "note.txt", home_ / "link_in.txt");
    fs::create_symlink(outside_, home_ / "folder_out");
    // permits() has to agree with write_text(), which gives its own refusal on the next line.
    EXPECT_FALSE(guard().permits("link_out.txt", Access::Write));
    EXPECT_EQ(guard().write_text("link_out.txt", "x"), Outcome::Refused);
    EXPECT_EQ(guard().write_text("link_in.txt", "x"), Outcome::Refused);
    // Here the last component is an ordinary file, and it is the folder before it that leads out
    // of home.
    EXPECT_EQ(guard().write_text("folder_out/secret.txt", "x"), Outcome::Refused);
    // A dangling link would otherwise create its target outside home.
    fs::create_symlink(outside_ / "created.txt", home_ / "dangling.txt");
    EXPECT_EQ(guard().write_text("dangling.txt", "x"), Outcome::Refused);
    EXPECT_FALSE(fs::exists(outside_ / "created.txt"));
    EXPECT_EQ(read_file(outside_ / "secret.txt"), "outside");
    EXPECT_EQ(read_file(home_ / "docs" / "note.txt"), "inside");
    // A folder link that stays inside home is fine.
    fs::create_symlink(home_ / "docs", home_ / "docs_link");
    EXPECT_EQ(guard().write_text("docs_link/via.txt", "y"), Outcome::Done);
    EXPECT_EQ(read_file(home_ / "docs" / "via.txt"), "y");
}

TEST_F(PathGuardTest, HomeItselfAndAHomeReachedThroughALinkCount) {
    fs::create_symlink(home_, root_ / "home_link");
    // The guard is given home by way of a link, and must accept a file named by its real path as
    // well as one named through the link.
    const PathGuard linked(root_ / "home_link");
    EXPECT_EQ(linked.read_text((home_ / "docs" / "note.txt").string()).outcome, Outcome::Done);
    EXPECT_EQ(linked.read_text((root_ / "home_link" / "docs" / "note.txt").string()).outcome,
              Outcome::Done);
    EXPECT_TRUE(guard().permits(home_.string(), Access::Read));
    // A folder whose name merely begins with home's name is not under it.
    fs::create_directories(root_ / "home2");
    // A plain comparison of the beginnings of the two paths would take home2 for a part of home;
    // the match has to end at a whole component.
    std::ofstream(root_ / "home2" / "x.txt") << "x";
    EXPECT_EQ(guard().read_text((root_ / "home2" / "x.txt").string()).outcome, Outcome::Refused);
}

}  // namespace
}  // namespace dovrenik::path_guard
