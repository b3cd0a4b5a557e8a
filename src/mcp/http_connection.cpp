#include "mcp/http_connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace dovrenik::mcp {

Connection::Connection(UniqueFd fd, std::atomic<std::size_t>& open_count, HttpLimits limits,
                       MemoryBudget* budget)
    : socket(std::move(fd)),
      reader(limits),
      body_share(budget),
      since(SteadyClock::now()),
      open_(open_count) {}

Connection::~Connection() {
    socket.reset();
    release_slot();
    if (LeavingConnections* leaving = leaving_.load()) leaving->one_gone();
}

void Connection::release_slot() {
    if (counted_.exchange(false)) open_.fetch_sub(1);
}

void Connection::mark_leaving(LeavingConnections& leaving) {
    LeavingConnections* none = nullptr;
    if (leaving_.compare_exchange_strong(none, &leaving)) leaving.count.fetch_add(1);
}

void LeavingConnections::one_gone() {
    count.fetch_sub(1);
    if (waited_for.load()) {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }
}

void Connection::take_bytes(const char* data, std::size_t count) {
    reader.append({data, count});
    if (phase.load() == RequestPhase::Idle && !reader.idle()) {
        since = SteadyClock::now();
        phase = RequestPhase::Head;
    }
}

bool Connection::judged() const {
    RequestPhase now = phase.load();
    return now != RequestPhase::Idle && now != RequestPhase::Head;
}

bool Connection::closing() const {
    RequestPhase now = phase.load();
    return now == RequestPhase::Closing || now == RequestPhase::ClosingUnread;
}

EvictionStanding Connection::standing() const {
    RequestPhase now = phase.load();
    EvictionStanding standing;
    standing.activity = closing()                   ? Activity::Closing
                        : now == RequestPhase::Idle ? Activity::Idle
                                                    : Activity::InRequest;
    standing.trusted = trusted.load();
    standing.since = since.load();
    return standing;
}

void ConnectionSteps::judge_head(Connection& connection) const {
    connection.head = connection.reader.head();
    connection.verdict = handler_.judge_head(connection.head);
    connection.trusted = connection.verdict.trusted;
    connection.phase = RequestPhase::Judged;
}

bool ConnectionSteps::start_body(Connection& c) const {
    std::size_t body_limit = c.verdict.body_limit.value_or(limits_.request.body);
    auto declared = c.reader.declared_body_length();
    // Without the token a body beyond the limit is not read at all, nor asked for:
    // draining it would cost this side all that the peer chooses to send, and a peer that
    // writes it whole before reading still gets the refusal, from the socket buffers.
    bool left_unread = declared && *declared > body_limit && !c.trusted;
    c.phase = RequestPhase::Body;
    if (c.head.expects_continue() && !left_unread &&
        !send_bytes(c, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return false;
    }
    c.reader.read_body(body_limit, &c.body_share);
    return true;
}

void ConnectionSteps::begin_closing(Connection& connection, RequestPhase closing) const {
    ::shutdown(connection.socket.get(), SHUT_WR);
    connection.since = SteadyClock::now();
    connection.phase = closing;
}

bool ConnectionSteps::send_answer(Connection& connection, HttpAnswer answer, bool closes) const {
    // An answer is held until its peer has taken it, which a peer that never reads makes
    // as long as the answer deadline: it counts against the bytes in flight as a request's
    // body does, so such peers hold at most the budget together. One that finds no room
    // is dropped, and a short 503, which the peer may retry, goes in its place.
    std::string head = format_head(answer, closes);
    BudgetShare held(limits_.budget);
    if (!held.grow_to(head.size() + answer.body.size())) {
        answer = busy_answer_for_answer();
        head = format_head(answer, closes);
    }
    bool sent = send_formatted(connection, std::move(head), answer.body, closes);
    // Freed before its bytes are given back: the last bytes in flight to come back may
    // return the freed memory to the system, this answer's with it.
    std::string().swap(answer.body);
    held.release();
    return sent;
}

bool ConnectionSteps::send_formatted(Connection& connection, std::string head,
                                     std::string_view body, bool closes) const {
    if (!closes && connection.head.minor_version == 0) {
        // An HTTP/1.0 peer keeps the connection only when told so.
        head.insert(head.find("\r\n\r\n") + 2, "Connection: keep-alive\r\n");
    }
    return send_bytes(connection, head, body);
}

bool ConnectionSteps::send_bytes(Connection& connection, std::string_view bytes,
                                 std::string_view more) const {
    if (!connection.no_delay) {
        // Set before the first answer rather than at the accept: most connections pushed
        // out at the cap never get one.
        int on = 1;
        ::setsockopt(connection.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connection.no_delay = true;
    }
    // A peer without the token that lets its answers pile up unread gets no wait: its
    // connection ends rather than hold a worker.
    auto now = SteadyClock::now();
    return send_all(connection.socket.get(), bytes, more,
                    connection.trusted ? now + limits_.answer_deadline : now);
}

HttpAnswer ConnectionSteps::fault_answer(Connection& connection) const {
    const HttpFault& fault = connection.reader.fault();
    if (!fault.in_body) return plain_text_answer(fault.status, fault.description);
    // The framing was refused with the head: the head's own checks still come first.
    if (!connection.judged()) judge_head(connection);
    if (connection.phase.load() == RequestPhase::Judged && connection.verdict.early) {
        return std::move(*connection.verdict.early);
    }
    return handler_.answer_body_fault(connection.head, fault);
}

void ReturnedConnections::give_back(const ConnectionPtr& connection) {
    if (stopping_.load() || connection->holder.load() == Holder::Evicted) return;
    {
        std::lock_guard lock(mutex_);
        returned_.push_back(connection);
    }
    std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

std::vector<ConnectionPtr> ReturnedConnections::take_all() {
    std::vector<ConnectionPtr> taken;
    std::lock_guard lock(mutex_);
    taken.swap(returned_);
    return taken;
}

void ReturnedConnections::clear() {
    std::lock_guard lock(mutex_);
    returned_.clear();
}

}  // namespace dovrenik::mcp
