#pragma once
// One-line requests of local processes of this user on a listening Unix socket, each
// answered with one line. No peer delays the answer to another: one thread reads every
// connection as its bytes come, each line must arrive whole within its patience, a
// bounded number of connections wait for their line side by side, a bounded number of
// them from any one process (a new one pushes out that process's oldest, or, with every
// place taken, the oldest of the process holding the most), and answers run on threads
// of their own, a bounded number at a time (beyond that a request is answered "busy" at
// once).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace dovrenik {

class LineRequestServer {
  public:
    using Answer = std::function<std::string(std::string_view request)>;

    struct Limits {
        std::size_t longest_request = 256;
        // For the whole line, from the connection's acceptance.
        std::chrono::milliseconds line_patience{2000};
        std::size_t waiting_connections = 16;
        std::size_t waiting_per_peer = 4;
        std::size_t answers_at_once = 4;
    };

    static constexpr std::string_view busy_answer = "busy";

    // Serves `listening` (a listening socket) until the server is destroyed.
    static Result<std::unique_ptr<LineRequestServer>> start(UniqueFd listening, Answer answer,
                                                            Limits limits);
    static Result<std::unique_ptr<LineRequestServer>> start(UniqueFd listening, Answer answer) {
        return start(std::move(listening), std::move(answer), Limits{});
    }

    // Stops reading and accepting, then waits for the answers under way.
    ~LineRequestServer();
    LineRequestServer(const LineRequestServer&) = delete;
    LineRequestServer& operator=(const LineRequestServer&) = delete;

  private:
    struct State;
    explicit LineRequestServer(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace dovrenik
