/*
 * Exercises the macro store on a real "macros" folder that holds one JSON file for a macro and an
 * index.json with a summary entry for it. A save or delete has to change both, so most of the
 * tests check that the two agree afterwards, also when a step fails in between. Writes go to a
 * ".tmp" file that is then renamed; putting a folder at either name makes the write or the rename
 * fail at will. Writers are kept apart by a lock, which a caller can also hold across several
 * calls.
 */
#include "storage/macro_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "storage/read_limits.hpp"
#include "storage/schema_json.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::StoreTest;

class MacroStoreTest : public StoreTest {
  protected:
    std::filesystem::path folder() const { return base() / "macros"; }

    // Builds a record in memory and writes nothing. The events carry their index, so a lost or
    // reordered event would show when records are compared.
    static MacroData make_macro(std::string name, std::size_t event_count = 1) {
        auto macro = MacroData::create(std::move(name));
        for (std::size_t index = 0; index < event_count; ++index) {
            macro.events.push_back(macro_event::KeyDown{index, 65});
        }
        return macro;
    }
    // Returns the record after the save, with the updated_at that the save put into it. Tests can
    // therefore compare it directly with what the store gives back.
    static MacroData saved(std::string name, std::size_t event_count = 1) {
        auto macro = make_macro(std::move(name), event_count);
        EXPECT_TRUE(MacroStore::save(macro).ok());
        return macro;
    }
    // Keeps the order of the listing, which many tests compare. The conditional keeps error() from
    // being called on a good result.
    static std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        auto listed = MacroStore::list();
        EXPECT_TRUE(listed.ok()) << (listed.ok() ? "" : listed.error().message);
        if (listed.ok()) {
            for (const auto& entry : *listed) names.push_back(entry.name);
        }
        return names;
    }
    // An index written by hand, with entries that share one time stamp.
    void write_index_of(const std::vector<std::pair<std::string, std::string>>& ids_and_names,
                        Timestamp when) {
        MacroIndex index;
        for (const auto& [id, name] : ids_and_names) {
            index.entries.push_back(MacroMeta{id, name, 0, when, std::nullopt});
        }
        ASSERT_TRUE(MacroStore::ensure_dir().ok());
        write_file(folder() / "index.json", write_json(index, JsonStyle::Pretty));
    }
};

TEST_F(MacroStoreTest, FreshListCreatesTheFolderAndIsEmpty) {
    auto listed = MacroStore::list();
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_FALSE(std::filesystem::exists(folder() / "index.json"));
    // A missing index is a normal state: it reads as version 1 without entries and is not created
    // by reading. This differs from an empty index file, which counts as damaged.
    auto index = MacroStore::load_index(folder());
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->version, 1u);
    EXPECT_TRUE(index->entries.empty());
}

TEST_F(MacroStoreTest, SaveLoadAndListNewestFirst) {
    auto first = saved("first", 3);
    // A macro without events is saved and listed like others.
    auto second = saved("second", 0);
    EXPECT_THAT(listed_names(), ElementsAre("second", "first"));

    auto loaded = MacroStore::load(first.id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, first);
    auto listed = *MacroStore::list();
    EXPECT_EQ(listed[1], MacroMeta::from(first));
    EXPECT_EQ(listed[1].event_count, 3u);
    // The caller's record holds the stamp that the file and the index hold.
    EXPECT_EQ(listed[0].updated_at, second.updated_at);
    // The file matches the caller's record byte for byte, which holds because the save writes its
    // new time stamp into that record before it is serialized.
    EXPECT_EQ(read_file(folder() / (first.id + ".json")), write_json(first, JsonStyle::Pretty));

    // Saving again moves it to the front, in place of its old entry.
    first.name = "first again";
    // The identifier decides what is replaced, so the changed name does not lead to a third entry.
    ASSERT_TRUE(MacroStore::save(first).ok());
    EXPECT_THAT(listed_names(), ElementsAre("first again", "second"));
    EXPECT_FALSE(any_temporary_in(folder()));
}

TEST_F(MacroStoreTest, SaveStampsUpdatedAtEvenWhenTheWriteFails) {
    auto macro = make_macro("m");
    // Starting from a zero stamp makes the later comparison independent of how fine the clock is.
    macro.updated_at = Timestamp{0, 0};
    ASSERT_TRUE(MacroStore::ensure_dir().ok());
    block_with_folder(folder() / (macro.id + ".json.tmp"));
    EXPECT_FALSE(MacroStore::save(macro).ok());
    // The save set the stamp before it tried to write. A caller whose save failed therefore holds
    // a record that no longer equals the stored one.
    EXPECT_GT(macro.updated_at, (Timestamp{0, 0}));
}

TEST_F(MacroStoreTest, EqualTimesKeepTheirOrderAndDuplicatesAreHandledAsStored) {
    auto a = make_macro("a"), b = make_macro("b");
    Timestamp old{1'000'000'000, 0};
    // The index holds b, a, b: a save replaces the first b only; a delete drops both.
    MacroIndex index;
    index.entries = {MacroMeta{b.id, "b1", 0, old, std::nullopt},
                     MacroMeta{a.id, "a", 0, old, std::nullopt},
                     MacroMeta{b.id, "b2", 0, old, std::nullopt}};
    ASSERT_TRUE(MacroStore::ensure_dir().ok());
    write_file(folder() / "index.json", write_json(index, JsonStyle::Pretty));

    // The new stamp puts c in front. The three equal stamps must keep their order b1, a, b2, so
    // the sort has to be a stable one.
    auto c = saved("c");
    EXPECT_THAT(listed_names(), ElementsAre("c", "b1", "a", "b2"));
    // The entry b1 is replaced and moves to the front with a new stamp, while b2 keeps its old
    // stamp and its place behind a.
    ASSERT_TRUE(MacroStore::save(b).ok());
    EXPECT_THAT(listed_names(), ElementsAre("b", "c", "a", "b2"));
    ASSERT_TRUE(MacroStore::remove(b.id).ok());
    EXPECT_THAT(listed_names(), ElementsAre("c", "a"));
}

TEST_F(MacroStoreTest, DeleteKeepsTheFoundOrderAndToleratesUnknownIds) {
    // The newest entry will stand in the middle, so sorting at any point would move y ahead of x.
    Timestamp older{1'000'000'000, 0}, newer{2'000'000'000, 0};
    auto x = make_macro("x"), y = make_macro("y"), z = make_macro("z");
    MacroIndex index;
    // Out of order on purpose: listed as stored, and a delete does not sort.
    index.entries = {MacroMeta{x.id, "x", 0, older, std::nullopt},
                     MacroMeta{y.id, "y", 0, newer, std::nullopt},
                     MacroMeta{z.id, "z", 0, older, std::nullopt}};
    ASSERT_TRUE(MacroStore::ensure_dir().ok());
    write_file(folder() / "index.json", write_json(index, JsonStyle::Pretty));
    EXPECT_THAT(listed_names(), ElementsAre("x", "y", "z"));
    // None of these macros has a file, only an index entry. The delete accepts the missing file
    // and still removes the entry.
    ASSERT_TRUE(MacroStore::remove(z.id).ok());
    EXPECT_THAT(listed_names(), ElementsAre("x", "y"));

    // An unknown identifier is a success and leaves the index with the same bytes.
    std::string before = read_file(folder() / "index.json");
    ASSERT_TRUE(MacroStore::remove(new_uuid()).ok());
    EXPECT_EQ(read_file(folder() / "index.json"), before);
}

TEST_F(MacroStoreTest, DeleteRemovesTheFileAndTheEntry) {
    auto kept = saved("kept");
    auto gone = saved("gone");
    ASSERT_TRUE(MacroStore::remove(gone.id).ok());
    EXPECT_FALSE(std::filesystem::exists(folder() / (gone.id + ".json")));
    EXPECT_THAT(listed_names(), ElementsAre("kept"));
    // Once deleted, a macro gives the same read failure as one that was never saved, with its
    // identifier in the message.
    auto loaded = MacroStore::load(gone.id);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "マクロファイルの読み込みに失敗: " + gone.id);
}

TEST_F(MacroStoreTest, IdentifierCheckComesBeforeAnyFileAccess) {
    // The rows with a slash and with dots have the right length of 36 characters, so a check of
    // length alone would let them through into a path.
    const std::string bad_ids[] = {
        "",
        "../../../../etc/passwd",
        "0123abcd-0123-4abc-8def-0123456789a/",
        "0123abcd-0123-4abc-8def-01234567..ab",
        "0123abcd-0123-4abc-8def-0123456789a",   // 35 characters
        "0123abcd-0123-4abc-8def0-123456789ab",  // groups of the wrong length
        "0123abcg-0123-4abc-8def-0123456789ab",  // not hexadecimal
    };
    for (const auto& id : bad_ids) {
        auto loaded = MacroStore::load(id);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message, "マクロファイルの読み込みに失敗: " + id);
        // A refused identifier has no message of its own: load, save and delete answer as if their
        // file step had failed.
        auto macro = make_macro("m");
        macro.id = id;
        auto stored = MacroStore::save(macro);
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error().message, "マクロ一時ファイルの書き込みに失敗しました");
        auto deleted = MacroStore::remove(id);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().message, "マクロファイルの削除に失敗しました");
    }
    // A save normally creates the folder, so its absence shows that the identifier is checked
    // before that step too.
    EXPECT_FALSE(std::filesystem::exists(config_));

    // Upper-case digits are accepted and name the file with exactly those characters.
    auto upper = make_macro("upper");
    // The case is not folded: a file name in lower case would be a different file where names are
    // case-sensitive.
    upper.id = "0123ABCD-0123-4ABC-8DEF-0123456789AB";
    ASSERT_TRUE(MacroStore::save(upper).ok());
    EXPECT_TRUE(std::filesystem::exists(folder() / "0123ABCD-0123-4ABC-8DEF-0123456789AB.json"));
    EXPECT_EQ(MacroStore::load(upper.id)->name, "upper");
}

TEST_F(MacroStoreTest, LoadFailures) {
    auto macro = saved("m");
    // This is valid JSON that lacks the rest of a macro. It gives the parse message, with the
    // parser's own error kept as the cause, and not the read message below.
    write_file(folder() / (macro.id + ".json"), "{\"version\": 1}");
    auto unparsable = MacroStore::load(macro.id);
    ASSERT_FALSE(unparsable.ok());
    EXPECT_EQ(unparsable.error().message, "マクロファイルの解析に失敗しました");
    EXPECT_NE(unparsable.error().cause, nullptr);

    std::filesystem::remove(folder() / (macro.id + ".json"));
    // A folder cannot be read as a file, so the load fails one step earlier and the message names
    // the identifier.
    block_with_folder(folder() / (macro.id + ".json"));
    EXPECT_EQ(MacroStore::load(macro.id).error().message,
              "マクロファイルの読み込みに失敗: " + macro.id);
}

// Each row puts a folder where the store expects a file (or a file where it expects a
// folder), which fails even for root.
TEST_F(MacroStoreTest, FailureRows) {
    // The arrange step receives the macro because the names to block contain its identifier. The
    // act step takes it by reference since a save changes it.
    struct Row {
        const char* situation;
        std::function<void(const MacroData&)> arrange;
        std::function<Status(MacroData&)> act;
        std::string message;
    };
    auto save = [](MacroData& macro) { return MacroStore::save(macro); };
    auto remove = [](MacroData& macro) { return MacroStore::remove(macro.id); };
    // "Is a directory" is the system's text: it stands alone when reading the index fails and
    // follows the store's text when the rename fails. In the last row no macro file exists, which
    // a delete accepts, so the failure comes from the index's temporary file.
    const std::vector<Row> rows = {
        {"folder cannot be created", [&](const MacroData&) { write_file(folder(), "file"); }, save,
         "マクロ保存ディレクトリの作成に失敗しました"},
        {"temporary macro file cannot be written",
         [&](const MacroData& m) { block_with_folder(folder() / (m.id + ".json.tmp")); }, save,
         "マクロ一時ファイルの書き込みに失敗しました"},
        {"rename of the macro file fails",
         [&](const MacroData& m) { block_with_folder(folder() / (m.id + ".json")); }, save,
         "マクロファイルのアトミック書き込みに失敗しました: Is a directory"},
        {"index cannot be read during a save",
         [&](const MacroData&) { block_with_folder(folder() / "index.json"); }, save,
         "Is a directory"},
        {"index temporary cannot be written during a save",
         [&](const MacroData&) { block_with_folder(folder() / "index.json.tmp"); }, save,
         "インデックス一時ファイルの書き込みに失敗"},
        {"macro file cannot be removed",
         [&](const MacroData& m) { block_with_folder(folder() / (m.id + ".json")); }, remove,
         "マクロファイルの削除に失敗しました"},
        {"index step fails during a delete",
         [&](const MacroData&) { block_with_folder(folder() / "index.json.tmp"); }, remove,
         "インデックス一時ファイルの書き込みに失敗"},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(config_);
        auto macro = make_macro("m");
        // The first row puts a file where the folder belongs, which works only while the folder
        // does not exist. The other rows need the folder to hold what they block.
        if (row.message != "マクロ保存ディレクトリの作成に失敗しました") {
            ASSERT_TRUE(MacroStore::ensure_dir().ok());
        }
        row.arrange(macro);
        auto result = row.act(macro);
        ASSERT_FALSE(result.ok()) << row.situation;
        EXPECT_EQ(result.error().message, row.message) << row.situation;
    }
}

TEST_F(MacroStoreTest, FailedRenamesLeaveNoTemporaryBehind) {
    auto macro = saved("m");
    std::string index_before = read_file(folder() / "index.json");
    // The macro's file gives way to a folder of the same name: the temporary file can be written,
    // but the rename onto the folder fails.
    std::filesystem::remove(folder() / (macro.id + ".json"));
    block_with_folder(folder() / (macro.id + ".json"));
    EXPECT_FALSE(MacroStore::save(macro).ok());
    EXPECT_FALSE(std::filesystem::exists(folder() / (macro.id + ".json.tmp")));
    // A save that could not put its macro file in place must not touch the index either.
    EXPECT_EQ(read_file(folder() / "index.json"), index_before);

    // The index rename, through write_index itself.
    std::filesystem::remove(folder() / "index.json");
    block_with_folder(folder() / "index.json");
    // Calls write_index directly because a save would fail earlier, when reading the folder that
    // stands in for the index, and would not reach this rename.
    auto written = MacroStore::write_index(folder(), MacroIndex{});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message,
              "インデックスファイルのアトミック書き込みに失敗: Is a directory");
    EXPECT_FALSE(std::filesystem::exists(folder() / "index.json.tmp"));
}

// A save or delete whose index step fails leaves nothing behind: an existing macro's file as
// it was, a new macro without a file, no temporary file, and the index untouched.
TEST_F(MacroStoreTest, FailedIndexStepLeavesTheFilesAsTheyWere) {
    // The block step runs after a macro has been saved, so it finds the folder in place.
    struct Case {
        const char* situation;
        std::function<void()> block;
        std::string message;
    };
    // Opening a pipe for reading would normally wait until somebody opens it for writing. The
    // store has to notice that it is not a regular file and answer at once.
    const std::vector<Case> cases = {
        {"a folder in place of the index", [&] { block_with_folder(folder() / "index.json"); },
         "Is a directory"},
        {"a pipe in place of the index",
         [&] { ASSERT_EQ(::mkfifo((folder() / "index.json").c_str(), 0600), 0); },
         "通常のファイルではないため読み込めません: " + (folder() / "index.json").string()},
        {"the index's temporary file cannot be written",
         [&] { block_with_folder(folder() / "index.json.tmp"); },
         "インデックス一時ファイルの書き込みに失敗"},
    };
    for (const auto& test : cases) {
        std::filesystem::remove_all(config_);
        auto existing = saved("before");
        const std::string file_before = read_file(folder() / (existing.id + ".json"));
        // Clears the name so that a folder or a pipe can take the index's place.
        std::filesystem::remove(folder() / "index.json");
        test.block();
        // Taken after the block, so the blocking item itself is part of the expected names.
        const auto names_before = names_in(folder());

        existing.name = "after";
        auto changed = MacroStore::save(existing);
        ASSERT_FALSE(changed.ok()) << test.situation;
        EXPECT_EQ(changed.error().message, test.message) << test.situation;
        // The three calls run one after the other on the same blocked folder. Anything the first
        // left behind would still be there for the comparison after the last.
        auto fresh = make_macro("new");
        auto added = MacroStore::save(fresh);
        ASSERT_FALSE(added.ok()) << test.situation;
        EXPECT_EQ(added.error().message, test.message) << test.situation;
        auto removed = MacroStore::remove(existing.id);
        ASSERT_FALSE(removed.ok()) << test.situation;
        EXPECT_EQ(removed.error().message, test.message) << test.situation;

        EXPECT_EQ(names_in(folder()), names_before) << test.situation;
        // The names alone would not show whether the file had been overwritten with "after", so
        // its bytes are compared as well.
        EXPECT_EQ(read_file(folder() / (existing.id + ".json")), file_before) << test.situation;
    }
}

// A damaged index fails the list; a save or delete moves it aside (its bytes kept under a
// stamped name) and puts in its place the index made again from the item files.
TEST_F(MacroStoreTest, DamagedIndexFailsTheListButIsMovedAsideAndRebuiltBySaveAndDelete) {
    // Matches by prefix because the rest of the name is a stamp that the test cannot know.
    const auto set_aside = [&] {
        std::vector<std::string> found;
        for (const auto& name : names_in(folder())) {
            if (name.starts_with("index.json.bad-")) found.push_back(name);
        }
        return found;
    };
    // An empty file, JSON cut off in the middle, and plain text.
    for (const char* damage : {"", "{\"version\": 1, \"entries\": [", "not json"}) {
        std::filesystem::remove_all(config_);
        auto one = saved("one");
        auto two = saved("two");
        ASSERT_TRUE(MacroStore::ensure_dir().ok());
        // The name has the form of a macro file but the content does not parse. The rebuild has to
        // pass over it: the lists below do not show it, and the save still succeeds.
        write_file(folder() / (new_uuid() + ".json"), "unparsable macro file");
        write_file(folder() / "index.json", damage);

        // Reading does not repair: the list returns an error, and the damaged index stays for the
        // save below to find.
        auto listed = MacroStore::list();
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error().message, "インデックスファイルの解析に失敗しました");
        EXPECT_NE(listed.error().cause, nullptr);

        ::testing::internal::CaptureStderr();
        auto three = saved("three");
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(
            printed,
            HasSubstr(
                "[macro_store] "
                "インデックスファイルの解析に失敗しました。空のインデックスで続行します。\n"));
        // The expected text ends at "bad-", before the stamp.
        EXPECT_THAT(printed, HasSubstr("[macro_store] 解析できないファイルを退避しました: " +
                                       (folder() / "index.json.bad-").string()));
        // The macros "one" and "two" come back from their own files and "three" from the running
        // save. Their stored stamps give the newest-first order.
        EXPECT_THAT(listed_names(), ElementsAre("three", "two", "one")) << damage;
        auto aside = set_aside();
        ASSERT_EQ(aside.size(), 1u) << damage;
        EXPECT_EQ(read_file(folder() / aside[0]), damage);

        // Damages the index a second time so that the delete has to do the same repair.
        write_file(folder() / "index.json", damage);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(MacroStore::remove(two.id).ok());
        ::testing::internal::GetCapturedStderr();
        // The deleted macro must not return through the rebuild, which reads the macro files.
        EXPECT_THAT(listed_names(), ElementsAre("three", "one")) << damage;
        // Two files now: the second repair must choose a free name and leave the first set-aside
        // file alone.
        EXPECT_EQ(set_aside().size(), 2u) << damage;
    }
}

// An index beyond its bound is never read whole: the list fails with the bound, a save
// moves it aside and rebuilds, as for one that does not parse.
TEST_F(MacroStoreTest, IndexBeyondItsBoundIsRefusedThenMovedAside) {
    auto one = saved("one");
    const auto index = folder() / "index.json";
    // Makes the index one byte longer than the bound by extending it with zero bytes, which is
    // quick because no content is written.
    std::filesystem::resize_file(index, read_limits::kLibraryFile + 1);
    EXPECT_EQ(MacroStore::list().error().message,
              "ファイルが上限（1024MB）を超えているため読み込めません: " + index.string());
    ::testing::internal::CaptureStderr();
    auto two = saved("two");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, HasSubstr("[macro_store] ファイルが上限（1024MB）"));
    // The rebuild found "one" in its macro file, so nothing is missing from the list although the
    // old index was not used.
    EXPECT_THAT(listed_names(), ElementsAre("two", "one"));
    bool kept = false;
    for (const auto& name : names_in(folder())) {
        if (name.starts_with("index.json.bad-")) {
            // Compares the size, which shows that the whole file was moved without reading a
            // gigabyte back.
            kept = std::filesystem::file_size(folder() / name) == read_limits::kLibraryFile + 1;
        }
    }
    EXPECT_TRUE(kept);
}

TEST_F(MacroStoreTest, UnreadableIndexIsNeverReplaced) {
    auto macro = saved("m");
    std::filesystem::remove(folder() / "index.json");
    // Unlike a damaged index, a folder in its place is not moved aside: the delete returns the
    // system's error and leaves it, content included.
    block_with_folder(folder() / "index.json");
    auto result = MacroStore::remove(macro.id);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "index.json" / "blocker"));
    EXPECT_EQ(MacroStore::list().error().message, "Is a directory");
}

TEST_F(MacroStoreTest, HeldWriteLockKeepsOtherWritersOutUntilReleased) {
    auto macro = saved("original");
    // Written by one thread and read by the other, hence atomic.
    std::atomic<bool> other_done{false};
    // Declared outside the block so that it is joined after the lock has been released. Joining
    // while the lock is held would wait for a thread that is itself waiting for the lock.
    std::thread other;
    {
        auto lock = MacroStore::lock_for_write();
        ASSERT_TRUE(lock.ok());
        other = std::thread([&] {
            // This save is called without a lock and so has to obtain it by itself, which keeps it
            // waiting until the block ends.
            auto newcomer = make_macro("newcomer");
            EXPECT_TRUE(MacroStore::save(newcomer).ok());
            other_done = true;
        });
        // A read-modify-write under the lock: the other writer cannot slip in between.
        auto loaded = MacroStore::load(macro.id);
        ASSERT_TRUE(loaded.ok());
        // Gives the other thread time to reach the lock. A slow start could hide a missing lock
        // but cannot make a working one fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(other_done.load());
        loaded->name = "renamed";
        // Passing the lock makes the save run under the one already held.
        ASSERT_TRUE(MacroStore::save(*lock, *loaded).ok());
        EXPECT_FALSE(other_done.load());
        // Listing works while the write lock is held, so readers do not wait for it. The newcomer
        // is still absent.
        EXPECT_THAT(listed_names(), ElementsAre("renamed"));
    }
    other.join();
    EXPECT_TRUE(other_done.load());
    // The newcomer comes first because its save finished, and was stamped, after the rename.
    EXPECT_THAT(listed_names(), ElementsAre("newcomer", "renamed"));

    auto lock = MacroStore::lock_for_write();
    ASSERT_TRUE(lock.ok());
    ASSERT_TRUE(MacroStore::remove(*lock, macro.id).ok());
    EXPECT_THAT(listed_names(), ElementsAre("newcomer"));
}

// Saves and deletes in bulk leave the store as the same calls one after the other would.
TEST_F(MacroStoreTest, BulkSavesAndDeletesMatchOneAfterTheOther) {
    const auto existing = saved("existing");
    auto a = make_macro("a", 3), b = make_macro("b"), c = make_macro("c");
    // A copy with the same identifier, so the batch mixes one replacement with three new macros.
    auto replaced = existing;
    replaced.name = "replaced";
    // Pointers, because a save stamps the caller's records; the comparison of the loaded macro
    // with a below depends on that.
    std::vector<MacroData*> batch = {&a, &replaced, &b, &c};
    {
        auto lock = MacroStore::lock_for_write();
        ASSERT_TRUE(MacroStore::save_many(*lock, batch).ok());
    }
    // A later record in the batch ends up nearer the front, so the list is the batch read
    // backwards: a, replaced, b, c becomes c, b, replaced, a.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"c", "b", "replaced", "a"}));
    EXPECT_EQ(*MacroStore::load(a.id), a);
    // Position 3 is a, which was made with three events.
    EXPECT_EQ(MacroStore::list()->at(3).event_count, 3u);
    EXPECT_FALSE(any_temporary_in(folder()));

    // Two records of one identifier: the later one stays, as saved one after the other.
    auto twin = b;
    twin.name = "b again";
    // The first of the two is already stored, so this batch meets b in the index and again within
    // itself.
    batch = {&b, &twin};
    {
        auto lock = MacroStore::lock_for_write();
        ASSERT_TRUE(MacroStore::save_many(*lock, batch).ok());
    }
    EXPECT_EQ(MacroStore::load(b.id)->name, "b again");
    // One entry remains for the shared identifier and has moved to the front; the others keep
    // their order.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"b again", "c", "replaced", "a"}));

    // The last identifier belongs to no macro, which a bulk delete accepts as a single delete
    // does.
    const std::vector<std::string> ids = {a.id, c.id, "aaaaaaaa-0000-4000-8000-0000000000ff"};
    {
        auto lock = MacroStore::lock_for_write();
        ASSERT_TRUE(MacroStore::remove_many(*lock, ids).ok());
    }
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"b again", "replaced"}));
    EXPECT_FALSE(std::filesystem::exists(folder() / (a.id + ".json")));
}

// At the first record that fails, those before it are saved and listed, those after it are
// neither, and nothing they wrote is left behind.
TEST_F(MacroStoreTest, BulkSaveStopsAtTheFirstFailure) {
    // The failure is arranged at c, so two records come before it and one after.
    auto a = make_macro("a"), b = make_macro("b"), c = make_macro("c"), d = make_macro("d");
    ASSERT_TRUE(MacroStore::ensure_dir().ok());
    struct Case {
        std::string blocked;  // file name made a folder
        std::string message;
    };
    // Blocks c once at the write of its temporary file and once at the rename. The messages are
    // compared as prefixes because the second is followed by the system's text.
    const std::vector<Case> cases = {
        {c.id + ".json.tmp", "マクロ一時ファイルの書き込みに失敗しました"},
        {c.id + ".json", "マクロファイルのアトミック書き込みに失敗しました: "},
    };
    for (const auto& item : cases) {
        std::filesystem::remove_all(folder());
        ASSERT_TRUE(MacroStore::ensure_dir().ok());
        block_with_folder(folder() / item.blocked);
        std::vector<MacroData*> batch = {&a, &b, &c, &d};
        // Held until the end of the round and released before the next round asks for it again.
        auto lock = MacroStore::lock_for_write();
        auto saved_all = MacroStore::save_many(*lock, batch);
        ASSERT_FALSE(saved_all.ok());
        EXPECT_TRUE(saved_all.error().message.starts_with(item.message))
            << saved_all.error().message;
        // The call reports a failure, yet the index lists a and b. Without that step their files
        // would exist but not be listed.
        EXPECT_EQ(listed_names(), (std::vector<std::string>{"b", "a"}));
        EXPECT_FALSE(std::filesystem::exists(folder() / (d.id + ".json")));
        // No temporary file for d may remain, whether or not the bulk save had begun to prepare it
        // before c failed.
        EXPECT_FALSE(std::filesystem::exists(folder() / (d.id + ".json.tmp")));
    }

    // A bulk delete that meets a file it cannot remove keeps what it removed before.
    std::filesystem::remove_all(folder());
    std::vector<MacroData*> batch = {&a, &b, &c};
    {
        auto lock = MacroStore::lock_for_write();
        ASSERT_TRUE(MacroStore::save_many(*lock, batch).ok());
    }
    // Swaps b's file for a folder with content, which cannot be removed like a file.
    std::filesystem::remove(folder() / (b.id + ".json"));
    block_with_folder(folder() / (b.id + ".json"));
    const std::vector<std::string> ids = {a.id, b.id, c.id};
    auto lock = MacroStore::lock_for_write();
    auto deleted = MacroStore::remove_many(*lock, ids);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().message, "マクロファイルの削除に失敗しました");
    // The index has lost a although the call failed, in step with the removed file. The entry of b
    // stays, and c, which comes after the failure, is untouched.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"c", "b"}));
}

}  // namespace
}  // namespace dovrenik
