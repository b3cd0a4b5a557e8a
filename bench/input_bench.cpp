// Timing figures of the input engine against a real X server (run under
// tests/platform/x11/run-with-x): playback deadline accuracy, per-event lateness, how fast stop and
// pause take effect, and whether a burst of input is recorded completely.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "engine/playback/player.hpp"
#include "engine/recording/recorder.hpp"
#include "platform/x11/record_listener.hpp"
#include "platform/x11/x11_input.hpp"
// After the project's headers: X defines KeyPress and friends as macros.
#include "platform/x11/x11_headers.hpp"

namespace {

using namespace dovrenik;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<MacroEvent> moves(int count, std::uint64_t delay_ms) {
    std::vector<MacroEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(macro_event::MouseMove{delay_ms, 100 + i % 50, 100});
    return events;
}

struct Timed {
    std::vector<Clock::time_point> steps;
    Clock::time_point started;
    Clock::time_point finished;
};

// Plays `events` once and notes when each step was injected.
Timed play_timed(Player& player, std::vector<MacroEvent> events, std::uint32_t loops = 1) {
    auto timed = std::make_shared<Timed>();
    timed->steps.reserve(events.size());
    std::promise<void> done;
    auto finished = done.get_future();
    timed->started = Clock::now();
    player.start(
        std::move(events), 1.0, loops,
        [timed](std::uint64_t, std::uint64_t) { timed->steps.push_back(Clock::now()); },
        [timed, &done] {
            timed->finished = Clock::now();
            done.set_value();
        });
    finished.wait();
    return *timed;
}

void deadline_accuracy(Player& player) {
    constexpr int count = 1000;
    double worst_end = 0;
    double worst_end_from_first = 0;
    std::vector<double> lateness;
    for (int run = 0; run < 5; ++run) {
        const Timed timed = play_timed(player, moves(count, 1));
        const double end_late = ms_between(timed.started, timed.steps.back()) - count;
        worst_end = std::max(worst_end, std::abs(end_late));
        // The same end measured from the first step, which leaves out the one-off cost of
        // starting the worker and connecting to the X server.
        const double end_late_from_first =
            ms_between(timed.steps.front(), timed.steps.back()) - (count - 1);
        worst_end_from_first = std::max(worst_end_from_first, std::abs(end_late_from_first));
        for (int i = 0; i < count; ++i) {
            lateness.push_back(ms_between(timed.started, timed.steps[i]) - (i + 1));
        }
    }
    std::sort(lateness.begin(), lateness.end());
    std::printf("1000 events at 1 ms, speed 1: end off nominal by at most %.3f ms (5 runs)\n",
                worst_end);
    std::printf("  measured from the first step: end off nominal by at most %.3f ms\n",
                worst_end_from_first);
    std::printf("single-event lateness: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                lateness[lateness.size() / 2], lateness[lateness.size() * 99 / 100],
                lateness.back());

    // For comparison: relative sleeps of 1 ms between injections.
    Display* display = XOpenDisplay(nullptr);
    const auto begun = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(1ms);
        XTestFakeMotionEvent(display, 0, 100 + i % 50, 100, CurrentTime);
        XSync(display, False);
    }
    std::printf("  (relative 1 ms sleeps instead: end off nominal by %.3f ms)\n",
                ms_between(begun, Clock::now()) - count);
    XCloseDisplay(display);
}

void stop_and_pause(Player& player) {
    double worst_stop = 0;
    double worst_pause = 0;
    for (int run = 0; run < 10; ++run) {
        // Stop during a long delay.
        std::promise<void> done;
        auto finished = done.get_future();
        player.start({macro_event::MouseMove{0, 1, 1}, macro_event::MouseMove{60'000, 2, 2}}, 1.0,
                     1, nullptr, [&done] { done.set_value(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + run * 7));
        const auto asked = Clock::now();
        player.flags().stop = true;
        finished.wait();
        worst_stop = std::max(worst_stop, ms_between(asked, Clock::now()));

        // Pause during a stream of steps: the last step comes at most this long after.
        std::atomic<std::int64_t> last_step_ns{0};
        std::promise<void> ended;
        auto ended_future = ended.get_future();
        player.start(
            moves(100, 5), 1.0, 0,
            [&](std::uint64_t, std::uint64_t) {
                last_step_ns = Clock::now().time_since_epoch().count();
            },
            [&ended] { ended.set_value(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + run * 3));
        const auto paused_at = Clock::now();
        player.flags().paused = true;
        std::this_thread::sleep_for(300ms);
        const auto last = Clock::time_point(Clock::duration(last_step_ns.load()));
        worst_pause = std::max(worst_pause, std::max(0.0, ms_between(paused_at, last)));
        player.flags().paused = false;
        player.flags().stop = true;
        ended_future.wait();
    }
    std::printf("stop takes effect within %.3f ms, pause within %.3f ms (worst of 10)\n",
                worst_stop, worst_pause);
}

// Counts device events as a second, independent RECORD client sees them.
class CountingCallback : public InputCallback {
  public:
    void on_input(const InputEvent&, InputSource, ServerTime) override { ++count; }
    std::atomic<std::uint64_t> count{0};
};

void burst_recording(Recorder& recorder, bool synchronise_each) {
    constexpr int count = 20'000;
    X11RecordListener observer(nullptr);
    CountingCallback counted;
    std::thread observing([&] { (void)observer.listen(counted); });
    std::this_thread::sleep_for(300ms);

    Display* display = XOpenDisplay(nullptr);
    recorder.start();
    const auto begun = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Button 8 presses and releases: every one is a device event of its own (pointer
        // moves would be merged by the server).
        XTestFakeButtonEvent(display, 8, i % 2 == 0, CurrentTime);
        if (synchronise_each) {
            XSync(display, False);
        } else if (i % 64 == 0) {
            XFlush(display);
        }
    }
    XSync(display, False);
    const double injected_ms = ms_between(begun, Clock::now());
    // The listener reads the server's backlog at its own pace; wait until it stops growing.
    std::uint64_t seen = 0;
    for (;;) {
        std::this_thread::sleep_for(200ms);
        const std::uint64_t now_seen = recorder.buffer()->forwarded.load();
        if (now_seen == seen) break;
        seen = now_seen;
    }
    const auto steps = recorder.stop();
    observer.stop();
    observing.join();
    std::printf(
        "%d button events injected %s (%.1f ms): the server reported %llu to an independent RECORD "
        "client, the recorder stored %zu\n",
        count, synchronise_each ? "each synchronised" : "in batches of 64", injected_ms,
        static_cast<unsigned long long>(counted.count.load()), steps.size());
    XCloseDisplay(display);
}

}  // namespace

int main() {
    XInitThreads();
    X11Input input = make_x11_input();
    auto [recorder, hotkeys] = Recorder::create();
    recorder->start_listener(input.listener);
    for (int i = 0; i < 500 && !recorder->is_listening(); ++i) std::this_thread::sleep_for(5ms);
    if (!recorder->is_listening()) {
        std::fprintf(stderr, "no X display with RECORD\n");
        return 1;
    }
    Player player;
    player.set_injector_factory(input.injectors);

    deadline_accuracy(player);
    stop_and_pause(player);
    burst_recording(*recorder, true);
    burst_recording(*recorder, false);
    input.listener->stop();
    return 0;
}
