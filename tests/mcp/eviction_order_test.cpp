// Whom the cap on open connections pushes out first: a table of pairs, and the choice
// among many.

#include "mcp/eviction_order.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dovrenik::mcp {
namespace {

using std::chrono::seconds;

// These tests give evicted_before and EvictionChoice hand-made standings, with no server or socket
// involved. Times are offsets from one fixed point, so nothing depends on the real clock. The
// pairs settle the order between two standings, and the choice then applies it to a series of
// offers, keeping the one to evict.
const SteadyClock::time_point kStart{};

// A smaller number is an earlier time and so a longer wait.
EvictionStanding standing(Activity activity, bool trusted, int since_seconds) {
    return {activity, trusted, kStart + seconds(since_seconds)};
}

TEST(EvictionOrder, PairsInTheirOrder) {
    struct Row {
        const char* what;
        EvictionStanding first;  // goes before
        EvictionStanding second;
    };
    // In the first five rows the one that goes first has the later time, 9 against 0, so activity
    // and token must outweigh waiting. The last three differ by one second within the same
    // activity.
    const std::vector<Row> rows = {
        {"closing before a peer without the token that sends", standing(Activity::Closing, true, 9),
         standing(Activity::InRequest, false, 0)},
        {"closing with the token before everyone else", standing(Activity::Closing, true, 9),
         standing(Activity::Idle, false, 0)},
        {"without the token sending before without it idle",
         standing(Activity::InRequest, false, 9), standing(Activity::Idle, false, 0)},
        {"without the token idle (or its head not come) before with it sending",
         standing(Activity::Idle, false, 9), standing(Activity::InRequest, true, 0)},
        {"with the token: sending or answered before idle", standing(Activity::InRequest, true, 9),
         standing(Activity::Idle, true, 0)},
        {"equals: the longer waiting first", standing(Activity::Idle, true, 1),
         standing(Activity::Idle, true, 2)},
        {"equals sending: the longest sending first", standing(Activity::InRequest, false, 1),
         standing(Activity::InRequest, false, 2)},
        {"equals closing: the longest closing first", standing(Activity::Closing, false, 1),
         standing(Activity::Closing, true, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(evicted_before(row.first, row.second));
        // The reverse must be false as well, or a comparison that always says yes would pass.
        EXPECT_FALSE(evicted_before(row.second, row.first));
    }
    // Neither goes before its equal: the first offered of two equals is kept.
    EvictionStanding same = standing(Activity::Idle, false, 3);
    EXPECT_FALSE(evicted_before(same, same));
}

TEST(EvictionOrder, AnAgentWithTheTokenIsChosenLast) {
    EvictionChoice<std::string> choice;
    EXPECT_FALSE(choice.chosen());
    // The agent has waited longest of all; the others came after it.
    choice.offer("agent idle", standing(Activity::Idle, true, 0));
    choice.offer("agent waiting for a run", standing(Activity::InRequest, true, 1));
    choice.offer("new connection", standing(Activity::Idle, false, 5));
    choice.offer("older new connection", standing(Activity::Idle, false, 4));
    // Equal to the offer before it, so it must not replace it.
    choice.offer("second equal of the older", standing(Activity::Idle, false, 4));
    EXPECT_EQ(choice.chosen(), "older new connection");
    // The newest so far, yet it outranks the held choice, because sending without the token goes
    // before idling without it.
    choice.offer("trickling without the token", standing(Activity::InRequest, false, 6));
    EXPECT_EQ(choice.chosen(), "trickling without the token");
    choice.offer("closing", standing(Activity::Closing, true, 7));
    EXPECT_EQ(choice.chosen(), "closing");
}

}  // namespace
}  // namespace dovrenik::mcp
