/*
 * Checks the image store through files in the "images" folder: names map to "<name>.png", bytes go
 * in and come out unchanged, and errors carry fixed texts. The name check guards the four
 * operations that take a name, while the listing judges directory entries by their own looser
 * rule, so it can show a name that loading refuses. Failures are produced by putting a file where
 * a folder belongs, or the reverse.
 */
#include "storage/image_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::ElementsAre;
using testing_support::StoreTest;

class ImageStoreTest : public StoreTest {
  protected:
    std::filesystem::path folder() const { return base() / "images"; }
    // Also checks that filename is the name plus ".png". A failed listing is recorded and gives an
    // empty vector.
    static std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        auto listed = image_store::list_images();
        EXPECT_TRUE(listed.ok());
        if (listed.ok()) {
            for (const auto& image : *listed) {
                EXPECT_EQ(image.filename, image.name + ".png");
                names.push_back(image.name);
            }
        }
        return names;
    }
};

// Joins the name by its length, so an embedded NUL or control character appears in the expected
// message unchanged.
std::string invalid_name_message(std::string_view name) {
    return "無効な画像名: '" + std::string(name) + "' （パス区切り文字や '..' は使用できません）";
}

TEST_F(ImageStoreTest, InvalidNamesAreRefusedByEveryOperation) {
    // The NUL row needs its explicit length: built from the bare literal, the string would end at
    // "a" and be a valid name. The last row is U+0085 in UTF-8, a control character beyond ASCII.
    const std::string names[] = {
        "",          "a/b",         "a\\b",    "..",
        "a..b",      "..hidden",    "x..",     std::string("a\0b", 3),
        "tab\there", "line\nbreak", "del\x7f", "c1\xc2\x85",
    };
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    for (const auto& name : names) {
        const std::string label = ::testing::PrintToString(name);
        EXPECT_EQ(image_store::image_path(name).error().message, invalid_name_message(name))
            << label;
        EXPECT_EQ(image_store::save_image(name, bytes).error().message, invalid_name_message(name))
            << label;
        EXPECT_EQ(image_store::delete_image(name).error().message, invalid_name_message(name))
            << label;
        EXPECT_EQ(image_store::load_image_sync(name).error().message, invalid_name_message(name))
            << label;
    }
    // save_image made the folder before it checked the name, and wrote nothing into it.
    EXPECT_TRUE(names_in(folder()).empty());
    // A single dot is allowed, and ".png" is appended without replacing what follows the dot.
    EXPECT_EQ(*image_store::image_path("a.b"), folder() / "a.b.png");
    EXPECT_EQ(*image_store::image_path("日本 語"), folder() / "日本 語.png");
}

TEST_F(ImageStoreTest, WithoutAFolderNothingIsThereAndNothingIsCreated) {
    EXPECT_TRUE(listed_names().empty());
    // Deleting an image that does not exist succeeds, whereas loading one is an error.
    EXPECT_TRUE(image_store::delete_image("a").ok());
    EXPECT_EQ(image_store::load_image_sync("a").error().message, "画像 'a' が見つかりません");
    EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(ImageStoreTest, SaveLoadReplaceDelete) {
    // The 0 and 255 show that content is handled as raw bytes; the one-byte replacement shows that
    // it need not be a PNG and that no tail of the longer file remains.
    const std::vector<std::uint8_t> first{0x89, 'P', 'N', 'G', 0, 255};
    const std::vector<std::uint8_t> second{7};
    ASSERT_TRUE(image_store::save_image("a.b", first).ok());
    EXPECT_EQ(*image_store::load_image_sync("a.b"), first);
    ASSERT_TRUE(image_store::save_image("a.b", second).ok());
    EXPECT_EQ(*image_store::load_image_sync("a.b"), second);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"a.b.png"});
    EXPECT_THAT(listed_names(), ElementsAre("a.b"));
    ASSERT_TRUE(image_store::delete_image("a.b").ok());
    EXPECT_TRUE(listed_names().empty());
    EXPECT_EQ(image_store::load_image_sync("a.b").error().message, "画像 'a.b' が見つかりません");
}

TEST_F(ImageStoreTest, ListingKeepsLowerCasePngInByteOrder) {
    for (const char* file : {"b.png", "a.png", "ab.png", "B.png", "upper.PNG", ".png", "x.png.tmp",
                             "notes.txt", "a..b.png", "\xff.png", "日本.png"}) {
        write_file(folder() / file, "x");
    }
    // Listing goes by name and not by type, so this folder appears as "folder".
    std::filesystem::create_directories(folder() / "folder.png");
    // Left out are the upper-case extension, the empty name, other extensions and the name that is
    // not UTF-8. In byte order "B" precedes "a", and "a..b" precedes "ab" because '.' sorts before
    // 'b'.
    EXPECT_THAT(listed_names(), ElementsAre("B", "a", "a..b", "ab", "b", "folder", "日本"));
    // Listed, but loading or deleting it through the store is refused.
    EXPECT_EQ(image_store::load_image_sync("a..b").error().message, invalid_name_message("a..b"));
    EXPECT_FALSE(image_store::delete_image("a..b").ok());
}

TEST_F(ImageStoreTest, FailureRows) {
    // Here the system's own text comes through without the store's wording.
    write_file(folder(), "a file where the folder should be");
    EXPECT_EQ(image_store::save_image("a", std::vector<std::uint8_t>{1}).error().message,
              "Not a directory");
    EXPECT_EQ(image_store::list_images().error().message, "Not a directory");
    std::filesystem::remove(folder());

    block_with_folder(folder() / "a.png.tmp");
    auto temporary = image_store::save_image("a", std::vector<std::uint8_t>{1});
    ASSERT_FALSE(temporary.ok());
    EXPECT_EQ(temporary.error().message, "画像の保存に失敗しました");
    std::filesystem::remove_all(folder() / "a.png.tmp");

    // The temporary file can now be written, but renaming it over a folder fails. The message
    // matches the one for a failed write, and the temporary file must be gone afterwards.
    block_with_folder(folder() / "a.png");
    auto renamed = image_store::save_image("a", std::vector<std::uint8_t>{1});
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().message, "画像の保存に失敗しました");
    EXPECT_FALSE(std::filesystem::exists(folder() / "a.png.tmp"));

    EXPECT_EQ(image_store::delete_image("a").error().message, "画像の削除に失敗しました");
    // The same folder counts as not found for a load, though the delete reported a failure.
    EXPECT_EQ(image_store::load_image_sync("a").error().message, "画像 'a' が見つかりません");
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "a.png" / "blocker"));
}

}  // namespace
}  // namespace dovrenik
