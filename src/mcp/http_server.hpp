#pragma once
// A small HTTP/1.1 server on the IPv4 loopback interface, built to stay answerable when
// some peers misbehave:
// - one thread accepts and waits on every connection that is idle or sending slowly, so a
//   slow peer costs a buffer, never a thread; a worker takes a connection with a valid
//   token from its head on while its request comes in quickly, one without it only once
//   its request has come whole, and answers it;
// - the request line and the head are capped (431), the body by the handler's limit; a
//   peer without a valid token whose head announces a body beyond its limit is refused
//   (413) at once and its body is never read, as draining it would cost this side all
//   that the peer sends: the connection ends when the peer hangs up or the drain time ends;
// - a request is charged what it holds: its body's memory is taken from the budget as the
//   bytes come, never for the length its head declares;
// - a request's head and body must arrive within one deadline, counted from its first
//   byte, not per read;
// - the open connections are capped; at the cap a new connection pushes out one, whatever
//   thread holds it, in the order of eviction_order.hpp; so are the serving threads, for
//   requests with a valid token too;
// - a request being answered learns when its peer hangs up (or is pushed out): a tool
//   that waits then ends and gives back its thread, its connection and its memory;
// - a peer without a valid token gets its answers only while it reads them: a write that
//   would wait ends its connection, so peers that never read cannot hold the workers;
// - the bodies being read and answered, and the answers until their peers have taken
//   them, are held within the budget of bytes in flight (503 beyond it), and an
//   allocation that fails ends one request, never the process;
// - the listening socket is bound exclusively (SO_REUSEADDR, never SO_REUSEPORT), so a
//   second process cannot share the port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "mcp/http_answer.hpp"
#include "mcp/http_request_reader.hpp"
#include "mcp/memory_budget.hpp"
#include "mcp/query_string.hpp"
#include "mcp/request_life.hpp"

namespace dovrenik::mcp {

// What the endpoint decides about a request once its head has come.
struct HeadVerdict {
    // An answer that ends the request before its body is read, or none to read it.
    std::optional<HttpAnswer> early;
    // The request carries a valid token: its connection is pushed out last at the cap.
    bool trusted = false;
    // The largest body this request may have; none: the limits' body size.
    std::optional<std::size_t> body_limit;
    // The parameters of the request's target, as read when the head was judged.
    QueryMap query;
};

// What the server asks of the endpoint. Calls come from several threads, concurrently.
class HttpHandler {
  public:
    virtual ~HttpHandler() = default;
    virtual HeadVerdict judge_head(const HttpHead& head) = 0;
    // A request whose head was judged without an early answer, with its whole body.
    // `life` tells a handler that waits when nobody waits for its answer any more.
    virtual HttpAnswer answer_request(const HttpHead& head, const HeadVerdict& verdict,
                                      std::string body, const RequestLife& life) = 0;
    // A body that could not be read (too large, broken framing), after its head passed.
    virtual HttpAnswer answer_body_fault(const HttpHead& head, const HttpFault& fault) = 0;
};

struct HttpServerLimits {
    HttpLimits request;
    std::size_t max_connections = 256;
    std::chrono::milliseconds request_deadline{10'000};
    std::chrono::milliseconds idle_timeout{60'000};
    std::chrono::milliseconds answer_deadline{30'000};
    // How long a worker waits for more of a request before the connection goes back to
    // the waiting thread.
    std::chrono::milliseconds linger{2};
    // How long the worker of a connection with a valid token waits for its next request:
    // an agent's calls then never queue behind the waiting thread's other peers.
    std::chrono::milliseconds trusted_wait{10'000};
    // Connections without a valid token served at the same time (0: no bound); the others
    // wait for their turn in the queue, not in a thread. Each is quick, but hundreds at
    // once would take the processor from an agent with the token.
    std::size_t untrusted_at_once = 0;
    // After an answer that closes the connection, what the peer still sends is read and
    // dropped for a while, so that it sees the answer instead of a reset (a body refused
    // for the size its head announced is left unread for that while instead).
    std::chrono::milliseconds drain_time{1'000};
    std::size_t drain_bytes = 4 << 20;
    // Bytes that the bodies of all requests in flight and the answers being sent may hold;
    // none: not bounded.
    MemoryBudget* budget = nullptr;
};

class HttpServer {
  public:
    explicit HttpServer(HttpHandler& handler, HttpServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port). The error is the system's text.
    Status bind_loopback(std::uint16_t port);
    std::uint16_t port() const;

    // Serves until stop(); an error when serving ended by itself.
    Status serve();
    void stop();

    std::size_t open_connections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dovrenik::mcp
