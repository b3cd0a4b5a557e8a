/*
 * Maps image names to .png files in one folder and lists, writes, deletes and reads them. Saving,
 * deleting and loading all get their path from image_path, so a refused name never reaches an
 * image file. Listing goes the other way, from file names back to image names. No state is kept
 * between calls: each one works out the folder again.
 */
#include "storage/image_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "common/text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/storage_paths.hpp"
#include "storage/store_lock.hpp"

namespace dovrenik::image_store {

namespace {

constexpr std::string_view kExtension = ".png";

// Control characters (NUL included) would make names that cannot be shown or typed and,
// for NUL, a path that the system cuts short. C0 and DEL are single bytes; the C1 range
// U+0080..U+009F is 0xC2 followed by 0x80..0x9F in UTF-8.
bool is_valid_name(std::string_view name) {
    // ".." is refused anywhere, so "a..b" fails too, while single dots pass: "v1.2" is accepted.
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        auto byte = static_cast<unsigned char>(name[index]);
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) return false;
        // The bound keeps a final 0xC2 from reading past the end. 0xC2 0x85 is refused; 0xC2 0xA0,
        // a no-break space, passes.
        if (byte == 0xC2 && index + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[index + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

// An empty answer means the file is not an image to list. The view points into file_name, which
// must outlive it: "cat.png" gives its first 7 - 4 = 3 bytes, "cat".
std::string_view stem_of_listed_file(std::string_view file_name) {
    // ".png" alone has no extension: a leading dot starts a hidden name, not an extension.
    if (file_name.size() <= kExtension.size() || !file_name.ends_with(kExtension)) return {};
    return file_name.substr(0, file_name.size() - kExtension.size());
}

}  // namespace

Result<std::filesystem::path> images_dir() {
    auto base = TRY(storage_paths::base_dir());
    return base / "images";
}

Result<std::filesystem::path> image_path(std::string_view name) {
    if (!is_valid_name(name)) {
        return Error(
            fmt::format("無効な画像名: '{}' （パス区切り文字や '..' は使用できません）", name));
    }
    auto folder = TRY(images_dir());
    // The extension is appended, not substituted, so "v1.2" becomes "v1.2.png". Joining an
    // absolute path would discard the folder; the refusal of "/" rules that out.
    return folder / (std::string(name) + std::string(kExtension));
}

Result<std::vector<ImageMeta>> list_images() {
    auto folder = TRY(images_dir());
    if (!atomic_file::status_readable(folder)) return std::vector<ImageMeta>{};
    std::vector<ImageMeta> images;
    for (const std::string& name : TRY(storage_paths::entry_names(folder))) {
        std::string_view stem = stem_of_listed_file(name);
        if (stem.empty() || !text::is_valid_utf8(stem)) continue;
        images.push_back(ImageMeta{std::string(stem), name});
    }
    // std::string compares bytes as unsigned values, which is the byte order wanted.
    std::stable_sort(
        images.begin(), images.end(),
        [](const ImageMeta& left, const ImageMeta& right) { return left.name < right.name; });
    return images;
}

Status save_image(std::string_view name, std::span<const std::uint8_t> png_bytes) {
    auto folder = TRY(images_dir());
    // The lock below is taken on this folder, so the folder has to exist first.
    TRY_STATUS(storage_paths::create_folders(folder.parent_path(), folder));
    auto path = TRY(image_path(name));
    constexpr std::string_view kSaveFailed = "画像の保存に失敗しました";
    // Held until the function returns, so it covers both the write and the rename.
    auto lock = FolderLock::acquire(folder);
    if (!lock) return Error(std::string(kSaveFailed), std::move(lock).error());
    std::string_view bytes(reinterpret_cast<const char*>(png_bytes.data()), png_bytes.size());
    return atomic_file::write_file(
        path, bytes,
        {kSaveFailed, kSaveFailed, atomic_file::RenameFailure::RemoveTemporaryWithCause});
}

Status delete_image(std::string_view name) {
    auto path = TRY(image_path(name));
    // Deleting an image that is not there succeeds, without taking the lock.
    if (!atomic_file::status_readable(path)) return {};
    constexpr std::string_view kDeleteFailed = "画像の削除に失敗しました";
    auto lock = FolderLock::acquire(path.parent_path());
    if (!lock) return Error(std::string(kDeleteFailed), std::move(lock).error());
    // The file can vanish between the check above and this call, for example through another
    // delete that held the lock first. ENOENT therefore counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Error(std::string(kDeleteFailed), atomic_file::system_error(errno));
    }
    return {};
}

Result<std::vector<std::uint8_t>> load_image_sync(std::string_view name) {
    auto path = TRY(image_path(name));
    auto bytes = atomic_file::read_bytes(path, read_limits::kImageFile);
    if (!bytes) {
        return Error(fmt::format("画像 '{}' が見つかりません", name), std::move(bytes).error());
    }
    return std::move(bytes).value();
}

}  // namespace dovrenik::image_store
