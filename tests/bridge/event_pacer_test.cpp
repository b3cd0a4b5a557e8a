// The pacing of events that come faster than a screen shows them: the latest of each is
// delivered at most once an interval, never later than the next other event, and every
// other event passes at once and in order.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge/event_pacer.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;
using Clock = EventPacer::Clock;

const Clock::time_point t0 = Clock::time_point() + 1h;

std::vector<std::string> bodies(const std::vector<EventPacer::Event>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.name + ":" + event.body);
    return out;
}

EventPacer progress_pacer() { return EventPacer({"progress", "script_progress"}, 16ms); }

TEST(EventPacerTest, ProgressFasterThanTheIntervalIsDeliveredAsItsLatestOncePerInterval) {
    EventPacer pacer = progress_pacer();
    EXPECT_EQ(bodies(pacer.accept("progress", "0", t0)), std::vector<std::string>{"progress:0"});
    EXPECT_FALSE(pacer.next_due());
    // 2.5 ms apart, as a replay at four times its speed sends them.
    EXPECT_TRUE(pacer.accept("progress", "1", t0 + 2500us).empty());
    EXPECT_TRUE(pacer.accept("progress", "2", t0 + 5ms).empty());
    ASSERT_TRUE(pacer.next_due());
    EXPECT_EQ(*pacer.next_due(), t0 + 16ms);
    EXPECT_TRUE(pacer.take_due(t0 + 15ms).empty());
    EXPECT_EQ(bodies(pacer.take_due(t0 + 16ms)), std::vector<std::string>{"progress:2"});
    EXPECT_FALSE(pacer.next_due());
    EXPECT_TRUE(pacer.take_due(t0 + 40ms).empty());
    // A progress long after the last delivery goes at once.
    EXPECT_EQ(bodies(pacer.accept("progress", "3", t0 + 40ms)),
              std::vector<std::string>{"progress:3"});
}

TEST(EventPacerTest, AnyOtherEventPassesAtOnceAfterTheHeldProgressThatCameBeforeIt) {
    EventPacer pacer = progress_pacer();
    pacer.accept("progress", "0", t0);
    pacer.accept("progress", "7", t0 + 1ms);
    pacer.accept("script_progress", "x", t0 + 1ms);  // delivered at once: its first
    pacer.accept("script_progress", "y", t0 + 2ms);
    EXPECT_EQ(bodies(pacer.accept("stopped", "name", t0 + 3ms)),
              (std::vector<std::string>{"progress:7", "script_progress:y", "stopped:name"}));
    EXPECT_FALSE(pacer.next_due());
    // Nothing is held back behind it: the next stop and print go at once too.
    EXPECT_EQ(bodies(pacer.accept("print", "a", t0 + 3ms)), std::vector<std::string>{"print:a"});
    EXPECT_EQ(bodies(pacer.accept("print", "b", t0 + 3ms)), std::vector<std::string>{"print:b"});
    // The flush counts as a delivery: the next progress within the interval waits.
    EXPECT_TRUE(pacer.accept("progress", "8", t0 + 4ms).empty());
    EXPECT_EQ(*pacer.next_due(), t0 + 19ms);
}

TEST(EventPacerTest, EachPacedNameKeepsItsOwnInterval) {
    EventPacer pacer = progress_pacer();
    pacer.accept("progress", "0", t0);
    pacer.accept("script_progress", "0", t0 + 10ms);
    pacer.accept("progress", "1", t0 + 11ms);
    pacer.accept("script_progress", "1", t0 + 12ms);
    EXPECT_EQ(*pacer.next_due(), t0 + 16ms);
    EXPECT_EQ(bodies(pacer.take_due(t0 + 16ms)), std::vector<std::string>{"progress:1"});
    EXPECT_EQ(*pacer.next_due(), t0 + 26ms);
    EXPECT_EQ(bodies(pacer.take_due(t0 + 30ms)), std::vector<std::string>{"script_progress:1"});
}

}  // namespace
}  // namespace dovrenik
