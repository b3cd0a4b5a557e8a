// The descriptors tools/list announces.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "mcp/protocol.hpp"
#include "mcp/tools.hpp"

namespace dovrenik::mcp {
namespace {

// The answer as agents have been given it: generating the catalogue from the contract
// description changes none of its bytes (a line feed at the file's end aside).
TEST(ToolCatalogue, AnswersTheAgreedTextByteForByte) {
    // Binary mode keeps line ends as they are in the file, which a comparison by bytes depends on.
    std::ifstream file(std::string(DOVRENIK_SOURCE_DIR) + "/tests/mcp/fixtures/tools_list.json",
                       std::ios::binary);
    // The test stops here when the file cannot be opened; otherwise the agreed text would be empty
    // and the failure would look like a changed catalogue.
    ASSERT_TRUE(file) << "tests/mcp/fixtures/tools_list.json";
    std::string agreed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Just one line feed is taken off, so a second one would make the comparison fail.
    if (!agreed.empty() && agreed.back() == '\n') agreed.pop_back();
    EXPECT_EQ(dump_compact(nlohmann::json{{"tools", list_tools()}}), agreed);
}

// Order counts as well as names, because DescriptorTexts picks tools by position: a tool inserted
// at the front would move run_script from 5 to 6.
TEST(ToolCatalogue, EighteenToolsInOrder) {
    auto tools = list_tools();
    std::vector<std::string> names;
    for (const auto& tool : tools) names.push_back(tool["name"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "list_macros", "list_scripts", "get_script", "create_script", "update_script",
                  "run_script", "run_macro", "stop_playback", "get_execution_log",
                  "get_scr_reference", "get_status", "get_macro", "macro_to_script", "list_images",
                  "delete_macro", "delete_script", "wait_for_completion", "capture_screen"}));
}

TEST(ToolCatalogue, DescriptorTexts) {
    auto tools = list_tools();
    // Object keys stand in alphabetical order in the expected text, so description precedes
    // inputSchema and name.
    EXPECT_EQ(
        dump_compact(tools[0]),
        R"({"description":"保存済みのRECマクロ一覧を返します。名前・ID・ステップ数が確認できます。","inputSchema":{"properties":{},"type":"object"},"name":"list_macros"})");
    EXPECT_EQ(
        dump_compact(tools[5]),
        R"({"description":"SCRスクリプトを実行します。実行は非同期で開始され、すぐに返ります。結果はget_execution_logで確認できます。","inputSchema":{"properties":{"loop_count":{"description":"繰り返し回数（デフォルト: 1、0=無限）","type":"integer"},"name_or_id":{"description":"スクリプト名またはID","type":"string"},"speed":{"description":"再生速度（デフォルト: 1.0、範囲: 0.1〜10.0）","type":"number"}},"required":["name_or_id"],"type":"object"},"name":"run_script"})");
    // Arrays keep the order they were given, so name has to come before content. Index 3 is
    // create_script; update_script, at 4, asks for name_or_id instead.
    EXPECT_EQ(dump_compact(tools[3]["inputSchema"]["required"]), R"(["name","content"])");
    EXPECT_EQ(dump_compact(tools[4]["inputSchema"]["required"]), R"(["name_or_id","content"])");
    // These are get_execution_log and wait_for_completion. Their single argument is optional, and
    // then the required key is absent altogether, not an empty array.
    for (int index : {8, 16}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tools[index]["inputSchema"]["properties"].size(), 1u);
        EXPECT_FALSE(tools[index]["inputSchema"].contains("required"));
    }
    EXPECT_EQ(
        dump_compact(tools[16]["inputSchema"]),
        R"({"properties":{"timeout_ms":{"description":"最大待機時間ミリ秒（デフォルト: 30000）","type":"integer"}},"type":"object"})");
    // Adjacent literals are joined into one text, so the space after base64 belongs to the
    // expected description.
    EXPECT_EQ(tools[17]["description"],
              "現在の画面をスクリーンショットしてbase64 "
              "PNG文字列で返します。現在の画面状態の確認や、FIND_IMAGE用のデバッグに使います。");
}

}  // namespace
}  // namespace dovrenik::mcp
