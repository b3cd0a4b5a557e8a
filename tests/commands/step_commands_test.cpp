// The step edits on a list of steps: positions, move semantics and the range check that
// no sum can overflow.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "commands/step_commands.hpp"

namespace dovrenik {
namespace {

using namespace step_commands;

// The delay serves as the mark of a step: with a different number for each, a list of delays shows
// which step went where.
std::vector<MacroEvent> steps(std::initializer_list<std::uint64_t> delays) {
    std::vector<MacroEvent> events;
    for (auto delay : delays) events.push_back(macro_event::Wait{delay});
    return events;
}

// The counterpart of steps(): reduces a list to its delays so that order and length can be
// compared at once.
std::vector<std::uint64_t> delays(const std::vector<MacroEvent>& events) {
    std::vector<std::uint64_t> out;
    for (const auto& event : events) out.push_back(event_delay(event));
    return out;
}

TEST(StepEdits, MovePutsTheStepAtItsTarget) {
    struct Case {
        std::uint64_t from, to;
        std::vector<std::uint64_t> expected;
    };
    // The target is the position in the finished list. Moving 0 to 2 takes out 1, leaving 2, 3,
    // and puts it back at index 2, which gives 2, 3, 1.
    const std::vector<Case> cases = {
        {0, 2, {2, 3, 1}}, {2, 0, {3, 1, 2}}, {1, 2, {1, 3, 2}}, {1, 0, {2, 1, 3}}};
    for (const auto& item : cases) {
        auto events = steps({1, 2, 3});
        auto moved = move_step(events, item.from, item.to);
        ASSERT_TRUE(moved.ok());
        EXPECT_TRUE(*moved);
        EXPECT_EQ(delays(events), item.expected) << item.from << "->" << item.to;
    }
    auto events = steps({1, 2, 3});
    // A move onto itself succeeds but answers false, so a caller can tell that the list did not
    // change.
    auto same = move_step(events, 1, 1);
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(*same);
}

TEST(StepEdits, RefusalsNameTheNumbersAndChangeNothing) {
    // In 64 bits 1 + max wraps round to 0, so a check that added start and count would let these
    // ranges through.
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const MacroEvent wait = macro_event::Wait{9};
    struct Case {
        const char* what;
        std::function<Status(std::vector<MacroEvent>&)> edit;
        std::string message;
    };
    // Inserting allows one position more than replacing or deleting: index 3 of three steps
    // appends, so 4 is the first one refused. The move answers a value and not a plain status, so
    // its case converts the error; calling it twice is harmless because a refusal leaves the list
    // alone.
    const std::vector<Case> cases = {
        {"update at length", [&](auto& e) { return replace_step(e, 3, wait); },
         "インデックスが範囲外: 3 (件数 3)"},
        {"insert past length", [&](auto& e) { return insert_step(e, 4, wait); },
         "インデックスが範囲外: 4 (件数 3)"},
        {"delete at length", [&](auto& e) { return delete_step(e, 3); },
         "インデックスが範囲外: 3 (件数 3)"},
        {"move from past",
         [&](auto& e) { return move_step(e, 5, 0).ok() ? Status{} : move_step(e, 5, 0).error(); },
         "インデックスが範囲外: from=5 to=0 (件数 3)"},
        {"range start at length", [&](auto& e) { return delete_steps(e, 3, 0); },
         "範囲外: start=3 count=0 (件数 3)"},
        {"range count too long", [&](auto& e) { return delete_steps(e, 1, 3); },
         "範囲外: start=1 count=3 (件数 3)"},
        {"range count at the maximum", [&](auto& e) { return delete_steps(e, 1, max); },
         "範囲外: start=1 count=18446744073709551615 (件数 3)"},
        {"range start at the maximum", [&](auto& e) { return delete_steps(e, max, 1); },
         "範囲外: start=18446744073709551615 count=1 (件数 3)"},
    };
    for (const auto& item : cases) {
        // A fresh list for each case keeps a wrong edit from spoiling the next one.
        auto events = steps({1, 2, 3});
        Status status = item.edit(events);
        ASSERT_FALSE(status.ok()) << item.what;
        EXPECT_EQ(status.error().message, item.message) << item.what;
        EXPECT_EQ(delays(events), (std::vector<std::uint64_t>{1, 2, 3})) << item.what;
    }
}

TEST(StepEdits, AcceptedEditsAtTheEdges) {
    auto events = steps({});
    ASSERT_TRUE(insert_step(events, 0, macro_event::Wait{7}).ok());
    EXPECT_EQ(delays(events), std::vector<std::uint64_t>{7});
    ASSERT_TRUE(insert_step(events, 1, macro_event::Wait{8}).ok());  // appends
    EXPECT_EQ(delays(events), (std::vector<std::uint64_t>{7, 8}));
    ASSERT_TRUE(replace_step(events, 0, macro_event::KeyDown{4, 65}).ok());
    EXPECT_EQ(events[0], MacroEvent(macro_event::KeyDown{4, 65}));
    // A count of 0 is accepted as long as the start is an existing step, and it removes nothing.
    ASSERT_TRUE(delete_steps(events, 1, 0).ok());
    EXPECT_EQ(events.size(), 2u);
    ASSERT_TRUE(delete_steps(events, 0, 2).ok());
    EXPECT_TRUE(events.empty());
    // An empty list has no valid start, so even deleting nothing is refused.
    EXPECT_FALSE(delete_steps(events, 0, 0).ok());
    // The range check comes before the shortcut for equal positions; otherwise this move would
    // succeed.
    EXPECT_FALSE(move_step(events, 0, 0).ok());
}

}  // namespace
}  // namespace dovrenik
