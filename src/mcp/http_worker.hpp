#pragma once
// What a worker thread does with the connection it was given: reads its requests while
// they come quickly, answers them, and gives the connection back to the waiting thread
// when the peer slows down or falls idle. A peer with a valid token keeps its worker
// between requests for a while, so that an agent's calls never queue behind the waiting
// thread's other peers.

#include <atomic>
#include <optional>
#include <string>

#include "mcp/http_connection.hpp"

namespace dovrenik::mcp {

class ConnectionWorker {
  public:
    // `stop_signal` becomes readable when the server stops.
    ConnectionWorker(const ConnectionSteps& steps, ReturnedConnections& returned,
                     const UniqueFd& stop_signal, const std::atomic<bool>& stopping)
        : steps_(steps), returned_(returned), stop_signal_(stop_signal), stopping_(stopping) {}

    // `taking_turns`: the connection came without a valid token, among the bounded turns
    // of such connections; it is never waited for.
    void serve(const ConnectionPtr& connection, bool taking_turns) const;

  private:
    void hand_back(const ConnectionPtr& connection) const;
    void close_gently(const ConnectionPtr& connection) const;
    // The head was judged: answers it early or begins its body. False when the
    // connection is done with.
    bool act_on_head(const ConnectionPtr& connection) const;
    // The request's answer, or none when nobody waits for it any more.
    std::optional<HttpAnswer> answer(Connection& connection, std::string body) const;
    bool wait_for_more(Connection& connection, int small_reads, bool taking_turns) const;

    const ConnectionSteps& steps_;
    ReturnedConnections& returned_;
    const UniqueFd& stop_signal_;
    const std::atomic<bool>& stopping_;
};

}  // namespace dovrenik::mcp
