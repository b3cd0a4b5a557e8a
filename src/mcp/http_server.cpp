#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "mcp/connection_pool.hpp"
#include "mcp/http_socket.hpp"

namespace dovrenik::mcp {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerWake = 4;  // per readable event, so one fast sender cannot hog the loop
constexpr milliseconds kTimerPeriod{100};
constexpr milliseconds kAcceptPause{100};
constexpr int kAcceptsPerWake = 64;

struct Connection {
    Connection(UniqueFd fd, std::atomic<std::size_t>& open_count, HttpLimits limits)
        : socket(std::move(fd)), reader(limits), since(SteadyClock::now()), open(open_count) {}
    ~Connection() { open.fetch_sub(1); }

    UniqueFd socket;
    HttpRequestReader reader;
    HttpHead head;  // of the request being read or answered
    bool head_checked = false;
    bool answered_early = false;
    bool peer_closed = false;
    bool draining = false;
    std::size_t drained = 0;
    // Whether bytes of a request have come; `since` is when this wait began: the first
    // byte of the request, the end of the last answer, or the start of the drain.
    bool in_request = false;
    bool answered_any = false;  // a peer that has had an answer has shown it behaves
    SteadyClock::time_point since;
    std::atomic<std::size_t>& open;

    // Keeps bytes that came in; a request begins with its first byte.
    void take_bytes(const char* data, std::size_t count) {
        if (draining) {
            drained += count;
            return;
        }
        reader.append({data, count});
        if (!in_request && !reader.idle()) {
            in_request = true;
            since = SteadyClock::now();
        }
    }
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace

struct HttpServer::Impl {
    Impl(HttpHandler& handler_in, HttpServerLimits limits_in)
        : handler(handler_in), limits(limits_in) {}

    HttpHandler& handler;
    const HttpServerLimits limits;
    UniqueFd listener;
    UniqueFd epoll;
    UniqueFd wake;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open{0};

    // Owned by the waiting thread alone.
    std::unordered_map<int, ConnectionPtr> waiting;
    bool accept_paused = false;
    SteadyClock::time_point accept_resume;

    // Connections that workers hand back to the waiting thread.
    std::mutex returned_mutex;
    std::vector<ConnectionPtr> returned;
    std::unique_ptr<ConnectionPool> pool;

    // The waiting thread.
    void accept_ready();
    void watch(const ConnectionPtr& connection);
    void unwatch(int fd);
    void on_readable(const ConnectionPtr& connection);
    void take_returned();
    void check_timers(SteadyClock::time_point now);
    bool evict_one();
    void to_worker(const ConnectionPtr& connection);

    // Workers.
    void serve_connection(const ConnectionPtr& connection);
    void hand_back(const ConnectionPtr& connection);
    void close_gently(const ConnectionPtr& connection);
    bool send_answer(Connection& connection, const HttpAnswer& answer, bool closes);
    HttpAnswer fault_answer(Connection& connection);
};

void HttpServer::Impl::watch(const ConnectionPtr& connection) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = connection->socket.get();
    if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, event.data.fd, &event) != 0) return;
    waiting[event.data.fd] = connection;
}

void HttpServer::Impl::unwatch(int fd) {
    ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    waiting.erase(fd);
}

bool HttpServer::Impl::evict_one() {
    // Closing anyway, then sending a request for longest, then idle without having sent
    // a whole request, then idle after an answer: a peer that sends promptly is the last
    // to go, even when a burst of new connections pushes out hundreds at once.
    auto rank = [](const Connection& c) {
        return c.draining ? 0 : c.in_request ? 1 : c.answered_any ? 3 : 2;
    };
    const ConnectionPtr* chosen = nullptr;
    for (const auto& [fd, connection] : waiting) {
        if (!chosen || rank(*connection) < rank(**chosen) ||
            (rank(*connection) == rank(**chosen) && connection->since < (*chosen)->since)) {
            chosen = &connection;
        }
    }
    if (!chosen) return false;
    unwatch((*chosen)->socket.get());
    return true;
}

void HttpServer::Impl::accept_ready() {
    // A bounded batch, so that the connections already open are read between batches.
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
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        open.fetch_add(1);
        auto connection = std::make_shared<Connection>(std::move(socket), open, limits.request);
        watch(connection);
        // Most peers send at once: what is already there decides how the connection
        // ranks if the next one pushes someone out.
        on_readable(connection);
    }
}

void HttpServer::Impl::to_worker(const ConnectionPtr& connection) {
    unwatch(connection->socket.get());
    pool->enqueue([this, connection] { serve_connection(connection); });
}

void HttpServer::Impl::on_readable(const ConnectionPtr& connection) {
    char buffer[kReadChunk];
    for (int i = 0; i < kReadsPerWake; ++i) {
        std::size_t count = 0;
        auto outcome = read_some(connection->socket.get(), buffer, sizeof buffer, count);
        if (outcome == ReadOutcome::Failed) return unwatch(connection->socket.get());
        if (outcome == ReadOutcome::Closed) connection->peer_closed = true;
        if (outcome != ReadOutcome::Data) break;
        connection->take_bytes(buffer, count);
        if (connection->draining) {
            if (connection->drained > limits.drain_bytes) return unwatch(connection->socket.get());
            continue;
        }
        if (connection->reader.advance() != HttpRequestReader::Step::NeedMore) {
            return to_worker(connection);
        }
    }
    // A peer that has stopped sending with no whole request buffered gets nothing more.
    if (connection->peer_closed) unwatch(connection->socket.get());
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
    for (auto& connection : taken) watch(connection);
}

void HttpServer::Impl::check_timers(SteadyClock::time_point now) {
    if (accept_paused && now >= accept_resume) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener.get();
        ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, listener.get(), &event);
        accept_paused = false;
    }
    std::vector<int> expired;
    for (const auto& [fd, connection] : waiting) {
        auto waited = now - connection->since;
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
    for (int fd : expired) unwatch(fd);
}

void HttpServer::Impl::hand_back(const ConnectionPtr& connection) {
    if (stopping.load()) return;
    {
        std::lock_guard lock(returned_mutex);
        returned.push_back(connection);
    }
    std::uint64_t one = 1;
    (void)::write(wake.get(), &one, sizeof one);
}

void HttpServer::Impl::close_gently(const ConnectionPtr& connection) {
    ::shutdown(connection->socket.get(), SHUT_WR);
    connection->draining = true;
    connection->since = SteadyClock::now();
    hand_back(connection);
}

bool HttpServer::Impl::send_answer(Connection& connection, const HttpAnswer& answer, bool closes) {
    std::string bytes = format_answer(answer, closes);
    if (!closes && connection.head.minor_version == 0) {
        // An HTTP/1.0 peer keeps the connection only when told so.
        bytes.insert(bytes.find("\r\n\r\n") + 2, "Connection: keep-alive\r\n");
    }
    return send_all(connection.socket.get(), bytes, SteadyClock::now() + limits.answer_deadline);
}

HttpAnswer HttpServer::Impl::fault_answer(Connection& connection) {
    const HttpFault& fault = connection.reader.fault();
    if (!fault.in_body) return plain_text_answer(fault.status, fault.description);
    if (!connection.head_checked) {
        // The framing was refused with the head: the head's own checks still come first.
        connection.head = connection.reader.head();
        if (auto early = handler.answer_head(connection.head)) return std::move(*early);
    }
    return handler.answer_body_fault(connection.head, fault);
}

void HttpServer::Impl::serve_connection(const ConnectionPtr& connection) {
    Connection& c = *connection;
    HttpRequestReader& reader = c.reader;
    char buffer[kReadChunk];
    while (!stopping.load()) {
        switch (reader.advance()) {
            case HttpRequestReader::Step::Head:
                if (!c.head_checked) {
                    c.head = reader.head();
                    c.head_checked = true;
                    if (auto early = handler.answer_head(c.head)) {
                        c.answered_early = true;
                        bool keep = c.head.keeps_alive() && !c.peer_closed;
                        if (!send_answer(c, *early, !keep)) return;
                        if (!keep) return close_gently(connection);
                        // The body is still on the wire before the next request.
                        reader.skip_body();
                    } else {
                        if (c.head.expects_continue() &&
                            !send_all(c.socket.get(), "HTTP/1.1 100 Continue\r\n\r\n",
                                      SteadyClock::now() + limits.answer_deadline)) {
                            return;
                        }
                        reader.read_body();
                    }
                }
                continue;
            case HttpRequestReader::Step::Body: {
                std::string body = reader.take_body();
                bool keep = c.head.keeps_alive() && !c.peer_closed;
                if (!c.answered_early) {
                    HttpAnswer answer = handler.answer_request(c.head, std::move(body));
                    if (!send_answer(c, answer, !keep)) return;
                    if (!keep) return close_gently(connection);
                } else if (!keep) {
                    return close_gently(connection);
                }
                c.head_checked = false;
                c.answered_early = false;
                c.answered_any = true;
                c.in_request = !reader.idle();
                c.since = SteadyClock::now();
                continue;
            }
            case HttpRequestReader::Step::Fault:
                (void)send_answer(c, fault_answer(c), true);
                return close_gently(connection);
            case HttpRequestReader::Step::NeedMore: {
                if (c.peer_closed) return;
                if (c.in_request && SteadyClock::now() - c.since > limits.request_deadline) {
                    return hand_back(connection);  // the waiting thread answers 408
                }
                if (!wait_readable(c.socket.get(), limits.linger)) return hand_back(connection);
                std::size_t count = 0;
                auto outcome = read_some(c.socket.get(), buffer, sizeof buffer, count);
                if (outcome == ReadOutcome::Failed) return;
                if (outcome == ReadOutcome::WouldBlock) return hand_back(connection);
                if (outcome == ReadOutcome::Closed) {
                    c.peer_closed = true;
                    continue;
                }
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
    if (!epoll.valid() || !wake.valid()) return make_error(std::strerror(errno));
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
    impl_->port = ntohs(address.sin_port);
    return {};
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::open_connections() const { return impl_->open.load(); }

Status HttpServer::serve() {
    Impl& impl = *impl_;
    if (!impl.listener.valid()) return make_error("server is not bound");
    impl.pool = std::make_unique<ConnectionPool>();
    Status outcome;
    epoll_event events[128];
    auto next_timers = SteadyClock::now() + kTimerPeriod;
    while (!impl.stopping.load()) {
        int count =
            ::epoll_wait(impl.epoll.get(), events, 128, static_cast<int>(kTimerPeriod.count()));
        if (count < 0 && errno != EINTR) {
            outcome = make_error(std::strerror(errno));
            break;
        }
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            if (fd == impl.listener.get()) {
                impl.accept_ready();
            } else if (fd == impl.wake.get()) {
                impl.take_returned();
            } else if (auto found = impl.waiting.find(fd); found != impl.waiting.end()) {
                ConnectionPtr connection = found->second;
                impl.on_readable(connection);
            }
        }
        auto now = SteadyClock::now();
        if (now >= next_timers) {
            impl.check_timers(now);
            next_timers = now + kTimerPeriod;
        }
    }
    impl.listener.reset();
    impl.waiting.clear();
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
    if (impl_->wake.valid()) {
        std::uint64_t one = 1;
        (void)::write(impl_->wake.get(), &one, sizeof one);
    }
}

}  // namespace dovrenik::mcp
