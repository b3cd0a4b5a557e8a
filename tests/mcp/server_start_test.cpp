// The server task's start: the port taken by another program, and the real player behind
// the run tools.

#include <gtest/gtest.h>

#include "engine/recording/recorder.hpp"
#include "mcp/engine_run_launcher.hpp"
#include "mcp_test_support.hpp"
#include "service/app_state.hpp"

namespace dovrenik::mcp::testing {
namespace {

class FakeApp : public AppHandle {
  public:
    void emit(std::string_view name, std::string payload_json) override {
        events.emit(name, std::move(payload_json));
    }
    WindowControl* windows() override { return nullptr; }
    void run_on_main(std::function<void()> task) override { task(); }
    RecordingEvents events;
};

// A listening socket on a free loopback port, held for the test.
class TakenPort {
  public:
    TakenPort() {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(descriptor_, 1);
        socklen_t length = sizeof address;
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(descriptor_); }
    std::uint16_t port() const { return port_; }

  private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

// A refused port ends the server task: one line, one event, no further try, so the port
// stays unserved after the other program lets it go.
TEST(ServerStart, APortInUseEndsTheTaskAndStaysUnservedAfterItFrees) {
    PrivateFolders folders;
    std::optional<TakenPort> taken(std::in_place);
    const std::uint16_t port = taken->port();
    AppSettings settings;
    settings.mcp_port = port;
    AppState state(Recorder::create().first, settings);
    FakeApp app;
    McpToken token;
    FakeCaptureLayer capture;

    ::testing::internal::CaptureStderr();
    start(McpServices{app, state, token, capture});
    std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(
        printed,
        fmt::format("[MCP] ポート{}のバインドに失敗しました: Address already in use\n", port));
    auto events = app.events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "mcp_port_error");
    EXPECT_EQ(events[0].second,
              fmt::format(
                  "\"MCPサーバーのポート{}が使用中です。別のアプリが占有している可能性があります。"
                  "設定からポートを変更してdovrenikを再起動してください。\"",
                  port));
    // The token is not touched at start.
    EXPECT_FALSE(std::filesystem::exists(folders.token_file()));

    taken.reset();
    EXPECT_FALSE(ClientSocket(port).connected());
    EXPECT_EQ(app.events.events().size(), 1u);
}

TEST(ServerStart, ASecondServerCannotShareThePort) {
    ServerHarness running;
    ASSERT_EQ(running.post(R"({"jsonrpc":"2.0","method":"ping","id":1})").status, 200);

    UnboundServer second;
    auto bound = second.server.bind(running.port());
    ASSERT_FALSE(bound.ok());
    EXPECT_EQ(bound.error().message, "Address already in use");

    // The application's own start reports it as for any other program on the port.
    AppSettings settings;
    settings.mcp_port = running.port();
    AppState state(Recorder::create().first, settings);
    FakeApp app;
    ::testing::internal::CaptureStderr();
    start(McpServices{app, state, second.token, second.screen});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("[MCP] ポート{}のバインドに失敗しました: Address already in use\n",
                          running.port()));
    ASSERT_EQ(app.events.events().size(), 1u);
    EXPECT_EQ(app.events.events()[0].first, "mcp_port_error");
}

TEST(ServerStart, ARestartBindsWhileOldConnectionsLinger) {
    std::uint16_t port = 0;
    {
        ServerHarness first;
        port = first.port();
        // The server closes these connections first, so they linger on its side.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(first.post(R"({"jsonrpc":"2.0","method":"ping","id":1})").status, 200);
        }
    }
    UnboundServer again;
    auto bound = again.server.bind(port);
    EXPECT_TRUE(bound.ok()) << bound.error().message;
}

// The events of one name, in the order they were sent.
std::vector<std::string> payloads_of(const std::vector<std::pair<std::string, std::string>>& sent,
                                     const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [event, payload] : sent) {
        if (event == name) out.push_back(payload);
    }
    return out;
}

// Every run it starts sends what the page's own runs send, its stop event last.
TEST(EngineRunLauncher, RunsThroughTheEngineAndSendsItsEvents) {
    Player player;
    ScriptRunner script_runner;
    RecordingEvents events;
    EngineRunLauncher launcher(player, script_runner, events);
    MacroData macro = MacroData::create("quick");
    macro.events = {macro_event::Wait{1}, macro_event::Wait{60000}};
    EXPECT_EQ(launcher.start_macro(macro, 1.0, 1), StartOutcome::Started);
    // The stop is the last event a run sends; the limits only bound a hang.
    const auto ended = [&events](const std::string& stop_event) {
        const auto sent = events.events();
        return !sent.empty() && sent.back().first == stop_event;
    };
    // The playback cannot end before it is stopped.
    for (int i = 0; i < 6000 && payloads_of(events.events(), "playback_progress").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.flags().request_stop();
    for (int i = 0; i < 6000 && !ended("playback_stopped"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto sent = events.events();
    EXPECT_EQ(payloads_of(sent, "playback_stopped"), std::vector<std::string>{"\"quick\""});
    EXPECT_EQ(payloads_of(sent, "run_ended"),
              std::vector<std::string>{R"({"target_type":"macro","status":"stopped"})"});
    const auto progress = payloads_of(sent, "playback_progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_NE(progress.front().find("\"total\":2"), std::string::npos) << progress.front();
    EXPECT_EQ(sent.size(), 3u);
    const std::size_t before = sent.size();

    // A script of no statements runs and ends at once, with its stopped event.
    auto script = launcher.start_script("s", {}, 1.0, 1);
    ASSERT_TRUE(script.ok());
    EXPECT_EQ(script.value(), StartOutcome::Started);
    for (int i = 0; i < 6000 && !ended("script_stopped"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sent = events.events();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(payloads_of(sent, "script_stopped"), std::vector<std::string>{"\"s\""});
    EXPECT_EQ(payloads_of(sent, "run_ended"),
              std::vector<std::string>{R"({"target_type":"script","status":"ok"})"});
    EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{"script_stopped", "\"s\""}));
    EXPECT_FALSE(script_runner.flags().is_running);
}

}  // namespace
}  // namespace dovrenik::mcp::testing
