// The tools that read and change the library: macros, scripts, template images and the
// execution log.

#include <fmt/format.h>

#include "mcp/lookup.hpp"
#include "mcp/tool_arguments.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tools.hpp"
#include "script/parser.hpp"
#include "script/unicode.hpp"
#include "storage/execution_log.hpp"
#include "storage/image_store.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::mcp {

namespace {

constexpr std::size_t kScriptSizeLimitBytes = 524'288;

Error fail(std::string_view text) { return Error(std::string(text)); }

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// The size and syntax checks of create_script and update_script, made before anything
// is looked up or stored.
Status check_script_content(const std::string& content) {
    if (content.size() > kScriptSizeLimitBytes) {
        return fail(fmt::format("スクリプトのサイズが上限（{}KB）を超えています",
                                kScriptSizeLimitBytes / 1024));
    }
    auto parsed = parse(content);
    if (!parsed.ok()) return fail("構文エラー:\n" + format_parse_errors(parsed.errors()));
    return {};
}

}  // namespace

ToolResult tool_list_macros(ToolEnvironment&, const nlohmann::json&) {
    auto entries = macro_store::list_macros();
    if (!entries.ok()) return fail(entries.error().message);
    if (entries->empty()) return text_result("マクロがありません");
    std::vector<std::string> lines;
    for (const auto& entry : entries.value()) {
        lines.push_back(
            fmt::format("- {} (ID: {}, ステップ: {}件)", entry.name, entry.id, entry.event_count));
    }
    return text_result(join_lines(lines));
}

ToolResult tool_list_scripts(ToolEnvironment&, const nlohmann::json&) {
    auto entries = script_store::list_scripts();
    if (!entries.ok()) return fail(entries.error().message);
    if (entries->empty()) return text_result("スクリプトがありません");
    std::vector<std::string> lines;
    for (const auto& entry : entries.value()) {
        lines.push_back(fmt::format("- {} (ID: {})", entry.name, entry.id));
    }
    return text_result(join_lines(lines));
}

ToolResult tool_get_script(ToolEnvironment&, const nlohmann::json& arguments) {
    auto name_or_id = text_argument(arguments, "name_or_id");
    if (!name_or_id) return fail("name_or_id required");
    auto script = resolve_script(*name_or_id);
    if (!script.ok()) return fail(script.error().message);
    return text_result(fmt::format("# {}\n\n```\n{}\n```", script->name, script->content));
}

ToolResult tool_create_script(ToolEnvironment&, const nlohmann::json& arguments) {
    auto name = text_argument(arguments, "name");
    if (!name) return fail("name required");
    auto content = text_argument(arguments, "content");
    if (!content) return fail("content required");
    if (auto checked = check_script_content(*content); !checked.ok()) {
        return fail(checked.error().message);
    }
    ScriptData script = ScriptData::create(*name, *content);
    if (auto saved = script_store::save_script(script); !saved.ok()) {
        return fail(saved.error().message);
    }
    return text_result(
        fmt::format("スクリプト \"{}\" を作成しました (ID: {})", script.name, script.id));
}

ToolResult tool_update_script(ToolEnvironment&, const nlohmann::json& arguments) {
    auto name_or_id = text_argument(arguments, "name_or_id");
    if (!name_or_id) return fail("name_or_id required");
    auto content = text_argument(arguments, "content");
    if (!content) return fail("content required");
    if (auto checked = check_script_content(*content); !checked.ok()) {
        return fail(checked.error().message);
    }
    // The store's write lock spans the lookup and the save, so a concurrent writer of the
    // same script cannot slip in between and have its change overwritten.
    auto lock = script_store::lock_for_write();
    if (!lock.ok()) return fail(lock.error().message);
    auto script = resolve_script(*name_or_id);
    if (!script.ok()) return fail(script.error().message);
    script->content = std::move(*content);
    if (auto saved = script_store::save_script(lock.value(), script.value()); !saved.ok()) {
        return fail(saved.error().message);
    }
    return text_result(fmt::format("スクリプト \"{}\" を更新しました", script->name));
}

ToolResult tool_delete_macro(ToolEnvironment&, const nlohmann::json& arguments) {
    auto name_or_id = text_argument(arguments, "name_or_id");
    if (!name_or_id) return fail("name_or_id required");
    auto lock = macro_store::lock_for_write();
    if (!lock.ok()) return fail(lock.error().message);
    auto macro = resolve_macro(*name_or_id);
    if (!macro.ok()) return fail(macro.error().message);
    if (auto deleted = macro_store::delete_macro(lock.value(), macro->id); !deleted.ok()) {
        return fail(deleted.error().message);
    }
    return text_result(fmt::format("マクロ \"{}\" を削除しました。", macro->name));
}

ToolResult tool_delete_script(ToolEnvironment&, const nlohmann::json& arguments) {
    auto name_or_id = text_argument(arguments, "name_or_id");
    if (!name_or_id) return fail("name_or_id required");
    auto lock = script_store::lock_for_write();
    if (!lock.ok()) return fail(lock.error().message);
    auto script = resolve_script(*name_or_id);
    if (!script.ok()) return fail(script.error().message);
    if (auto deleted = script_store::delete_script(lock.value(), script->id); !deleted.ok()) {
        return fail(deleted.error().message);
    }
    return text_result(fmt::format("スクリプト \"{}\" を削除しました。", script->name));
}

ToolResult tool_list_images(ToolEnvironment&, const nlohmann::json&) {
    auto images = image_store::list_images();
    if (!images.ok()) return fail(images.error().message);
    if (images->empty()) {
        return text_result(
            "テンプレート画像がありません。UIの「テンプレート画像」パネルから登録してください。");
    }
    std::vector<std::string> lines;
    lines.push_back(fmt::format("テンプレート画像 ({}件):", images->size()));
    for (const auto& image : images.value()) {
        lines.push_back(fmt::format("  - {} (ファイル: {})", image.name, image.filename));
    }
    lines.emplace_back();
    lines.emplace_back("使用例: FIND_IMAGE <名前> bx by");
    return text_result(join_lines(lines));
}

ToolResult tool_get_execution_log(ToolEnvironment&, const nlohmann::json& arguments) {
    std::uint64_t limit = limit_argument(arguments);
    auto entries = execution_log::load_all();
    if (!entries.ok()) return fail(entries.error().message);
    std::vector<std::string> lines;
    for (const auto& entry : entries.value()) {
        if (lines.size() >= limit) break;
        lines.push_back(fmt::format("[{}] {} {} - {}", entry.started_at,
                                    unicode::to_upper(entry.target_type), entry.name,
                                    entry.status));
    }
    if (lines.empty()) return text_result("実行履歴はありません");
    return text_result(join_lines(lines));
}

}  // namespace dovrenik::mcp
