/*
 * Runs ScriptStore against a fresh config folder per test and checks both the files on disk and
 * the exact error texts. A save writes an item file and index.json, each through a temporary file
 * and a rename, and list takes names and order from that index. The failure tests put a file or
 * folder in the way of one step at a time, so the message shows how far the operation got. A
 * damaged index fails list, but the next save restores it.
 */
#include "storage/script_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/schema_json.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::StoreTest;

// The script store shares its body with the macro store (tested there in depth); these
// tests cover what differs: the folder, the index without a version, and the messages.
class ScriptStoreTest : public StoreTest {
  protected:
    std::filesystem::path folder() const { return base() / "scripts"; }
    // Uses EXPECT because ASSERT needs a void return; a failed save is recorded and the script is
    // still returned.
    static ScriptData saved(std::string name) {
        auto script = ScriptData::create(std::move(name), "CLICK 1 2\n");
        EXPECT_TRUE(ScriptStore::save(script).ok());
        return script;
    }
    static std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        auto listed = ScriptStore::list();
        EXPECT_TRUE(listed.ok());
        if (listed.ok()) {
            for (const auto& entry : *listed) names.push_back(entry.name);
        }
        return names;
    }
};

TEST_F(ScriptStoreTest, SaveLoadListDelete) {
    EXPECT_TRUE(listed_names().empty());
    // Nothing was saved yet, so it was the list call above that made the folder.
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_TRUE(ScriptStore::load_index(folder())->entries.empty());

    auto first = saved("first");
    auto second = saved("second");
    EXPECT_THAT(listed_names(), ElementsAre("second", "first"));
    EXPECT_EQ(*ScriptStore::load(first.id), first);
    EXPECT_EQ(ScriptStore::list()->at(1), ScriptMeta::from(first));
    // The index has the one key `entries` and no version.
    std::string index_text = read_file(folder() / "index.json");
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(index_text.rfind("{\n  \"entries\": [", 0), 0u) << index_text;
    EXPECT_EQ(index_text.find("version"), std::string::npos);

    // Saving an identifier that is already listed moves its entry to the front and adds no second
    // one.
    ASSERT_TRUE(ScriptStore::save(first).ok());
    EXPECT_THAT(listed_names(), ElementsAre("first", "second"));
    ASSERT_TRUE(ScriptStore::remove(first.id).ok());
    EXPECT_THAT(listed_names(), ElementsAre("second"));
    EXPECT_FALSE(std::filesystem::exists(folder() / (first.id + ".json")));
    EXPECT_FALSE(any_temporary_in(folder()));
}

TEST_F(ScriptStoreTest, IdentifierCheckUsesTheScriptMessages) {
    const std::string id = "../x";
    EXPECT_EQ(ScriptStore::load(id).error().message, "スクリプトファイルの読み込みに失敗: ../x");
    auto script = ScriptData::create("s", "");
    script.id = id;
    EXPECT_EQ(ScriptStore::save(script).error().message,
              "スクリプト一時ファイルの書き込みに失敗しました");
    EXPECT_EQ(ScriptStore::remove(id).error().message, "スクリプトファイルの削除に失敗しました");
    // The identifier is refused before any folder is made, so even the config folder is still
    // absent.
    EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(ScriptStoreTest, FailureRowsUseTheScriptMessages) {
    struct Row {
        std::function<void(const ScriptData&)> arrange;
        bool save;
        std::string message;
    };
    // block_with_folder puts a subfolder inside the folder it makes, so neither a rename onto it
    // nor a plain remove can succeed. The third and fifth rows share one blocker: save fails at
    // the rename, remove at the deletion.
    const std::vector<Row> rows = {
        {[&](const ScriptData&) { write_file(folder(), "file"); }, true,
         "スクリプト保存ディレクトリの作成に失敗しました"},
        {[&](const ScriptData& s) { block_with_folder(folder() / (s.id + ".json.tmp")); }, true,
         "スクリプト一時ファイルの書き込みに失敗しました"},
        {[&](const ScriptData& s) { block_with_folder(folder() / (s.id + ".json")); }, true,
         "スクリプトファイルのアトミック書き込みに失敗しました: Is a directory"},
        {[&](const ScriptData&) { block_with_folder(folder() / "index.json.tmp"); }, true,
         "スクリプトインデックス一時ファイルの書き込みに失敗"},
        {[&](const ScriptData& s) { block_with_folder(folder() / (s.id + ".json")); }, false,
         "スクリプトファイルの削除に失敗しました"},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(config_);
        // The script exists before arrange runs because some rows build the blocked path from its
        // id.
        auto script = ScriptData::create("s", "");
        std::filesystem::create_directories(base());
        row.arrange(script);
        auto result = row.save ? ScriptStore::save(script) : ScriptStore::remove(script.id);
        ASSERT_FALSE(result.ok()) << row.message;
        EXPECT_EQ(result.error().message, row.message);
    }
    std::filesystem::remove_all(config_);
    auto script = saved("s");
    // The real index file must go first: create_directories cannot make a folder where a regular
    // file stands.
    std::filesystem::remove(folder() / "index.json");
    block_with_folder(folder() / "index.json");
    EXPECT_EQ(ScriptStore::write_index(folder(), ScriptIndex{}).error().message,
              "スクリプトインデックスのアトミック書き込みに失敗: Is a directory");
    // A failed rename of the index cleans up its temporary file.
    EXPECT_FALSE(std::filesystem::exists(folder() / "index.json.tmp"));

    // Valid JSON of the wrong shape gives the parse message; once the file is gone, the read
    // message with the id appended takes over.
    write_file(folder() / (script.id + ".json"), "[]");
    EXPECT_EQ(ScriptStore::load(script.id).error().message,
              "スクリプトファイルの解析に失敗しました");
    std::filesystem::remove(folder() / (script.id + ".json"));
    EXPECT_EQ(ScriptStore::load(script.id).error().message,
              "スクリプトファイルの読み込みに失敗: " + script.id);
}

TEST_F(ScriptStoreTest, DamagedIndexFailsTheListButIsRebuiltBySave) {
    auto one = saved("one");
    write_file(folder() / "index.json", "");
    EXPECT_EQ(ScriptStore::list().error().message, "スクリプトインデックスの解析に失敗しました");
    ::testing::internal::CaptureStderr();
    auto two = saved("two");
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, HasSubstr("[script_store] インデックスファイルの解析に失敗しました。"
                                   "空のインデックスで続行します。\n"));
    // "one" is listed again although the index that held its entry was overwritten, so the save
    // must have recovered it from the item file.
    EXPECT_THAT(listed_names(), ElementsAre("two", "one"));
}

}  // namespace
}  // namespace dovrenik
