#pragma once
// What a tool that waits learns of the request it serves: whether anyone still waits for
// its answer. A wait for a run may last minutes; one whose client has gone must not keep
// a thread, a connection and its memory for all that time.

#include <chrono>

namespace dovrenik::mcp {

class RequestLife {
  public:
    virtual ~RequestLife() = default;
    // Waits `duration`, or less: false as soon as the request is abandoned (its client
    // hung up or ended its sending, its connection was pushed out, or the server stops).
    // The tool then ends at once; its answer is never sent.
    virtual bool wait(std::chrono::milliseconds duration) const = 0;
};

// A request that nobody abandons: its waits are plain sleeps.
const RequestLife& unwatched_request();

}  // namespace dovrenik::mcp
