#pragma once
// A starved client, made on purpose: while a `SlowRoundTrips` lives, every XSync of the
// test program (the application's code linked into it among them) returns only after the
// time given, as on a machine so busy that a client's thread waits that long for the CPU
// after its answer came. The X server itself is not slowed.

#include <chrono>

namespace dovrenik::x11_testing {

class SlowRoundTrips {
  public:
    explicit SlowRoundTrips(std::chrono::milliseconds delay);
    ~SlowRoundTrips();
    SlowRoundTrips(const SlowRoundTrips&) = delete;
    SlowRoundTrips& operator=(const SlowRoundTrips&) = delete;
};

}  // namespace dovrenik::x11_testing
