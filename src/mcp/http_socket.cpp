/*
 * Reads, writes and waits on a connected socket, turning system call results into a few outcomes
 * that callers can branch on. Nothing is kept between calls and no descriptor is closed here. The
 * deadline of a send works only on a non-blocking descriptor, as it is looked at when the kernel
 * refuses bytes.
 */
#include "mcp/http_socket.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace dovrenik::mcp {

namespace {

// `count` is 0 for every outcome but Data. A `size` of 0 on a stream would read as Closed, so
// callers need room in the buffer.
ReadOutcome receive(int fd, char* buffer, std::size_t size, int flags, std::size_t& count) {
    ssize_t received;
    do {
        received = ::recv(fd, buffer, size, flags);
    } while (received < 0 && errno == EINTR);
    count = received > 0 ? static_cast<std::size_t>(received) : 0;
    if (received > 0) return ReadOutcome::Data;
    if (received == 0) return ReadOutcome::Closed;
    return errno == EAGAIN || errno == EWOULDBLOCK ? ReadOutcome::WouldBlock : ReadOutcome::Failed;
}

}  // namespace

ReadOutcome read_some(int fd, char* buffer, std::size_t size, std::size_t& count) {
    return receive(fd, buffer, size, 0, count);
}

bool send_all(int fd, std::string_view first, std::string_view second,
              SteadyClock::time_point deadline) {
    while (!first.empty() || !second.empty()) {
        iovec pieces[2];
        int count = 0;
        for (std::string_view piece : {first, second}) {
            if (piece.empty()) continue;
            pieces[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<std::size_t>(count);
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and could end
        // the process; with it the call fails and the result is false.
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent > 0) {
            auto done = static_cast<std::size_t>(sent);
            // A partial send may end inside either piece: with pieces of 100 and 50 bytes and 120
            // sent, `first` loses 100 and `second` 20, so the next round sends the last 30.
            std::size_t from_first = std::min(done, first.size());
            first.remove_prefix(from_first);
            second.remove_prefix(done - from_first);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              SteadyClock::now());
            // Less than a whole millisecond rounds to 0 and counts as expired. A negative timeout
            // would make poll wait without end.
            if (left.count() <= 0) return false;
            pollfd wanted{fd, POLLOUT, 0};
            if (::poll(&wanted, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool wait_readable(int fd, std::chrono::milliseconds wait, int stop_fd) {
    pollfd wanted[2] = {{fd, POLLIN | POLLRDHUP, 0}, {stop_fd, POLLIN, 0}};
    const nfds_t count = stop_fd >= 0 ? 2 : 1;
    int ready;
    do {
        ready = ::poll(wanted, count, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    // The stop wins over waiting data. A hang-up counts as readable, so that the next read reports
    // it.
    return ready > 0 && wanted[1].revents == 0 && wanted[0].revents != 0;
}

// True means a hang-up, an error or the stop, without telling which; unread data alone does not
// end the wait.
bool wait_for_hang_up(int fd, std::chrono::milliseconds wait, int stop_fd) {
    // Only a hang-up, an error or the stop are asked for.
    pollfd wanted[2] = {{fd, POLLRDHUP, 0}, {stop_fd, POLLIN, 0}};
    const auto deadline = SteadyClock::now() + wait;
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        int ready = ::poll(wanted, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) {
            // Nothing to watch with: the wait is a plain one.
            std::this_thread::sleep_for(left);
            return false;
        }
    }
}

// 0 stands for a failed query as well as for nothing waiting, so it does not show that the peer
// has closed.
std::size_t readable_bytes(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

ReadOutcome discard_some(int fd, std::size_t most, std::size_t& count) {
    // On a TCP socket MSG_TRUNC drops the bytes in the kernel: a peer that floods a
    // closing connection costs no copy.
    return receive(fd, nullptr, most, MSG_TRUNC | MSG_DONTWAIT, count);
}

}  // namespace dovrenik::mcp
