#pragma once
// Template images in base/images, one {name}.png each; the folder's content is the list.
// Bytes are stored and answered exactly as given: encoding and decoding PNG belong to the
// callers.
//
// Locking: save_image and delete_image hold a FolderLock on the images folder, so two
// saves of one name never share the temporary sibling. Readers take no lock: a save
// reaches {name}.png only by a rename.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::image_store {

// base/images, or "設定ディレクトリが取得できませんでした". Creates nothing.
Result<std::filesystem::path> images_dir();

// {images}/{name}.png. A name that is empty or holds "/", "\", "..", NUL or another
// control character is refused with
// "無効な画像名: '{name}' （パス区切り文字や '..' は使用できません）". Creates nothing.
Result<std::filesystem::path> image_path(std::string_view name);

// Entries named *.png (lower case) whose stem is UTF-8, sorted by name in byte order.
// A missing folder is an empty list; a folder that cannot be read is the system's text.
Result<std::vector<ImageMeta>> list_images();

// Creates the images folder (system's text on failure), then writes the bytes through a
// temporary sibling and a rename: "画像の保存に失敗しました" on failure.
Status save_image(std::string_view name, std::span<const std::uint8_t> png_bytes);

// Removes {name}.png when it exists: "画像の削除に失敗しました" on failure.
Status delete_image(std::string_view name);

// Blocking read of {name}.png: "画像 '{name}' が見つかりません" on any failure.
Result<std::vector<std::uint8_t>> load_image_sync(std::string_view name);

}  // namespace dovrenik::image_store
