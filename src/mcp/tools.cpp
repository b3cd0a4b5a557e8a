#include "mcp/tools.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <variant>

#include "mcp/tool_arguments.hpp"
#include "mcp/tool_bodies.hpp"

namespace dovrenik::mcp {

namespace {

enum class ArgumentKind { String, Integer, Number };
enum class Required { No, Yes };

struct ArgumentDescriptor {
    std::string_view name;
    ArgumentKind kind;
    std::string_view description;
    Required required;
};

using ToolBody = ToolResult (*)(ToolEnvironment&, const nlohmann::json&);
// A tool that waits is told when its request is abandoned.
using WaitingToolBody = ToolResult (*)(ToolEnvironment&, const nlohmann::json&, const RequestLife&);

struct ToolDescriptor {
    std::string_view name;
    std::string_view description;
    std::vector<ArgumentDescriptor> arguments;  // required ones in their `required` order
    std::variant<ToolBody, WaitingToolBody> body;
};

std::string_view kind_name(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::String:
            return "string";
        case ArgumentKind::Integer:
            return "integer";
        case ArgumentKind::Number:
            return "number";
    }
    return "string";
}

const std::vector<ToolDescriptor>& tool_table() {
    static const std::vector<ToolDescriptor> table = {
        {"list_macros",
         "保存済みのRECマクロ一覧を返します。名前・ID・ステップ数が確認できます。",
         {},
         tool_list_macros},
        {"list_scripts",
         "保存済みのSCRスクリプト一覧を返します。名前・IDが確認できます。",
         {},
         tool_list_scripts},
        {"get_script",
         "SCRスクリプトの内容を取得します。",
         {{"name_or_id", ArgumentKind::String, "スクリプト名またはID", Required::Yes}},
         tool_get_script},
        {"create_script",
         "新しいSCRスクリプトを作成します。get_scr_"
         "referenceでコマンド仕様を確認してから呼び出してください。",
         {{"name", ArgumentKind::String, "スクリプト名", Required::Yes},
          {"content", ArgumentKind::String, "SCRスクリプトの内容", Required::Yes}},
         tool_create_script},
        {"update_script",
         "既存のSCRスクリプトの内容を更新します。",
         {{"name_or_id", ArgumentKind::String, "スクリプト名またはID", Required::Yes},
          {"content", ArgumentKind::String, "新しいSCRスクリプトの内容", Required::Yes}},
         tool_update_script},
        {"run_script",
         "SCRスクリプトを実行します。実行は非同期で開始され、すぐに返ります。結果はget_execution_"
         "logで確認できます。",
         {{"name_or_id", ArgumentKind::String, "スクリプト名またはID", Required::Yes},
          {"speed", ArgumentKind::Number, "再生速度（デフォルト: 1.0、範囲: 0.1〜10.0）",
           Required::No},
          {"loop_count", ArgumentKind::Integer, "繰り返し回数（デフォルト: 1、0=無限）",
           Required::No}},
         tool_run_script},
        {"run_macro",
         "RECマクロを再生します。実行は非同期で開始され、すぐに返ります。",
         {{"name_or_id", ArgumentKind::String, "マクロ名またはID", Required::Yes},
          {"speed", ArgumentKind::Number, "再生速度（デフォルト: 1.0）", Required::No},
          {"loop_count", ArgumentKind::Integer, "繰り返し回数（デフォルト: 1）", Required::No}},
         tool_run_macro},
        {"stop_playback", "実行中のスクリプト・マクロを停止します。", {}, tool_stop_playback},
        {"get_execution_log",
         "最近の実行履歴を返します。run_script/run_macroの実行結果確認に使用してください。",
         {{"limit", ArgumentKind::Integer, "取得件数（デフォルト: 10）", Required::No}},
         tool_get_execution_log},
        {"get_scr_reference",
         "SCRスクリプトのコマンドリファレンスを返します。スクリプトを書く前に必ず確認してください"
         "。",
         {},
         tool_get_scr_reference},
        {"get_status",
         "アプリの現在の実行状態（アイドル・記録中・再生中・スクリプト実行中）を返します。run_"
         "script/run_macroを呼ぶ前に確認してください。",
         {},
         tool_get_status},
        {"get_macro",
         "RECマクロの詳細（ステップ一覧・遅延・キー/"
         "座標）を取得します。macro_to_scriptで変換する前に内容を確認するために使います。",
         {{"name_or_id", ArgumentKind::String, "マクロ名またはID", Required::Yes}},
         tool_get_macro},
        {"macro_to_script",
         "RECマクロをSCRスクリプトテキストに変換して返します。変換結果をcreate_"
         "scriptで保存するか、update_scriptで既存スクリプトに上書きできます。",
         {{"name_or_id", ArgumentKind::String, "マクロ名またはID", Required::Yes}},
         tool_macro_to_script},
        {"list_images",
         "FIND_IMAGE/WAIT_IMAGEコマンドで使用できるテンプレート画像の一覧を返します。",
         {},
         tool_list_images},
        {"delete_macro",
         "RECマクロを削除します。この操作は取り消せません。",
         {{"name_or_id", ArgumentKind::String, "マクロ名またはID", Required::Yes}},
         tool_delete_macro},
        {"delete_script",
         "SCRスクリプトを削除します。この操作は取り消せません。",
         {{"name_or_id", ArgumentKind::String, "スクリプト名またはID", Required::Yes}},
         tool_delete_script},
        {"wait_for_completion",
         "実行中のスクリプト/マクロが完了するまで待機します。run_script/"
         "run_macroの後に呼んで完了を確認するために使います。",
         {{"timeout_ms", ArgumentKind::Integer, "最大待機時間ミリ秒（デフォルト: 30000）",
           Required::No}},
         tool_wait_for_completion},
        {"capture_screen",
         "現在の画面をスクリーンショットしてbase64 "
         "PNG文字列で返します。現在の画面状態の確認や、FIND_IMAGE用のデバッグに使います。",
         {},
         tool_capture_screen},
    };
    return table;
}

// A required argument counts as given when its key holds a value of the declared kind.
bool is_given(const nlohmann::json& arguments, const ArgumentDescriptor& argument) {
    if (argument.kind == ArgumentKind::String) {
        return text_argument(arguments, argument.name).has_value();
    }
    if (!arguments.is_object()) return false;
    auto found = arguments.find(argument.name);
    if (found == arguments.end()) return false;
    return argument.kind == ArgumentKind::Number ? found->is_number() : found->is_number_integer();
}

nlohmann::json descriptor_json(const ToolDescriptor& tool) {
    nlohmann::json properties = nlohmann::json::object();
    nlohmann::json required = nlohmann::json::array();
    for (const auto& argument : tool.arguments) {
        properties[std::string(argument.name)] = {
            {"description", std::string(argument.description)},
            {"type", std::string(kind_name(argument.kind))}};
        if (argument.required == Required::Yes) required.push_back(std::string(argument.name));
    }
    nlohmann::json schema = {{"properties", std::move(properties)}, {"type", "object"}};
    if (!required.empty()) schema["required"] = std::move(required);
    return {{"description", std::string(tool.description)},
            {"inputSchema", std::move(schema)},
            {"name", std::string(tool.name)}};
}

}  // namespace

std::vector<nlohmann::json> list_tools() {
    std::vector<nlohmann::json> descriptors;
    descriptors.reserve(tool_table().size());
    for (const auto& tool : tool_table()) descriptors.push_back(descriptor_json(tool));
    return descriptors;
}

Result<nlohmann::json> call_tool(ToolEnvironment& environment, std::string_view name,
                                 const nlohmann::json& arguments, const RequestLife& request) {
    for (const auto& tool : tool_table()) {
        if (tool.name != name) continue;
        // Like the router for commands: a body never runs without what its row requires.
        for (const auto& argument : tool.arguments) {
            if (argument.required == Required::Yes && !is_given(arguments, argument)) {
                return make_error(fmt::format("{} required", argument.name));
            }
        }
        if (const auto* body = std::get_if<ToolBody>(&tool.body)) {
            return (*body)(environment, arguments);
        }
        return std::get<WaitingToolBody>(tool.body)(environment, arguments, request);
    }
    return make_error(fmt::format("Unknown tool: {}", name));
}

nlohmann::json text_result(std::string text) {
    return {{"content", nlohmann::json::array({{{"text", std::move(text)}, {"type", "text"}}})}};
}

}  // namespace dovrenik::mcp
