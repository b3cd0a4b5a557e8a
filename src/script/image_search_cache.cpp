/*
 * Keeps decoded templates in a small list ordered by use, comparing file bytes on each lookup so
 * that an unchanged image skips decoding and preparation.
 */
#include "script/image_search_cache.hpp"

#include <algorithm>

#include "engine/image/png_image.hpp"
#include "storage/image_store.hpp"

namespace dovrenik {

const PreparedTemplate* ImageSearchCache::template_for(std::string_view name) {
    // The file is read every time: only its bytes tell whether it changed.
    Result<std::vector<std::uint8_t>> file = image_store::load_image_sync(name);
    if (!file.ok()) return nullptr;
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.name == name; });
    if (found != entries_.end() && found->file == *file) {
        // Moves the hit to the back and keeps the others in order: A, B, C with a hit on A becomes
        // B, C, A.
        std::rotate(found, found + 1, entries_.end());
        return &entries_.back().prepared;
    }
    if (found != entries_.end()) entries_.erase(found);
    Result<RgbaImage> image = decode_png(*file);
    if (!image.ok()) return nullptr;
    std::optional<PreparedTemplate> prepared =
        prepare_template(image->pixels, image->width, image->height);
    if (!prepared) return nullptr;
    // The front entry is the least recently used; dropping it before the push keeps the list at
    // eight or fewer.
    if (entries_.size() >= kept_templates) entries_.erase(entries_.begin());
    entries_.push_back(Entry{std::string(name), std::move(*file), std::move(*prepared)});
    return &entries_.back().prepared;
}

}  // namespace dovrenik
