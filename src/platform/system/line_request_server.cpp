#include "platform/system/line_request_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace dovrenik {
namespace {

using Clock = std::chrono::steady_clock;

// Connections taken from the queue in one turn of the loop, fewer than may wait: the
// lines that have come are read before more connections are let in, so a flood of new
// ones cannot push out a connection whose line has just arrived.
constexpr int accepts_per_turn = 4;

struct Waiting {
    UniqueFd connection;
    pid_t peer = 0;
    std::string line;
    Clock::time_point deadline;
};

// Makes room for one more connection of `peer`: a peer at its share loses its own oldest,
// else, when all places are taken, the peer with the most loses its oldest. A process
// that floods connections thus pushes out only its own, never another's.
void make_room(std::deque<Waiting>& waiting, pid_t peer, const LineRequestServer::Limits& limits) {
    const auto count_of = [&waiting](pid_t process) {
        return static_cast<std::size_t>(
            std::count_if(waiting.begin(), waiting.end(),
                          [process](const Waiting& each) { return each.peer == process; }));
    };
    pid_t losing = peer;
    if (count_of(peer) < limits.waiting_per_peer) {
        if (waiting.size() < limits.waiting_connections) return;
        std::size_t most = 0;
        for (const Waiting& each : waiting) {
            if (const std::size_t count = count_of(each.peer); count > most) {
                most = count;
                losing = each.peer;
            }
        }
    }
    const auto oldest = std::find_if(waiting.begin(), waiting.end(),
                                     [losing](const Waiting& each) { return each.peer == losing; });
    if (oldest != waiting.end()) waiting.erase(oldest);
}

enum class Reading { Partial, Complete, Failed };

// The peer's process when it runs as this user; none otherwise.
std::optional<pid_t> process_of_same_user(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != ::getuid()) {
        return std::nullopt;
    }
    return peer.pid;
}

// What has come of the line so far; a line without its end counts when the peer ends
// its sending.
Reading read_available(Waiting& waiting, std::size_t longest_request) {
    char buffer[512];
    for (;;) {
        const ssize_t count = ::recv(waiting.connection.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Reading::Partial : Reading::Failed;
        if (count == 0) return waiting.line.empty() ? Reading::Failed : Reading::Complete;
        waiting.line.append(buffer, static_cast<std::size_t>(count));
        if (const auto end = waiting.line.find('\n'); end != std::string::npos) {
            waiting.line.resize(end);
            return end <= longest_request ? Reading::Complete : Reading::Failed;
        }
        if (waiting.line.size() > longest_request) return Reading::Failed;
    }
}

// Answers are a word or two: they fit the socket's buffer, and a peer that reads nothing
// is not waited for.
void send_line(int connection, std::string text) {
    text.push_back('\n');
    (void)::send(connection, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

struct LineRequestServer::State {
    UniqueFd listening;
    UniqueFd stop_read;
    UniqueFd stop_write;
    Answer answer;
    Limits limits;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable answers_done;
    std::size_t answering = 0;

    // The reader's loop, until the stop pipe is written.
    static void read_requests(const std::shared_ptr<State>& state);
    static void answer_request(const std::shared_ptr<State>& state, Waiting waiting);
    void accept_some(std::deque<Waiting>& waiting);
    void end_answer();
};

void LineRequestServer::State::end_answer() {
    std::lock_guard lock(mutex);
    --answering;
    answers_done.notify_all();
}

void LineRequestServer::State::answer_request(const std::shared_ptr<State>& state,
                                              Waiting waiting) {
    {
        std::lock_guard lock(state->mutex);
        if (state->answering >= state->limits.answers_at_once) {
            send_line(waiting.connection.get(), std::string(busy_answer));
            return;
        }
        ++state->answering;
    }
    try {
        std::thread([state, connection = std::move(waiting.connection),
                     request = std::move(waiting.line)] {
            std::string reply;
            try {
                reply = state->answer(request);
            } catch (...) {
                reply = std::string(busy_answer);
            }
            send_line(connection.get(), std::move(reply));
            state->end_answer();
        }).detach();
    } catch (const std::system_error&) {
        state->end_answer();  // no thread: the connection has gone with the request
    }
}

void LineRequestServer::State::accept_some(std::deque<Waiting>& waiting) {
    for (int turn = 0; turn < accepts_per_turn; ++turn) {
        UniqueFd connection(
            ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection.valid()) return;
        const auto peer = process_of_same_user(connection.get());
        if (!peer) continue;
        make_room(waiting, *peer, limits);
        waiting.push_back({std::move(connection), *peer, {}, Clock::now() + limits.line_patience});
    }
}

void LineRequestServer::State::read_requests(const std::shared_ptr<State>& state) {
    // In the order of their acceptance, which is also the order of their deadlines.
    std::deque<Waiting> waiting;
    std::vector<pollfd> entries;
    for (;;) {
        entries.assign({{state->listening.get(), POLLIN, 0}, {state->stop_read.get(), POLLIN, 0}});
        for (const Waiting& each : waiting) entries.push_back({each.connection.get(), POLLIN, 0});
        const int timeout = waiting.empty() ? -1 : milliseconds_until(waiting.front().deadline);
        if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) return;
        if (entries[1].revents != 0) return;

        std::deque<Waiting> still_waiting;
        const auto now = Clock::now();
        for (std::size_t index = 0; index < waiting.size(); ++index) {
            Waiting& each = waiting[index];
            if (entries[index + 2].revents != 0) {
                const Reading reading = read_available(each, state->limits.longest_request);
                if (reading == Reading::Complete) {
                    answer_request(state, std::move(each));
                    continue;
                }
                if (reading == Reading::Failed) continue;
            }
            if (now < each.deadline) still_waiting.push_back(std::move(each));
        }
        waiting.swap(still_waiting);
        if ((entries[0].revents & POLLIN) != 0) state->accept_some(waiting);
    }
}

LineRequestServer::LineRequestServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<LineRequestServer>> LineRequestServer::start(UniqueFd listening,
                                                                    Answer answer, Limits limits) {
    const int flags = ::fcntl(listening.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listening.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return make_error(std::strerror(errno));
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return make_error(std::strerror(errno));
    auto state = std::make_shared<State>();
    state->stop_read = UniqueFd(ends[0]);
    state->stop_write = UniqueFd(ends[1]);
    state->listening = std::move(listening);
    state->answer = std::move(answer);
    state->limits = limits;
    try {
        state->reader = std::thread([state] { State::read_requests(state); });
    } catch (const std::system_error& error) {
        return make_error(error.what());
    }
    return std::unique_ptr<LineRequestServer>(new LineRequestServer(std::move(state)));
}

LineRequestServer::~LineRequestServer() {
    const char byte = 0;
    (void)!::write(state_->stop_write.get(), &byte, 1);
    if (state_->reader.joinable()) state_->reader.join();
    std::unique_lock lock(state_->mutex);
    state_->answers_done.wait(lock, [this] { return state_->answering == 0; });
}

}  // namespace dovrenik
