#pragma once
// One connection of the HTTP server as both its roles see it: the waiting thread, which
// accepts and watches every connection that is idle or sending slowly, and the workers,
// which read requests that come quickly and answer them. A connection is held by one of
// them at a time; the waiting thread still reads a held one's standing to choose whom the
// cap pushes out.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.hpp"
#include "mcp/eviction_order.hpp"
#include "mcp/http_request_reader.hpp"
#include "mcp/http_server.hpp"
#include "mcp/http_socket.hpp"
#include "mcp/memory_budget.hpp"

namespace dovrenik::mcp {

// Where the connection's present request stands.
enum class RequestPhase : std::uint8_t {
    Idle,       // between requests: no byte of one has come
    Head,       // bytes of a request have come; its head is not whole, or not judged yet
    Judged,     // the head is judged; neither its body nor an answer has begun
    Body,       // its body is being read, to be answered
    Skipping,   // answered early; its body passes unkept before the next request
    Answering,  // the handler has it
    Closing,    // the last answer is sent; what the peer still sends is dropped
    // As Closing, but a body its head announced beyond the limit is left unread: the
    // connection ends when the peer hangs up or the drain time ends.
    ClosingUnread,
};

// Who has the connection.
enum class Holder : std::uint8_t {
    WaitingThread,
    Queued,   // given to the workers, not yet taken by one
    Worker,   // a worker serves it (also while it is on its way back)
    Evicted,  // pushed out: whoever holds it lets it go
};

// How the waiting thread watches it (that thread's alone).
enum class Watch : std::uint8_t {
    None,     // not in the epoll set
    Watched,  // in it, for what comes
    Resting,  // in it for a hang-up or an error only, until the next tick
};

// Connections pushed out while a worker held them, whose descriptors that worker has yet
// to close: their slots are free at once, so the accepting waits while too many of them
// are still open (a starved worker can take long to see its connection go). The last one
// to go while the accepting waits wakes the waiting thread.
struct LeavingConnections {
    std::atomic<std::size_t> count{0};
    std::atomic<bool> waited_for{false};
    int wake_fd = -1;

    void one_gone();
};

struct Connection {
    Connection(UniqueFd fd, std::atomic<std::size_t>& open_count, HttpLimits limits,
               MemoryBudget* budget);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection no longer counts against the cap (it is closing or closed).
    void release_slot();
    // Pushed out while a worker holds it: counted in `leaving` until its descriptor closes.
    void mark_leaving(LeavingConnections& leaving);
    // Keeps bytes that came in; a request begins with its first byte.
    void take_bytes(const char* data, std::size_t count);
    // Judged, or further: its head has been read and decided on.
    bool judged() const;
    bool closing() const;
    EvictionStanding standing() const;

    UniqueFd socket;
    HttpRequestReader reader;
    HttpHead head;        // of the request being read or answered
    HeadVerdict verdict;  // of that head, once judged
    BudgetShare body_share;
    std::size_t drained = 0;
    bool peer_closed = false;  // the peer's sending has ended
    bool no_delay = false;     // TCP_NODELAY is set, before the first answer
    Watch watch = Watch::None;

    std::atomic<RequestPhase> phase{RequestPhase::Idle};
    std::atomic<Holder> holder{Holder::WaitingThread};
    std::atomic<bool> trusted{false};  // its last head carried a valid token
    std::atomic<SteadyClock::time_point> since;

  private:
    std::atomic<bool> counted_{true};
    std::atomic<std::size_t>& open_;
    std::atomic<LeavingConnections*> leaving_{nullptr};
};

using ConnectionPtr = std::shared_ptr<Connection>;

// The steps of serving a connection that either role takes.
class ConnectionSteps {
  public:
    ConnectionSteps(HttpHandler& handler, const HttpServerLimits& limits)
        : handler_(handler), limits_(limits) {}

    HttpHandler& handler() const { return handler_; }
    const HttpServerLimits& limits() const { return limits_; }

    void judge_head(Connection& connection) const;
    // Begins reading the body whose head was judged; false when the peer went away.
    bool start_body(Connection& connection) const;
    void begin_closing(Connection& connection, RequestPhase closing = RequestPhase::Closing) const;
    // Sends the answer, or a 503 in its place when the bytes in flight have no room for it.
    bool send_answer(Connection& connection, HttpAnswer answer, bool closes) const;
    // `bytes`, then `more`.
    bool send_bytes(Connection& connection, std::string_view bytes,
                    std::string_view more = {}) const;
    // The answer to the request that the reader could not read.
    HttpAnswer fault_answer(Connection& connection) const;

  private:
    bool send_formatted(Connection& connection, std::string head, std::string_view body,
                        bool closes) const;

    HttpHandler& handler_;
    const HttpServerLimits& limits_;
};

// Connections that workers hand back to the waiting thread, which the eventfd wakes.
class ReturnedConnections {
  public:
    ReturnedConnections(const UniqueFd& wake, const std::atomic<bool>& stopping)
        : wake_(wake), stopping_(stopping) {}
    // Nothing comes back once the server stops or the connection was pushed out.
    void give_back(const ConnectionPtr& connection);
    std::vector<ConnectionPtr> take_all();
    void clear();

  private:
    const UniqueFd& wake_;
    const std::atomic<bool>& stopping_;
    std::mutex mutex_;
    std::vector<ConnectionPtr> returned_;
};

}  // namespace dovrenik::mcp
