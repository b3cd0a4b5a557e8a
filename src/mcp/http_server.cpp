#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "mcp/connection_pool.hpp"
#include "mcp/http_socket.hpp"

namespace dovrenik::mcp {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 64 * 1024;
// Heads are read by the waiting thread in pieces of this size: the body behind a head
// may be a worker's to read, and a copy here would only slow the accepting.
constexpr std::size_t kHeadReadChunk = 4 * 1024;
constexpr int kReadsPerWake = 4;  // per readable event, so one fast sender cannot hog the loop
constexpr milliseconds kTimerPeriod{100};
constexpr milliseconds kAcceptPause{100};
// The kernel's queue of new connections is first in, first out: an agent's connection
// waits behind every one that came before it. The queue is taken whole (within this
// bound) before the open connections are read again, so that wait is the accepting of
// those ahead, not also the reading of every open connection between batches.
constexpr int kAcceptsPerWake = 1024;
// A worker that gets only crumbs of a request this many times in a row gives the
// connection back to the waiting thread: a trickling peer must not hold a thread.
constexpr std::size_t kSmallRead = 1024;
constexpr int kSmallReadsBeforeHandBack = 8;
// Jobs without the token go to the pool this many at a time (and at the end of each
// round of events): each hand-over may wake a worker, which costs this thread more than
// reading a request does.
constexpr std::size_t kJobsPerHandOver = 16;
// Unread heads looked at before one connection is pushed out at the cap.
constexpr int kHeadLooksPerEviction = 4;

// Sent when memory ran out while a request was served; built without allocating.
constexpr std::string_view kOutOfMemoryAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 13\r\nConnection: close\r\n\r\nout of memory";

struct Connection {
    Connection(UniqueFd fd, std::atomic<std::size_t>& open_count, HttpLimits limits,
               MemoryBudget* budget)
        : socket(std::move(fd)),
          reader(limits),
          body_share(budget),
          since(SteadyClock::now()),
          open(open_count) {}
    ~Connection() { release_slot(); }

    // The connection no longer counts against the cap (it is closing or closed).
    void release_slot() {
        if (counted.exchange(false)) open.fetch_sub(1);
    }

    UniqueFd socket;
    HttpRequestReader reader;
    HttpHead head;              // of the request being read or answered
    bool head_checked = false;  // judged; `verdict` holds what the endpoint decided
    bool head_acted = false;    // the body is being read or skipped
    HeadVerdict verdict;
    bool answered_early = false;
    bool peer_closed = false;
    // The head of a peer without the token announced a body beyond its limit: the refusal
    // that follows leaves the body unread until the peer hangs up or the drain time ends.
    bool body_left_unread = false;
    std::size_t drained = 0;
    bool resting = false;    // not read until the next timer tick (the waiting thread's own)
    bool in_epoll = false;   // in the waiting thread's epoll set
    bool no_delay = false;   // TCP_NODELAY set, before the first answer
    BudgetShare body_share;  // of the body being read and answered
    // Read by the waiting thread while a worker holds the connection, to choose whom the
    // cap pushes out. `since` is when this wait began: the first byte of the request, the
    // end of the last answer, or the start of the drain.
    std::atomic<bool> draining{false};
    std::atomic<bool> in_request{false};  // bytes of a request have come
    std::atomic<bool> trusted{false};     // its last head carried a valid token
    std::atomic<bool> evicted{false};     // pushed out while a worker held it
    // Given to the workers and not yet taken by one: the worker that starts on it clears
    // this, and so may the waiting thread first, to push out a connection that only waits
    // for its turn and have it give back its memory at once.
    std::atomic<bool> queued{false};
    std::atomic<SteadyClock::time_point> since;
    std::atomic<bool> counted{true};
    std::atomic<std::size_t>& open;

    // Keeps bytes that came in; a request begins with its first byte.
    void take_bytes(const char* data, std::size_t count) {
        reader.append({data, count});
        if (!in_request && !reader.idle()) {
            in_request = true;
            since = SteadyClock::now();
        }
    }
};

using ConnectionPtr = std::shared_ptr<Connection>;

// The events a watched connection waits for: none but a hang-up or an error for one
// whose bytes are left unread.
std::uint32_t watched_events(const Connection& connection) {
    return connection.draining && connection.body_left_unread ? 0u : EPOLLIN | EPOLLRDHUP;
}

}  // namespace

struct HttpServer::Impl {
    Impl(HttpHandler& handler_in, HttpServerLimits limits_in)
        : handler(handler_in), limits(limits_in) {}

    HttpHandler& handler;
    const HttpServerLimits limits;
    UniqueFd listener;
    UniqueFd epoll;
    UniqueFd wake;
    // Readable once stop() was called; never read, so every worker that waits sees it.
    UniqueFd stop_signal;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open{0};

    // Owned by the waiting thread alone: the connections it watches, and those it gave to
    // workers (which may have dropped them since).
    std::unordered_map<int, ConnectionPtr> waiting;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> held;
    bool accept_paused = false;
    std::vector<int> resting;  // since the last tick
    SteadyClock::time_point accept_resume;

    // Connections that workers hand back to the waiting thread.
    std::mutex returned_mutex;
    std::vector<ConnectionPtr> returned;
    // Connections with a valid token are its urgent jobs; the others take turns.
    std::unique_ptr<ConnectionPool> pool;
    std::vector<std::function<void()>> jobs_to_hand_over;  // the waiting thread's

    // The waiting thread.
    void accept_ready();
    void watch(const ConnectionPtr& connection);
    void set_events(Connection& connection, std::uint32_t events);
    void stop_watching(Connection& connection);
    void end_connection(int fd);
    void on_readable(const ConnectionPtr& connection);
    void refuse(const ConnectionPtr& connection);
    bool body_has_come(const Connection& connection) const;
    void drain(const ConnectionPtr& connection);
    void rest(Connection& connection);
    void wake_rested();
    void take_returned();
    void check_timers(SteadyClock::time_point now);
    bool timers_wanted() const;
    ConnectionPtr choose_to_evict();
    bool evict_one();
    void to_worker(const ConnectionPtr& connection);
    void hand_over_jobs();
    void prune_held();

    // Either side.
    void judge_head(Connection& connection);
    enum class BodyStart { Reading, NoRoom, PeerGone };
    BodyStart start_body(Connection& connection);
    void begin_closing(Connection& connection);
    bool send_answer(Connection& connection, const HttpAnswer& answer, bool closes);
    bool send_bytes(Connection& connection, std::string_view bytes);
    HttpAnswer fault_answer(Connection& connection);

    // Workers.
    void serve_connection(const ConnectionPtr& connection, bool taking_turns);
    void hand_back(const ConnectionPtr& connection);
    void close_gently(const ConnectionPtr& connection);
    std::optional<HttpAnswer> answer_body(Connection& connection, std::string body);
    bool wait_for_more(const ConnectionPtr& connection, int& small_reads, bool taking_turns);
};

void HttpServer::Impl::watch(const ConnectionPtr& connection) {
    connection->resting = false;
    set_events(*connection, watched_events(*connection));
    if (connection->in_epoll) waiting[connection->socket.get()] = connection;
}

void HttpServer::Impl::set_events(Connection& connection, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = connection.socket.get();
    int operation = connection.in_epoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(epoll.get(), operation, event.data.fd, &event) == 0) connection.in_epoll = true;
}

// A worker takes the connection.
void HttpServer::Impl::stop_watching(Connection& connection) {
    if (connection.in_epoll)
        ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, connection.socket.get(), nullptr);
    connection.in_epoll = false;
    waiting.erase(connection.socket.get());
}

void HttpServer::Impl::end_connection(int fd) {
    auto found = waiting.find(fd);
    if (found == waiting.end()) return;
    // Closed at once, which also takes it out of the epoll set; no worker holds it.
    found->second->socket.reset();
    waiting.erase(found);
}

ConnectionPtr HttpServer::Impl::choose_to_evict() {
    // Closing anyway; then connections without a valid token (one whose head has not
    // come is one of them), before those with it; within each, sending a request for
    // longest, then idle longest. An agent with the token is the last to go, even when a
    // burst of new connections pushes out hundreds at once, and whether a worker is
    // reading it or not; a connection that has just opened is the newest of the idle.
    auto rank = [](const Connection& c) {
        if (c.draining) return 0;
        return (c.trusted ? 2 : 0) + (c.in_request ? 1 : 2);
    };
    ConnectionPtr chosen;
    int chosen_rank = 0;
    auto consider = [&](const ConnectionPtr& connection) {
        if (connection->evicted) return;
        int connection_rank = rank(*connection);
        if (!chosen || connection_rank < chosen_rank ||
            (connection_rank == chosen_rank && connection->since.load() < chosen->since.load())) {
            chosen = connection;
            chosen_rank = connection_rank;
        }
    };
    for (const auto& [fd, connection] : waiting) consider(connection);
    for (auto it = held.begin(); it != held.end();) {
        if (auto connection = it->second.lock()) {
            consider(connection);
            ++it;
        } else {
            it = held.erase(it);
        }
    }
    return chosen;
}

bool HttpServer::Impl::evict_one() {
    ConnectionPtr chosen = choose_to_evict();
    // A head that has come but not been read yet (the peer sent right after connecting,
    // within this burst of accepts) is read first: it may carry the token.
    for (int looks = 0; chosen && looks < kHeadLooksPerEviction; ++looks) {
        int fd = chosen->socket.get();
        if (chosen->head_checked || chosen->draining || waiting.count(fd) == 0) break;
        on_readable(chosen);
        if (waiting.count(fd) == 0 && held.count(chosen.get()) == 0) {
            return true;  // it went away by itself, and its slot with this last hold
        }
        if (!chosen->head_checked) break;
        chosen = choose_to_evict();
    }
    if (!chosen) return false;
    if (waiting.count(chosen->socket.get()) != 0) {
        end_connection(chosen->socket.get());
    } else {
        chosen->evicted = true;
        if (chosen->queued.exchange(false)) {
            // No worker will take it: its socket, body and budget go now, not after the
            // turns of all those queued before it.
            chosen->socket.reset();
            chosen->reader = HttpRequestReader(limits.request);
            chosen->body_share.release();
        } else {
            // A worker holds it: its next read or write fails, and it lets it go.
            ::shutdown(chosen->socket.get(), SHUT_RDWR);
        }
        chosen->release_slot();
        held.erase(chosen.get());
    }
    return true;
}

void HttpServer::Impl::prune_held() {
    for (auto it = held.begin(); it != held.end();) {
        it = it->second.expired() ? held.erase(it) : std::next(it);
    }
}

void HttpServer::Impl::judge_head(Connection& connection) {
    connection.head = connection.reader.head();
    connection.verdict = handler.judge_head(connection.head);
    connection.trusted = connection.verdict.trusted;
    connection.head_checked = true;
}

void HttpServer::Impl::accept_ready() {
    for (int accepted = 0; accepted < kAcceptsPerWake && !accept_paused; ++accepted) {
        int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (evict_one()) continue;
                // Nothing to give up: wait a little rather than spin on the full queue.
                ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, listener.get(), nullptr);
                accept_paused = true;
                accept_resume = SteadyClock::now() + kAcceptPause;
            }
            return;
        }
        UniqueFd socket(fd);
        if (open.load() >= limits.max_connections && !evict_one()) continue;
        open.fetch_add(1);
        auto connection =
            std::make_shared<Connection>(std::move(socket), open, limits.request, limits.budget);
        waiting[fd] = connection;
        // Most peers send at once: what is already there decides how the connection
        // ranks if the next one pushes someone out, and a request that came whole goes
        // to a worker without entering the epoll set.
        on_readable(connection);
        if (!connection->in_epoll && connection->socket.valid() && waiting.count(fd) != 0) {
            set_events(*connection, watched_events(*connection));
        }
    }
}

void HttpServer::Impl::to_worker(const ConnectionPtr& connection) {
    stop_watching(*connection);
    held[connection.get()] = connection;
    bool urgent = connection->trusted;
    bool taking_turns = !urgent && limits.untrusted_at_once != 0;
    connection->queued = true;
    auto job = [this, connection, taking_turns] {
        if (!connection->queued.exchange(false)) return;  // pushed out while it waited
        try {
            serve_connection(connection, taking_turns);
        } catch (const std::bad_alloc&) {
            // This request cannot be served; the process and the other requests go on.
            (void)::send(connection->socket.get(), kOutOfMemoryAnswer.data(),
                         kOutOfMemoryAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    };
    if (urgent) return pool->enqueue(std::move(job), true);
    jobs_to_hand_over.emplace_back(std::move(job));
    if (jobs_to_hand_over.size() >= kJobsPerHandOver) hand_over_jobs();
}

void HttpServer::Impl::hand_over_jobs() {
    if (!jobs_to_hand_over.empty()) pool->enqueue_ordinary(jobs_to_hand_over);
}

void HttpServer::Impl::drain(const ConnectionPtr& connection) {
    Connection& c = *connection;
    // Only a hang-up or an error is reported for a body left unread: the peer is done.
    if (c.body_left_unread) return end_connection(c.socket.get());
    std::size_t count = 0;
    auto outcome = discard_some(
        c.socket.get(), limits.drain_bytes + 1 - std::min(c.drained, limits.drain_bytes), count);
    c.drained += count;
    if (outcome == ReadOutcome::Data && c.drained <= limits.drain_bytes) return;
    if (outcome == ReadOutcome::WouldBlock) return;
    end_connection(c.socket.get());
}

void HttpServer::Impl::on_readable(const ConnectionPtr& connection) {
    Connection& c = *connection;
    if (c.draining) return drain(connection);
    char buffer[kReadChunk];
    std::size_t got = 0;
    for (int i = 0; i < kReadsPerWake; ++i) {
        std::size_t count = 0;
        std::size_t size = c.head_acted ? sizeof buffer : kHeadReadChunk;
        auto outcome = read_some(c.socket.get(), buffer, size, count);
        if (outcome == ReadOutcome::Failed) return end_connection(c.socket.get());
        if (outcome == ReadOutcome::Closed) c.peer_closed = true;
        if (outcome != ReadOutcome::Data) break;
        got += count;
        c.take_bytes(buffer, count);
        for (;;) {
            auto step = c.reader.advance();
            if (step == HttpRequestReader::Step::NeedMore) break;
            if (step == HttpRequestReader::Step::Head) {
                // Whether it carries the token decides its rank at the cap from now on.
                if (!c.head_checked) judge_head(c);
                if (c.trusted || c.verdict.early) return to_worker(connection);
                // Without the token the body is read here too: such a peer never holds a
                // worker while it sends, and one that announces too much is cut at once.
                c.head_acted = true;
                auto start = start_body(c);
                if (start == BodyStart::PeerGone) return end_connection(c.socket.get());
                if (start == BodyStart::NoRoom) {
                    c.head_acted = false;  // the worker answers that there is no room
                    return to_worker(connection);
                }
                // A body that has come whole is read by the worker that answers it; one
                // that trickles is read here as it comes.
                if (body_has_come(c)) return to_worker(connection);
                continue;
            }
            if (step == HttpRequestReader::Step::Fault) {
                // The head's own checks and its token come before a fault of its body.
                if (c.reader.fault().in_body && !c.head_checked) judge_head(c);
                if (!c.trusted) return refuse(connection);
            }
            return to_worker(connection);
        }
    }
    // A peer that has stopped sending with no whole request buffered gets nothing more.
    if (c.peer_closed) return end_connection(c.socket.get());
    // A peer without the token that sends its request in crumbs is read once a tick, so
    // that hundreds of them cost this thread little.
    if (!c.trusted && c.in_request && got < kSmallRead) rest(c);
}

bool HttpServer::Impl::body_has_come(const Connection& c) const {
    auto declared = c.reader.declared_body_length();
    if (!declared || c.body_left_unread || c.reader.buffered() >= *declared) return false;
    return readable_bytes(c.socket.get()) >= *declared - c.reader.buffered();
}

// A request without the token that cannot be read is answered from here: such an answer
// never waits for room, and the peer needs no worker to be told.
void HttpServer::Impl::refuse(const ConnectionPtr& connection) {
    Connection& c = *connection;
    c.body_share.release();
    if (!send_answer(c, fault_answer(c), true)) return end_connection(c.socket.get());
    begin_closing(c);
    c.resting = false;
    set_events(c, watched_events(c));
}

void HttpServer::Impl::rest(Connection& connection) {
    if (connection.resting) return;
    // No wanted events: only an error or a hang-up is reported until the tick.
    set_events(connection, 0);
    if (!connection.in_epoll) return;
    connection.resting = true;
    resting.push_back(connection.socket.get());
}

void HttpServer::Impl::wake_rested() {
    for (int fd : resting) {
        auto found = waiting.find(fd);
        // A descriptor closed since may now be another connection's, one that never rested.
        if (found == waiting.end() || !found->second->resting) continue;
        found->second->resting = false;
        set_events(*found->second, watched_events(*found->second));
    }
    resting.clear();
}

void HttpServer::Impl::take_returned() {
    std::uint64_t ignored;
    while (::read(wake.get(), &ignored, sizeof ignored) > 0) {
    }
    std::vector<ConnectionPtr> taken;
    {
        std::lock_guard lock(returned_mutex);
        taken.swap(returned);
    }
    for (auto& connection : taken) {
        held.erase(connection.get());
        if (!connection->evicted) watch(connection);
    }
}

void HttpServer::Impl::check_timers(SteadyClock::time_point now) {
    if (accept_paused && now >= accept_resume) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener.get();
        ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, listener.get(), &event);
        accept_paused = false;
    }
    prune_held();
    wake_rested();
    if (limits.budget) limits.budget->trim_if_idle();
    std::vector<int> expired;
    for (const auto& [fd, connection] : waiting) {
        auto waited = now - connection->since.load();
        if (connection->draining) {
            if (waited > limits.drain_time) expired.push_back(fd);
        } else if (connection->in_request) {
            if (waited > limits.request_deadline) {
                // One try, without waiting: the peer is slow by definition.
                std::string answer = format_answer(plain_text_answer(408, "request timeout"), true);
                (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                expired.push_back(fd);
            }
        } else if (waited > limits.idle_timeout) {
            expired.push_back(fd);
        }
    }
    for (int fd : expired) end_connection(fd);
}

// With no connection to time out, no paused accepting and no memory left to give back,
// the timers have nothing to do: an idle app then never wakes for them.
bool HttpServer::Impl::timers_wanted() const {
    return !waiting.empty() || !held.empty() || !resting.empty() || accept_paused ||
           (limits.budget && limits.budget->trim_pending());
}

void HttpServer::Impl::hand_back(const ConnectionPtr& connection) {
    if (stopping.load() || connection->evicted) return;
    {
        std::lock_guard lock(returned_mutex);
        returned.push_back(connection);
    }
    std::uint64_t one = 1;
    (void)::write(wake.get(), &one, sizeof one);
}

void HttpServer::Impl::begin_closing(Connection& connection) {
    ::shutdown(connection.socket.get(), SHUT_WR);
    connection.draining = true;
    connection.since = SteadyClock::now();
}

void HttpServer::Impl::close_gently(const ConnectionPtr& connection) {
    begin_closing(*connection);
    hand_back(connection);
}

bool HttpServer::Impl::send_answer(Connection& connection, const HttpAnswer& answer, bool closes) {
    std::string bytes = format_answer(answer, closes);
    if (!closes && connection.head.minor_version == 0) {
        // An HTTP/1.0 peer keeps the connection only when told so.
        bytes.insert(bytes.find("\r\n\r\n") + 2, "Connection: keep-alive\r\n");
    }
    return send_bytes(connection, bytes);
}

bool HttpServer::Impl::send_bytes(Connection& connection, std::string_view bytes) {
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
    return send_all(connection.socket.get(), bytes,
                    connection.trusted ? now + limits.answer_deadline : now);
}

HttpServer::Impl::BodyStart HttpServer::Impl::start_body(Connection& c) {
    std::size_t body_limit = c.verdict.body_limit.value_or(limits.request.body);
    auto declared = c.reader.declared_body_length();
    bool beyond = declared && *declared > body_limit;
    // A body beyond the limit is refused by the reader and needs no room.
    std::size_t room = declared ? (beyond ? 0 : *declared) : body_limit;
    if (!c.body_share.grow_to(room)) return BodyStart::NoRoom;
    // Without the token such a body is not read at all: draining it would cost this side
    // all that the peer chooses to send, and a peer that writes it whole before reading
    // still gets the refusal, from the socket buffers.
    c.body_left_unread = beyond && !c.trusted;
    if (c.head.expects_continue() && !c.body_left_unread &&
        !send_bytes(c, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return BodyStart::PeerGone;
    }
    c.reader.read_body(body_limit);
    return BodyStart::Reading;
}

HttpAnswer HttpServer::Impl::fault_answer(Connection& connection) {
    const HttpFault& fault = connection.reader.fault();
    if (!fault.in_body) return plain_text_answer(fault.status, fault.description);
    if (!connection.head_checked) {
        // The framing was refused with the head: the head's own checks still come first.
        judge_head(connection);
    }
    if (!connection.head_acted && connection.verdict.early) {
        return std::move(*connection.verdict.early);
    }
    return handler.answer_body_fault(connection.head, fault);
}

std::optional<HttpAnswer> HttpServer::Impl::answer_body(Connection& c, std::string body) {
    // A request whose peer was pushed out while it waited for its turn is dropped unread.
    if (c.evicted || stopping.load()) return std::nullopt;
    return handler.answer_request(c.head, std::move(body));
}

bool HttpServer::Impl::wait_for_more(const ConnectionPtr& connection, int& small_reads,
                                     bool taking_turns) {
    Connection& c = *connection;
    // The rest of a body without the token is read by the waiting thread: such a peer
    // never holds a worker while it sends. Nor does one that got the token within the
    // turns of those without it: its next request comes back as urgent.
    if (!c.trusted || taking_turns) {
        return wait_readable(c.socket.get(), std::chrono::milliseconds(0));
    }
    if (!c.in_request) return wait_readable(c.socket.get(), limits.trusted_wait, stop_signal.get());
    if (small_reads >= kSmallReadsBeforeHandBack) return false;
    if (c.in_request && SteadyClock::now() - c.since.load() > limits.request_deadline) {
        return false;  // the waiting thread answers 408
    }
    return wait_readable(c.socket.get(), limits.linger);
}

void HttpServer::Impl::serve_connection(const ConnectionPtr& connection, bool taking_turns) {
    Connection& c = *connection;
    HttpRequestReader& reader = c.reader;
    char buffer[kReadChunk];
    int small_reads = 0;
    while (!stopping.load()) {
        switch (reader.advance()) {
            case HttpRequestReader::Step::Head: {
                if (!c.head_checked) judge_head(c);
                if (c.head_acted) continue;
                c.head_acted = true;
                if (c.verdict.early) {
                    c.answered_early = true;
                    // A peer that waits for "100 Continue" may send its body or not: what
                    // comes next cannot be told from the next request, so the connection
                    // ends.
                    bool body_pending = c.head.expects_continue() &&
                                        reader.declared_body_length() != std::size_t{0};
                    bool keep = c.head.keeps_alive() && !c.peer_closed && !body_pending;
                    if (!send_answer(c, *c.verdict.early, !keep)) return;
                    if (!keep) return close_gently(connection);
                    // The body is still on the wire before the next request.
                    reader.skip_body();
                    continue;
                }
                switch (start_body(c)) {
                    case BodyStart::Reading:
                        continue;
                    case BodyStart::NoRoom:
                        (void)send_answer(c, busy_answer(), true);
                        return close_gently(connection);
                    case BodyStart::PeerGone:
                        return;
                }
                continue;
            }
            case HttpRequestReader::Step::Body: {
                std::string body = reader.take_body();
                bool keep = c.head.keeps_alive() && !c.peer_closed;
                if (!c.answered_early) {
                    auto answer = answer_body(c, std::move(body));
                    c.body_share.release();
                    if (!answer || !send_answer(c, *answer, !keep)) return;
                    if (!keep) return close_gently(connection);
                } else if (!keep) {
                    return close_gently(connection);
                }
                small_reads = 0;
                c.head_checked = false;
                c.head_acted = false;
                c.verdict = HeadVerdict{};
                c.answered_early = false;
                c.in_request = !reader.idle();
                c.since = SteadyClock::now();
                continue;
            }
            case HttpRequestReader::Step::Fault:
                c.body_share.release();
                (void)send_answer(c, fault_answer(c), true);
                return close_gently(connection);
            case HttpRequestReader::Step::NeedMore: {
                if (c.peer_closed || c.evicted) return;
                if (!wait_for_more(connection, small_reads, taking_turns)) {
                    return hand_back(connection);
                }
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

HttpServer::HttpServer(HttpHandler& handler, HttpServerLimits limits)
    : impl_(std::make_unique<Impl>(handler, limits)) {}

HttpServer::~HttpServer() { stop(); }

Status HttpServer::bind_loopback(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return make_error(std::strerror(errno));
    // SO_REUSEADDR lets a restarted process bind while connections of the last one linger
    // in TIME_WAIT; it does not let two live listeners share the port.
    int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0) {
        return make_error(std::strerror(errno));
    }
    socklen_t length = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);

    UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
    UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    UniqueFd stop_signal(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!epoll.valid() || !wake.valid() || !stop_signal.valid()) {
        return make_error(std::strerror(errno));
    }
    for (int fd : {socket.get(), wake.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            return make_error(std::strerror(errno));
        }
    }
    impl_->listener = std::move(socket);
    impl_->epoll = std::move(epoll);
    impl_->wake = std::move(wake);
    impl_->stop_signal = std::move(stop_signal);
    impl_->port = ntohs(address.sin_port);
    return {};
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::open_connections() const { return impl_->open.load(); }

Status HttpServer::serve() {
    Impl& impl = *impl_;
    if (!impl.listener.valid()) return make_error("server is not bound");
    impl.pool = std::make_unique<ConnectionPool>(ConnectionPool::kDefaultMaxThreads,
                                                 impl.limits.untrusted_at_once);
    Status outcome;
    epoll_event events[128];
    auto next_timers = SteadyClock::now() + kTimerPeriod;
    while (!impl.stopping.load()) {
        const int timeout = impl.timers_wanted() ? static_cast<int>(kTimerPeriod.count()) : -1;
        int count = ::epoll_wait(impl.epoll.get(), events, 128, timeout);
        if (count < 0 && errno != EINTR) {
            outcome = make_error(std::strerror(errno));
            break;
        }
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            try {
                if (fd == impl.listener.get()) {
                    impl.accept_ready();
                } else if (fd == impl.wake.get()) {
                    impl.take_returned();
                } else if (auto found = impl.waiting.find(fd); found != impl.waiting.end()) {
                    ConnectionPtr connection = found->second;
                    impl.on_readable(connection);
                }
            } catch (const std::bad_alloc&) {
                // The connection whose bytes could not be kept goes; serving goes on.
                if (fd != impl.listener.get() && fd != impl.wake.get()) impl.end_connection(fd);
            }
        }
        try {
            impl.hand_over_jobs();
        } catch (const std::bad_alloc&) {
            // Handed over at the next round.
        }
        auto now = SteadyClock::now();
        if (now >= next_timers) {
            try {
                impl.check_timers(now);
            } catch (const std::bad_alloc&) {
                // Tried again at the next tick.
            }
            next_timers = now + kTimerPeriod;
        }
    }
    impl.listener.reset();
    impl.jobs_to_hand_over.clear();
    impl.waiting.clear();
    impl.held.clear();
    impl.pool->shutdown();
    {
        std::lock_guard lock(impl.returned_mutex);
        impl.returned.clear();
    }
    impl.pool.reset();
    return outcome;
}

void HttpServer::stop() {
    if (!impl_ || impl_->stopping.exchange(true)) return;
    for (const UniqueFd* signal : {&impl_->wake, &impl_->stop_signal}) {
        if (!signal->valid()) continue;
        std::uint64_t one = 1;
        (void)::write(signal->get(), &one, sizeof one);
    }
}

}  // namespace dovrenik::mcp
