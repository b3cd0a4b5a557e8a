#pragma once
// The MCP endpoint: POST /mcp on 127.0.0.1 at one port, served until the process ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/app_handle.hpp"
#include "common/result.hpp"
#include "mcp/tool_environment.hpp"
#include "service/app_state.hpp"
#include "service/mcp_token.hpp"

namespace dovrenik::mcp {

// One HTTP server on the loopback interface with the endpoint's checks, CORS answers and
// JSON-RPC handler. Tests run it on a free port and stop it; the application serves with
// it for the life of the process.
class McpServer {
  public:
    McpServer(McpToken& token, ToolEnvironment& tools);
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port the system picks). The error is the system's
    // text.
    Status bind(std::uint16_t port);
    std::uint16_t port() const { return port_; }

    // Serves connections until stop(); an error when serving ended by itself.
    Status serve();
    void stop();

    // Connections open now, for tests of the connection cap.
    std::size_t open_connections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

// What the server task needs beside the application state: the page's event sink, the
// process's token and the screen's capture layer. Runs start through the engine's own
// player unless another launcher is given.
// Called between two tries to bind a refused port; false ends the tries.
using BindRetryPause = std::function<bool()>;

// The application's pause between tries: the port may be held only for a while, by a
// connection of another program in TIME-WAIT on it for instance.
inline constexpr std::chrono::seconds kBindRetryInterval{2};
BindRetryPause sleep_between_binds();

struct McpServices {
    AppHandle& app;
    AppState& state;
    McpToken& token;
    CaptureLayer& capture;
    RunLauncher* launcher = nullptr;
    BindRetryPause retry_pause = sleep_between_binds();
};

// Binds `server` to `port`. While the port is refused it tries again after each `pause`:
// the first refusal prints "[MCP] ポート{}のバインドに失敗しました: {}" and sends
// `mcp_port_error` to the page, once. Bound, it prints "[MCP] サーバー起動:
// http://127.0.0.1:{}/mcp" and, after a refusal, sends `mcp_port_ready`. False when the
// pause gave up first.
bool bind_retrying(McpServer& server, std::uint16_t port, EventSink& page,
                   const BindRetryPause& pause);

// The body of the server task (blocks): reads mcp_port once under the settings lock,
// binds, prints "[MCP] サーバー起動: http://127.0.0.1:{}/mcp" and serves. When the port
// cannot be bound it prints "[MCP] ポート{}のバインドに失敗しました: {}" and sends
// `mcp_port_error` to the page, once, and tries again after each `retry_pause` until the
// bind succeeds (then `mcp_port_ready` tells the page, after the start line) or the pause
// says to give up (then it returns).
void start(McpServices services);

}  // namespace dovrenik::mcp
