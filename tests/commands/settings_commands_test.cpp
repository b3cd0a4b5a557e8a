/*
 * Sends the settings commands through the router and compares the places where a setting lives:
 * the file, the record in memory and the recorder's own values. A setter checks its argument,
 * changes the record in memory, writes the whole record to the file and then passes the value on
 * where the recorder needs it. A refused argument therefore changes nothing, while a failed write
 * leaves memory ahead of both the file and the recorder. Each test has its own configuration and
 * router.
 */
#include "commands/settings_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_test_support.hpp"

namespace dovrenik {
namespace {

using testing_support::RouterFixture;
using testing_support::TemporaryConfig;

// Builds the exact file text: two blanks of indent, fixed key order, no line break at the end.
// Numbers are passed as text so that their spelling is compared too, such as 1.0 instead of 1.
// Names are inserted without escaping.
std::string settings_text(const std::string& record, const std::string& play,
                          const std::string& pause, const std::string& threshold,
                          const std::string& interval, const std::string& relative,
                          const std::string& port) {
    return "{\n  \"record_hotkey\": \"" + record + "\",\n  \"play_hotkey\": \"" + play +
           "\",\n  \"pause_hotkey\": \"" + pause + "\",\n  \"find_image_threshold\": " + threshold +
           ",\n  \"mouse_move_interval_ms\": " + interval +
           ",\n  \"use_relative_coords\": " + relative + ",\n  \"mcp_port\": " + port + "\n}";
}

class SettingsCommands : public ::testing::Test {
  protected:
    TemporaryConfig config;
    RouterFixture route;
    // Refers into the router's state, so it has to be declared after the router, which is built
    // first.
    RecorderShared& recorder = route.state.recorder->shared();
};

// No settings file has been written yet, so these are the defaults, answered as compact JSON.
TEST_F(SettingsCommands, GetSettingsAnswersTheRecordInItsKeyOrder) {
    EXPECT_EQ(route("get_settings"),
              R"({"record_hotkey":"F9","play_hotkey":"F5","pause_hotkey":"F6",)"
              R"("find_image_threshold":0.85,"mouse_move_interval_ms":0,)"
              R"("use_relative_coords":false,"mcp_port":39000})");
}

TEST_F(SettingsCommands, EachSetterWritesTheWholeRecord) {
    EXPECT_EQ(route("set_record_hotkey", R"({"key":"f8"})"), "null");
    EXPECT_EQ(config.read_settings_file(),
              settings_text("f8", "F5", "F6", "0.85", "0", "false", "39000"));
    EXPECT_EQ(recorder.record_hotkey_vk, 119u);  // the name as sent, the code of F8

    EXPECT_EQ(route("set_play_hotkey", R"({"key":"Escape"})"), "null");
    EXPECT_EQ(recorder.play_hotkey_vk, 27u);
    EXPECT_EQ(route("set_pause_hotkey", R"({"key":"f8"})"), "null");  // same key as record
    EXPECT_EQ(recorder.pause_hotkey_vk, 119u);
    EXPECT_EQ(config.read_settings_file(),
              settings_text("f8", "Escape", "f8", "0.85", "0", "false", "39000"));

    // The value does not fit the recorder's 32 bits. The recorder gets the largest value that
    // does, whereas a plain cast would wrap to 705032704; the file keeps the number as sent.
    EXPECT_EQ(route("set_mouse_move_interval", R"({"ms":5000000000})"), "null");
    EXPECT_EQ(recorder.mouse_move_interval, 4'294'967'295u);
    // A whole number is accepted for the threshold and is written as 1.0.
    EXPECT_EQ(route("set_find_image_threshold", R"({"threshold":1})"), "null");
    EXPECT_EQ(route("set_relative_coords_mode", R"({"enabled":true})"), "null");
    EXPECT_EQ(route("set_mcp_port", R"({"port":65535})"), "null");
    EXPECT_EQ(config.read_settings_file(),
              settings_text("f8", "Escape", "f8", "1.0", "5000000000", "true", "65535"));
    EXPECT_EQ(route("get_settings"),
              R"({"record_hotkey":"f8","play_hotkey":"Escape","pause_hotkey":"f8",)"
              R"("find_image_threshold":1.0,"mouse_move_interval_ms":5000000000,)"
              R"("use_relative_coords":true,"mcp_port":65535})");

    // The limit does not stick: a later small value reaches the recorder unchanged.
    EXPECT_EQ(route("set_mouse_move_interval", R"({"ms":0})"), "null");
    EXPECT_EQ(recorder.mouse_move_interval, 0u);
}

TEST_F(SettingsCommands, RefusedArgumentsChangeNothing) {
    struct Case {
        std::string command, args, message;
    };
    const std::vector<Case> cases = {
        {"set_record_hotkey", R"({"key":"NoSuchKey"})", "不明なキー: NoSuchKey"},
        {"set_play_hotkey", R"({"key":" F5"})", "不明なキー:  F5"},  // names are not trimmed
        {"set_pause_hotkey", R"({"key":""})", "不明なキー: "},
        // Keys the language has no name for, and the code form that the key statements
        // take besides the names, are no hot keys.
        {"set_record_hotkey", R"({"key":"NUMPAD1"})", "不明なキー: NUMPAD1"},
        {"set_play_hotkey", R"({"key":"RALT"})", "不明なキー: RALT"},
        {"set_pause_hotkey", R"({"key":"NUMLOCK"})", "不明なキー: NUMLOCK"},
        {"set_record_hotkey", R"({"key":","})", "不明なキー: ,"},
        {"set_play_hotkey", R"({"key":"VK_0xA4"})", "不明なキー: VK_0xA4"},
        {"set_find_image_threshold", R"({"threshold":1.000001})",
         "閾値は 0.0〜1.0 の範囲で指定してください"},
        {"set_find_image_threshold", R"({"threshold":-0.1})",
         "閾値は 0.0〜1.0 の範囲で指定してください"},
        {"set_mcp_port", R"({"port":0})", "ポート番号は 1024 以上を指定してください"},
        {"set_mcp_port", R"({"port":1023})", "ポート番号は 1024 以上を指定してください"},
    };
    // All cases run against the same router, so a change by any of them would still be visible in
    // the checks after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(route(c.command, c.args), "ERR " + c.message) << c.command << " " << c.args;
    }
    // The file does not even exist, so no refused call got as far as writing.
    EXPECT_FALSE(std::filesystem::exists(config.settings_file()));
    EXPECT_EQ(route.state.settings.copy(), AppSettings{});
    // 120, 116 and 117 are the codes of the default keys F9, F5 and F6.
    EXPECT_EQ(recorder.record_hotkey_vk, 120u);
    EXPECT_EQ(recorder.play_hotkey_vk, 116u);
    EXPECT_EQ(recorder.pause_hotkey_vk, 117u);
}

TEST_F(SettingsCommands, BoundaryValuesAreAccepted) {
    EXPECT_EQ(route("set_find_image_threshold", R"({"threshold":0.0})"), "null");
    // Negative zero compares equal to zero, so it passes the lower bound.
    EXPECT_EQ(route("set_find_image_threshold", R"({"threshold":-0.0})"), "null");
    EXPECT_EQ(route("set_find_image_threshold", R"({"threshold":1.0})"), "null");
    EXPECT_EQ(route("set_mcp_port", R"({"port":1024})"), "null");
    EXPECT_EQ(route.state.settings.copy().mcp_port, 1024);
}

TEST_F(SettingsCommands, AFailedWriteKeepsTheChangeInMemoryOnly) {
    ASSERT_EQ(route("set_record_hotkey", R"({"key":"F7"})"), "null");
    // Taken after a successful write, so that the comparison further down has a real earlier
    // state.
    const std::string before = config.read_settings_file();
    config.break_writes();
    std::string answer = route("set_record_hotkey", R"({"key":"F8"})");
    EXPECT_THAT(answer, testing::StartsWith("ERR "));
    // The error stays on one line, even though its wording depends on the system.
    EXPECT_THAT(answer, testing::Not(testing::HasSubstr("\n")));
    EXPECT_EQ(route.state.settings.copy().record_hotkey, "F8");  // memory changed
    EXPECT_EQ(recorder.record_hotkey_vk, 118u);                  // recorder kept F7
    EXPECT_THAT(route("set_find_image_threshold", R"({"threshold":0.9})"),
                testing::StartsWith("ERR "));
    // The new threshold is answered although its write failed, because the command reads memory
    // and not the file.
    EXPECT_THAT(route("get_settings"), testing::HasSubstr(R"("find_image_threshold":0.9)"));

    config.restore_writes();
    EXPECT_EQ(config.read_settings_file(), before);  // the file kept its old content
    // The next successful setter writes the whole record, the earlier changes included.
    ASSERT_EQ(route("set_mcp_port", R"({"port":40000})"), "null");
    // Only the port was set by this call, yet F8 and 0.9 from the two failed writes reach the file
    // with it.
    EXPECT_EQ(config.read_settings_file(),
              settings_text("F8", "F5", "F6", "0.9", "0", "false", "40000"));
    EXPECT_EQ(recorder.record_hotkey_vk, 118u);  // still F7 until the next start
}

TEST_F(SettingsCommands, OverlappingSettersLoseNoChange) {
    std::vector<std::future<std::string>> answers;
    for (int port = 2000; port < 2020; ++port) {
        // The async policy forces a separate thread for each call, so the setters really overlap.
        // The port is captured by value because the loop variable goes on changing.
        answers.push_back(std::async(std::launch::async, [this, port] {
            return route("set_mcp_port", "{\"port\":" + std::to_string(port) + "}");
        }));
    }
    answers.push_back(std::async(std::launch::async, [this] {
        return route("set_relative_coords_mode", R"({"enabled":true})");
    }));
    // get() waits for its call to finish, so the file is read only after every setter is done.
    for (auto& answer : answers) EXPECT_EQ(answer.get(), "null");
    auto written = nlohmann::json::parse(config.read_settings_file());
    // A setter that wrote back an outdated copy of the record would lose this flag.
    EXPECT_EQ(written["use_relative_coords"], true);
    // Which port comes last is left to the scheduler, so the test asks only that file and memory
    // agree on it.
    EXPECT_EQ(written["mcp_port"], route.state.settings.copy().mcp_port);
}

}  // namespace
}  // namespace dovrenik
