// The budget of bytes in flight and the part of it kept for small holders.

#include "mcp/memory_budget.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace dovrenik::mcp {
namespace {

TEST(MemoryBudget, TheReserveIsOpenToSmallHoldersOnly) {
    constexpr std::size_t kCapacity = 1000;
    constexpr std::size_t kReserve = 300;
    constexpr std::size_t kSmall = 50;
    struct Row {
        const char* what;
        std::size_t in_use;  // by small holders before
        std::size_t held;    // by this holder already
        std::size_t grow_to;
        bool granted;
    };
    // Large holders may fill 1000 - 300 = 700 bytes, so growing to 700 passes and 701 fails. Size
    // is judged by the holder's total after the growth: 20 growing to 50 is still small, 20
    // growing to 51 is not.
    const std::vector<Row> rows = {
        {"a large holder below the reserve", 0, 0, 700, true},
        {"a large holder into the reserve", 0, 0, 701, false},
        {"a large holder that grows into it", 650, 40, 60, false},
        {"a small holder into the reserve", 900, 0, 50, true},
        {"a small holder that grows within the small size", 900, 20, 50, true},
        {"a small holder growing beyond the small size", 900, 20, 51, false},
        {"a small holder beyond the whole budget", 980, 0, 21, false},
        {"a small holder up to the whole budget", 980, 0, 20, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryBudget budget(kCapacity, kReserve, kSmall);
        // Rows put up to 980 bytes in use here, past the 700 open to large holders, so this take
        // has to count as a small one.
        ASSERT_TRUE(budget.try_take(row.in_use, 0));
        BudgetShare share(&budget);
        ASSERT_TRUE(share.grow_to(row.held));
        EXPECT_EQ(share.grow_to(row.grow_to), row.granted);
        // A refused growth keeps what was held.
        EXPECT_EQ(share.held(), row.granted ? row.grow_to : row.held);
        // A refused row must leave the total alone: 650 + 40 stays 690.
        EXPECT_EQ(budget.in_use(), row.in_use + share.held());
    }
}

TEST(MemoryBudget, AShareGivesBackWhatItNoLongerNeeds) {
    MemoryBudget budget(1000);
    {
        BudgetShare share(&budget);
        ASSERT_TRUE(share.grow_to(800));
        share.shrink_to(100);
        EXPECT_EQ(budget.in_use(), 100u);
        share.shrink_to(200);  // shrinking never takes more
        EXPECT_EQ(share.held(), 100u);
        BudgetShare other(&budget);
        // This fits only because the shrink returned 700 bytes: 100 + 900 = 1000.
        EXPECT_TRUE(other.grow_to(900));
    }
    // Both shares are destroyed by now, and their destructors return the 100 and the 900.
    EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace dovrenik::mcp
