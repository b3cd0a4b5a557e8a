#include "slow_round_trips.hpp"

#include <dlfcn.h>

#include <atomic>
#include <thread>

#include <X11/Xlib.h>

namespace dovrenik::x11_testing {
namespace {

// The delay in milliseconds, 0 while no SlowRoundTrips lives.
std::atomic<long> round_trip_delay{0};

}  // namespace

SlowRoundTrips::SlowRoundTrips(std::chrono::milliseconds delay) {
    round_trip_delay = static_cast<long>(delay.count());
}

SlowRoundTrips::~SlowRoundTrips() { round_trip_delay = 0; }

}  // namespace dovrenik::x11_testing

// The program's own XSync stands in front of the library's: the executable's definition is
// the one every call binds to, and it hands each call on to the library's.
extern "C" int XSync(Display* display, Bool discard) {
    using Sync = int (*)(Display*, Bool);
    static const auto library_sync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "XSync"));
    const int status = library_sync(display, discard);
    if (const long delay = dovrenik::x11_testing::round_trip_delay.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return status;
}
