#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>
#include <vector>

#include "mcp/connection_pool.hpp"
#include "mcp/eviction_order.hpp"
#include "mcp/http_connection.hpp"
#include "mcp/http_socket.hpp"
#include "mcp/http_worker.hpp"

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
// Connections pushed out whose workers have not closed them yet, beyond which no new one
// is accepted until some have gone.
constexpr std::size_t kLeavingAtMost = 16;
// The kernel's queue of new connections is first in, first out: an agent's connection
// waits behind every one that came before it. The queue is taken whole (within this
// bound) before the open connections are read again, so that wait is the accepting of
// those ahead, not also the reading of every open connection between batches.
constexpr int kAcceptsPerWake = 1024;
// A peer without the token that sends less than this per wake is read once a tick.
constexpr std::size_t kSmallRead = 1024;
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

// The events a watched connection waits for: none but a hang-up or an error for one
// whose bytes are left unread.
std::uint32_t watched_events(const Connection& connection) {
    return connection.phase.load() == RequestPhase::ClosingUnread ? 0u : EPOLLIN | EPOLLRDHUP;
}

// A refused request of a peer without the token whose head announced a body beyond the
// limit leaves that body unread.
RequestPhase closing_after_refusal(const Connection& c) {
    bool announced_beyond = c.reader.fault().status == 413 && c.reader.declared_body_length();
    return announced_beyond && !c.trusted ? RequestPhase::ClosingUnread : RequestPhase::Closing;
}

}  // namespace

// The waiting thread: it accepts, watches every connection that is idle or sending
// slowly, reads heads and the bodies of peers without the token, times connections out,
// pushes them out at the cap and hands requests to the workers.
struct HttpServer::Impl {
    Impl(HttpHandler& handler, HttpServerLimits limits_in)
        : limits(limits_in),
          steps(handler, limits),
          returned(wake, stopping),
          worker(steps, returned, stop_signal, stopping) {}

    const HttpServerLimits limits;
    ConnectionSteps steps;
    UniqueFd listener;
    UniqueFd epoll;
    UniqueFd wake;
    // Readable once stop() was called; never read, so every worker that waits sees it.
    UniqueFd stop_signal;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open{0};
    LeavingConnections leaving;
    ReturnedConnections returned;
    ConnectionWorker worker;

    // Owned by the waiting thread alone: the connections it watches, and those it gave to
    // workers (which may have dropped them since).
    std::unordered_map<int, ConnectionPtr> waiting;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> held;
    bool accept_paused = false;
    std::vector<int> resting;  // since the last tick
    SteadyClock::time_point accept_resume;

    // Connections with a valid token are its urgent jobs; the others take turns.
    std::unique_ptr<ConnectionPool> pool;
    std::vector<std::function<void()>> jobs_to_hand_over;

    void accept_ready();
    void pause_accepting(milliseconds pause);
    void resume_accepting();
    bool too_many_leaving();
    void watch(const ConnectionPtr& connection);
    bool set_events(Connection& connection, std::uint32_t events, Watch as);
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
};

void HttpServer::Impl::watch(const ConnectionPtr& connection) {
    set_events(*connection, watched_events(*connection), Watch::Watched);
    if (connection->watch != Watch::None) waiting[connection->socket.get()] = connection;
}

bool HttpServer::Impl::set_events(Connection& connection, std::uint32_t events, Watch as) {
    epoll_event event{};
    event.events = events;
    event.data.fd = connection.socket.get();
    int operation = connection.watch == Watch::None ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll.get(), operation, event.data.fd, &event) != 0) return false;
    connection.watch = as;
    return true;
}

// A worker takes the connection.
void HttpServer::Impl::stop_watching(Connection& connection) {
    if (connection.watch != Watch::None) {
        ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, connection.socket.get(), nullptr);
    }
    connection.watch = Watch::None;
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
    // Whether a worker is reading it or not.
    EvictionChoice<ConnectionPtr> choice;
    auto consider = [&](const ConnectionPtr& connection) {
        if (connection->holder.load() != Holder::Evicted) {
            choice.offer(connection, connection->standing());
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
    return choice.chosen().value_or(nullptr);
}

bool HttpServer::Impl::evict_one() {
    ConnectionPtr chosen = choose_to_evict();
    // A head that has come but not been read yet (the peer sent right after connecting,
    // within this burst of accepts) is read first: it may carry the token.
    for (int looks = 0; chosen && looks < kHeadLooksPerEviction; ++looks) {
        int fd = chosen->socket.get();
        if (chosen->judged() || waiting.count(fd) == 0) break;
        on_readable(chosen);
        if (waiting.count(fd) == 0 && held.count(chosen.get()) == 0) {
            return true;  // it went away by itself, and its slot with this last hold
        }
        if (!chosen->judged()) break;
        chosen = choose_to_evict();
    }
    if (!chosen) return false;
    if (waiting.count(chosen->socket.get()) != 0) {
        end_connection(chosen->socket.get());
    } else {
        if (chosen->holder.exchange(Holder::Evicted) == Holder::Queued) {
            // No worker will take it: its socket, body and budget go now, not after the
            // turns of all those queued before it.
            chosen->socket.reset();
            chosen->reader = HttpRequestReader(limits.request);
            chosen->body_share.release();
        } else {
            // A worker holds it: its next read, write or wait fails, and it lets it go.
            chosen->mark_leaving(leaving);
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

void HttpServer::Impl::pause_accepting(milliseconds pause) {
    if (accept_paused) return;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, listener.get(), nullptr);
    accept_paused = true;
    accept_resume = SteadyClock::now() + pause;
}

void HttpServer::Impl::resume_accepting() {
    if (!accept_paused) return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener.get();
    ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, listener.get(), &event);
    accept_paused = false;
    leaving.waited_for = false;
}

// New connections wait in the kernel's queue while the descriptors of those pushed out
// are still open; the last of them to go wakes this thread (the timer is a fallback).
bool HttpServer::Impl::too_many_leaving() {
    if (leaving.count.load() < kLeavingAtMost) return false;
    leaving.waited_for = true;
    // One that went between the look and the flag woke nobody: look again.
    if (leaving.count.load() < kLeavingAtMost) {
        leaving.waited_for = false;
        return false;
    }
    pause_accepting(kAcceptPause);
    return true;
}

void HttpServer::Impl::accept_ready() {
    for (int accepted = 0; accepted < kAcceptsPerWake && !accept_paused; ++accepted) {
        if (too_many_leaving()) return;
        int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (evict_one()) continue;
                // Nothing to give up: wait a little rather than spin on the full queue.
                pause_accepting(kAcceptPause);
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
        if (connection->watch == Watch::None && connection->socket.valid() &&
            waiting.count(fd) != 0) {
            set_events(*connection, watched_events(*connection), Watch::Watched);
        }
    }
}

void HttpServer::Impl::to_worker(const ConnectionPtr& connection) {
    stop_watching(*connection);
    held[connection.get()] = connection;
    bool urgent = connection->trusted;
    bool taking_turns = !urgent && limits.untrusted_at_once != 0;
    connection->holder = Holder::Queued;
    auto job = [this, connection, taking_turns] {
        // Pushed out while it waited for its turn: nothing is left to serve.
        Holder queued = Holder::Queued;
        if (!connection->holder.compare_exchange_strong(queued, Holder::Worker)) return;
        try {
            worker.serve(connection, taking_turns);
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
    if (c.phase.load() == RequestPhase::ClosingUnread) return end_connection(c.socket.get());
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
    if (c.closing()) return drain(connection);
    char buffer[kReadChunk];
    std::size_t got = 0;
    for (int i = 0; i < kReadsPerWake; ++i) {
        std::size_t count = 0;
        std::size_t size = c.phase.load() == RequestPhase::Body ? sizeof buffer : kHeadReadChunk;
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
                if (c.phase.load() == RequestPhase::Head) steps.judge_head(c);
                if (c.trusted || c.verdict.early) return to_worker(connection);
                // Without the token the body is read here too: such a peer never holds a
                // worker while it sends, and one that announces too much is cut at once.
                if (!steps.start_body(c)) return end_connection(c.socket.get());
                // A body that has come whole is read by the worker that answers it; one
                // that trickles is read here as it comes.
                if (body_has_come(c)) return to_worker(connection);
                continue;
            }
            if (step == HttpRequestReader::Step::Fault) {
                // The head's own checks and its token come before a fault of its body.
                if (c.reader.fault().in_body && !c.judged()) steps.judge_head(c);
                if (!c.trusted) return refuse(connection);
            }
            return to_worker(connection);
        }
    }
    // A peer that has stopped sending with no whole request buffered gets nothing more.
    if (c.peer_closed) return end_connection(c.socket.get());
    // A peer without the token that sends its request in crumbs is read once a tick, so
    // that hundreds of them cost this thread little.
    if (!c.trusted && c.phase.load() != RequestPhase::Idle && got < kSmallRead) rest(c);
}

bool HttpServer::Impl::body_has_come(const Connection& c) const {
    auto declared = c.reader.declared_body_length();
    std::size_t limit = c.verdict.body_limit.value_or(limits.request.body);
    // A body beyond the limit is refused at the reader's next step.
    if (!declared || *declared > limit || c.reader.buffered() >= *declared) return false;
    return readable_bytes(c.socket.get()) >= *declared - c.reader.buffered();
}

// A request without the token that cannot be read is answered from here: such an answer
// never waits for room, and the peer needs no worker to be told.
void HttpServer::Impl::refuse(const ConnectionPtr& connection) {
    Connection& c = *connection;
    c.body_share.release();
    if (!steps.send_answer(c, steps.fault_answer(c), true)) return end_connection(c.socket.get());
    steps.begin_closing(c, closing_after_refusal(c));
    set_events(c, watched_events(c), Watch::Watched);
}

void HttpServer::Impl::rest(Connection& connection) {
    if (connection.watch == Watch::Resting) return;
    // No wanted events: only an error or a hang-up is reported until the tick.
    if (!set_events(connection, 0, Watch::Resting)) return;
    resting.push_back(connection.socket.get());
}

void HttpServer::Impl::wake_rested() {
    for (int fd : resting) {
        auto found = waiting.find(fd);
        // A descriptor closed since may now be another connection's, one that never rested.
        if (found == waiting.end() || found->second->watch != Watch::Resting) continue;
        set_events(*found->second, watched_events(*found->second), Watch::Watched);
    }
    resting.clear();
}

void HttpServer::Impl::take_returned() {
    std::uint64_t ignored;
    while (::read(wake.get(), &ignored, sizeof ignored) > 0) {
    }
    for (auto& connection : returned.take_all()) {
        held.erase(connection.get());
        // One pushed out on its way back is let go.
        Holder worker_held = Holder::Worker;
        if (connection->holder.compare_exchange_strong(worker_held, Holder::WaitingThread)) {
            watch(connection);
        }
    }
}

void HttpServer::Impl::check_timers(SteadyClock::time_point now) {
    if (accept_paused && now >= accept_resume) resume_accepting();
    prune_held();
    wake_rested();
    if (limits.budget) limits.budget->trim_if_idle();
    std::vector<int> expired;
    for (const auto& [fd, connection] : waiting) {
        auto waited = now - connection->since.load();
        if (connection->closing()) {
            if (waited > limits.drain_time) expired.push_back(fd);
        } else if (connection->phase.load() != RequestPhase::Idle) {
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
    impl_->leaving.wake_fd = impl_->wake.get();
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
                    if (impl.leaving.waited_for.load() &&
                        impl.leaving.count.load() < kLeavingAtMost) {
                        impl.resume_accepting();
                    }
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
    impl.returned.clear();
    impl.pool.reset();
    return outcome;
}

void HttpServer::stop() {
    if (!impl_ || impl_->stopping.exchange(true)) return;
    for (const UniqueFd* signal : {&impl_->wake, &impl_->stop_signal}) {
        if (!signal->valid()) continue;
        std::uint64_t one = 1;
        (void)!::write(signal->get(), &one, sizeof one);
    }
}

}  // namespace dovrenik::mcp
