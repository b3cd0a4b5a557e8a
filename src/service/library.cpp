/*
 * Checks a script's size, a name and a description against the shared limits, answering an empty
 * Status when the value passes and a displayable error otherwise.
 */
#include "service/library.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace dovrenik::library {

Status check_script_size(std::string_view content) {
    // This limit is in bytes, and exactly 524288 still passes.
    if (content.size() > kMaxContentBytes) {
        return make_error(
            fmt::format("スクリプトのサイズが上限（{}KB）を超えています", kMaxContentBytes / 1024));
    }
    return {};
}

Status check_name(std::string_view noun, std::string_view name) {
    if (name.empty()) return make_error(fmt::format("{}名を空にすることはできません", noun));
    // Counted in code points, so 200 three-byte characters (600 bytes) pass.
    if (text::count_code_points(name) > kMaxNameLength) {
        return make_error(fmt::format("{}名は {} 文字以内にしてください", noun, kMaxNameLength));
    }
    return {};
}

Status check_description(std::string_view description) {
    if (text::count_code_points(description) > kMaxDescriptionLength) {
        return make_error(fmt::format("説明文は {} 文字以内にしてください", kMaxDescriptionLength));
    }
    return {};
}

}  // namespace dovrenik::library
