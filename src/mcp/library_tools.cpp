// The tools that read and change the library: macros, scripts, template images and the
// execution log.

#include <fmt/format.h>

#include "common/text.hpp"
#include "mcp/tool_arguments.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tools.hpp"
#include "script/parser.hpp"
#include "service/library.hpp"
#include "storage/execution_log.hpp"
#include "storage/image_store.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::mcp {

namespace {

// Copies the text into the Error, so a temporary string may be passed.
Error fail(std::string_view text) { return Error(std::string(text)); }

// Puts a newline between lines but none after the last; an empty element therefore shows as a
// blank line.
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
    // The size comes first, so content refused for its size is never parsed.
    TRY_STATUS(library::check_script_size(content));
    auto parsed = parse(content);
    if (!parsed.ok()) return fail("構文エラー:\n" + format_parse_errors(parsed.errors()));
    return {};
}

}  // namespace

// The step count is taken from the list entry itself, so no macro is loaded here. An empty library
// is a normal answer, not an error.
ToolResult tool_list_macros(ToolEnvironment&, const ToolCall&) {
    auto entries = TRY(MacroStore::list());
    if (entries.empty()) return text_result("マクロがありません");
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& entry : entries) {
        lines.push_back(
            fmt::format("- {} (ID: {}, ステップ: {}件)", entry.name, entry.id, entry.event_count));
    }
    return text_result(join_lines(lines));
}

// Works like tool_list_macros, without a step count. The ID beside each name tells apart scripts
// that share one.
ToolResult tool_list_scripts(ToolEnvironment&, const ToolCall&) {
    auto entries = TRY(ScriptStore::list());
    if (entries.empty()) return text_result("スクリプトがありません");
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& entry : entries) {
        lines.push_back(fmt::format("- {} (ID: {})", entry.name, entry.id));
    }
    return text_result(join_lines(lines));
}

// The content goes out unchanged between the fences, under the name as a heading.
ToolResult tool_get_script(ToolEnvironment&, const ToolCall& call) {
    auto script = TRY(call.script());
    return text_result(fmt::format("# {}\n\n```\n{}\n```", script.name, script.content));
}

ToolResult tool_create_script(ToolEnvironment&, const ToolCall& call) {
    const std::string name = call.text("name");
    std::string content = call.text("content");
    TRY_STATUS(check_script_content(content));
    // Reached only with content that passed both checks. The success text is built after the save,
    // so a failed save returns its error instead.
    ScriptData script = ScriptData::create(name, content);
    TRY(ScriptStore::save(script));
    return text_result(
        fmt::format("スクリプト \"{}\" を作成しました (ID: {})", script.name, script.id));
}

ToolResult tool_update_script(ToolEnvironment&, const ToolCall& call) {
    std::string content = call.text("content");
    TRY_STATUS(check_script_content(content));
    const Target<ScriptData> target = call.script_target();
    // The lookup function is handed over rather than a record loaded beforehand, so finding,
    // changing and saving the script all belong to this one call.
    auto script = TRY(library::edit_locked<ScriptData>(
        target.name_or_id, target.find,
        [&content](ScriptData& found) -> Result<library::EditOutcome> {
            // Only the content is replaced here; the name stays. The move empties the captured
            // string, so this callback can do its work only once.
            found.content = std::move(content);
            return library::EditOutcome::Save;
        }));
    return text_result(fmt::format("スクリプト \"{}\" を更新しました", script.name));
}

ToolResult tool_delete_macro(ToolEnvironment&, const ToolCall& call) {
    const Target<MacroData> target = call.macro_target();
    // The record comes back from the deletion so that the answer can show the macro's name even
    // when the caller gave an ID.
    auto macro = TRY(library::delete_locked<MacroData>(target.name_or_id, target.find));
    return text_result(fmt::format("マクロ \"{}\" を削除しました。", macro.name));
}

// Takes the same path as tool_delete_macro, with the script's target and lookup.
ToolResult tool_delete_script(ToolEnvironment&, const ToolCall& call) {
    const Target<ScriptData> target = call.script_target();
    auto script = TRY(library::delete_locked<ScriptData>(target.name_or_id, target.find));
    return text_result(fmt::format("スクリプト \"{}\" を削除しました。", script.name));
}

ToolResult tool_list_images(ToolEnvironment&, const ToolCall&) {
    auto images = TRY(image_store::list_images());
    // With no images the answer says where to register one, since a bare empty list would not help
    // the caller further.
    if (images.empty()) {
        return text_result(
            "テンプレート画像がありません。UIの「テンプレート画像」パネルから登録してください。");
    }
    std::vector<std::string> lines;
    lines.push_back(fmt::format("テンプレート画像 ({}件):", images.size()));
    for (const auto& image : images) {
        lines.push_back(fmt::format("  - {} (ファイル: {})", image.name, image.filename));
    }
    // The empty line sets the usage example apart from the list: two images give five lines,
    // namely the heading, the two images, a blank and the example.
    lines.emplace_back();
    lines.emplace_back("使用例: FIND_IMAGE <名前> bx by");
    return text_result(join_lines(lines));
}

ToolResult tool_get_execution_log(ToolEnvironment&, const ToolCall& call) {
    // The limit is read before the log is loaded.
    std::uint64_t limit = limit_argument(call.arguments());
    auto entries = TRY(execution_log::load_all());
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& entry : entries) {
        // The whole log is loaded and cut here: with a limit of 20 and 50 entries, the first 20
        // are shown, in the order load_all gave them.
        if (lines.size() >= limit) break;
        lines.push_back(fmt::format("[{}] {} {} - {}", entry.started_at,
                                    text::to_upper(entry.target_type), entry.name, entry.status));
    }
    if (lines.empty()) return text_result("実行履歴はありません");
    return text_result(join_lines(lines));
}

}  // namespace dovrenik::mcp
