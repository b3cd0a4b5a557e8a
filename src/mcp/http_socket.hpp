#pragma once
// The few socket operations the HTTP server needs, on non-blocking descriptors.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/unique_fd.hpp"

namespace dovrenik::mcp {

using SteadyClock = std::chrono::steady_clock;

enum class ReadOutcome { Data, WouldBlock, Closed, Failed };

// One recv() into `buffer`; `count` receives how many bytes came.
ReadOutcome read_some(int fd, char* buffer, std::size_t size, std::size_t& count);

// Writes all of `first` and then `second`, together as far as they fit (an answer's head
// and its body go out without being copied into one text), waiting for room until the
// deadline. False when the peer went away or the deadline passed.
bool send_all(int fd, std::string_view first, std::string_view second,
              SteadyClock::time_point deadline);

// Waits until the descriptor is readable (or the peer closed it), at most `wait`; with a
// `stop_fd`, false at once when that one becomes readable.
bool wait_readable(int fd, std::chrono::milliseconds wait, int stop_fd = -1);

// Waits at most `wait` for the peer to hang up or end its sending, or for `stop_fd` to
// become readable: true as soon as one of them comes. Bytes that come meanwhile, a next
// request for instance, do not end the wait.
bool wait_for_hang_up(int fd, std::chrono::milliseconds wait, int stop_fd);

// How many bytes have come on the socket and wait to be read (0 when it cannot tell).
std::size_t readable_bytes(int fd);

// Drops up to `most` bytes that have come on the socket without copying them out; how
// many were dropped in `count`.
ReadOutcome discard_some(int fd, std::size_t most, std::size_t& count);

}  // namespace dovrenik::mcp
