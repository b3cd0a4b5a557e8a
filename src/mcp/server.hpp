#pragma once
// The MCP endpoint: POST /mcp on 127.0.0.1 at one port, served until the process ends.

#include <cstddef>
#include <cstdint>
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
struct McpServices {
    AppHandle& app;
    AppState& state;
    McpToken& token;
    CaptureLayer& capture;
    RunLauncher* launcher = nullptr;
};

// Binds `server` to `port` once. Bound, it prints "[MCP] サーバー起動:
// http://127.0.0.1:{}/mcp"; refused, whatever the cause, it prints "[MCP] ポート{}の
// バインドに失敗しました: {}" and sends `mcp_port_error` to the page, and the port is left
// alone for the rest of the process: a port another program frees later stays unserved.
bool bind_or_report(McpServer& server, std::uint16_t port, EventSink& page);

// The body of the server task (blocks): reads mcp_port once under the settings lock,
// binds and serves; a refused port ends the task (bind_or_report).
void start(McpServices services);

}  // namespace dovrenik::mcp
