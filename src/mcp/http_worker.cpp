#include "mcp/http_worker.hpp"

namespace dovrenik::mcp {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// A worker that gets only crumbs of a request this many times in a row gives the
// connection back to the waiting thread: a trickling peer must not hold a thread.
constexpr std::size_t kSmallRead = 1024;
constexpr int kSmallReadsBeforeHandBack = 8;

// The request being answered, as the handler's waits see it: abandoned once its peer
// hangs up or ends its sending, once its connection is pushed out (which shuts the
// socket), or once the server stops.
class PeerWatch final : public RequestLife {
  public:
    PeerWatch(int socket, int stop_fd) : socket_(socket), stop_fd_(stop_fd) {}

    bool wait(std::chrono::milliseconds duration) const override {
        if (abandoned_.load()) return false;
        if (!wait_for_hang_up(socket_, duration, stop_fd_)) return true;
        abandoned_ = true;
        return false;
    }
    bool abandoned() const { return abandoned_.load(); }

  private:
    const int socket_;
    const int stop_fd_;
    mutable std::atomic<bool> abandoned_{false};
};

}  // namespace

void ConnectionWorker::hand_back(const ConnectionPtr& connection) const {
    returned_.give_back(connection);
}

void ConnectionWorker::close_gently(const ConnectionPtr& connection) const {
    steps_.begin_closing(*connection);
    hand_back(connection);
}

std::optional<HttpAnswer> ConnectionWorker::answer(Connection& c, std::string body) const {
    // A request whose peer was pushed out while it waited for its turn is dropped unread.
    if (c.holder.load() == Holder::Evicted || stopping_.load()) return std::nullopt;
    c.phase = RequestPhase::Answering;
    PeerWatch life(c.socket.get(), stop_signal_.get());
    HttpAnswer answer = steps_.handler().answer_request(c.head, c.verdict, std::move(body), life);
    if (life.abandoned() || c.holder.load() == Holder::Evicted) return std::nullopt;
    return answer;
}

bool ConnectionWorker::wait_for_more(Connection& c, int small_reads, bool taking_turns) const {
    const HttpServerLimits& limits = steps_.limits();
    // The rest of a body without the token is read by the waiting thread: such a peer
    // never holds a worker while it sends. Nor does one that got the token within the
    // turns of those without it: its next request comes back as urgent.
    if (!c.trusted || taking_turns) {
        return wait_readable(c.socket.get(), std::chrono::milliseconds(0));
    }
    if (c.phase.load() == RequestPhase::Idle) {
        return wait_readable(c.socket.get(), limits.trusted_wait, stop_signal_.get());
    }
    if (small_reads >= kSmallReadsBeforeHandBack) return false;
    if (SteadyClock::now() - c.since.load() > limits.request_deadline) {
        return false;  // the waiting thread answers 408
    }
    return wait_readable(c.socket.get(), limits.linger);
}

bool ConnectionWorker::act_on_head(const ConnectionPtr& connection) const {
    Connection& c = *connection;
    if (!c.verdict.early) return steps_.start_body(c);
    c.phase = RequestPhase::Skipping;
    // A peer that waits for "100 Continue" may send its body or not: what comes next
    // cannot be told from the next request, so the connection ends.
    bool body_pending =
        c.head.expects_continue() && c.reader.declared_body_length() != std::size_t{0};
    bool keep = c.head.keeps_alive() && !c.peer_closed && !body_pending;
    if (!steps_.send_answer(c, *c.verdict.early, !keep)) return false;
    if (!keep) {
        close_gently(connection);
        return false;
    }
    // The body is still on the wire before the next request.
    c.reader.skip_body();
    return true;
}

void ConnectionWorker::serve(const ConnectionPtr& connection, bool taking_turns) const {
    Connection& c = *connection;
    HttpRequestReader& reader = c.reader;
    char buffer[kReadChunk];
    int small_reads = 0;
    while (!stopping_.load()) {
        switch (reader.advance()) {
            case HttpRequestReader::Step::Head:
                if (c.phase.load() == RequestPhase::Head) steps_.judge_head(c);
                if (c.phase.load() != RequestPhase::Judged) continue;
                if (!act_on_head(connection)) return;
                continue;
            case HttpRequestReader::Step::Body: {
                std::string body = reader.take_body();
                bool keep = c.head.keeps_alive() && !c.peer_closed;
                if (c.phase.load() != RequestPhase::Skipping) {
                    auto answered = answer(c, std::move(body));
                    c.body_share.release();
                    if (!answered || !steps_.send_answer(c, std::move(*answered), !keep)) return;
                }
                if (!keep) return close_gently(connection);
                small_reads = 0;
                c.verdict = HeadVerdict{};
                c.since = SteadyClock::now();
                c.phase = reader.idle() ? RequestPhase::Idle : RequestPhase::Head;
                continue;
            }
            case HttpRequestReader::Step::Fault:
                c.body_share.release();
                (void)steps_.send_answer(c, steps_.fault_answer(c), true);
                return close_gently(connection);
            case HttpRequestReader::Step::NeedMore: {
                if (c.peer_closed || c.holder.load() == Holder::Evicted) return;
                if (!wait_for_more(c, small_reads, taking_turns)) return hand_back(connection);
                std::size_t count = 0;
                auto outcome = read_some(c.socket.get(), buffer, sizeof buffer, count);
                if (outcome == ReadOutcome::Failed) return;
                if (outcome == ReadOutcome::WouldBlock) return hand_back(connection);
                if (outcome == ReadOutcome::Closed) {
                    c.peer_closed = true;
                    continue;
                }
                small_reads = count < kSmallRead ? small_reads + 1 : 0;
                c.take_bytes(buffer, count);
                continue;
            }
        }
    }
}

}  // namespace dovrenik::mcp
