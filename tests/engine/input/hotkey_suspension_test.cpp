/*
 * Runs a table of scenarios against a fresh HotkeySuspension: a setup step holds and releases it
 * by holder name, then a list of presses is checked through admits_press. Presses are held back
 * while at least one holder remains. A release may name the key that caused it; if that key has
 * not been heard yet, its next press within late_press_grace is swallowed. Instants are passed in
 * as arguments, so nothing here sleeps.
 */
#include "engine/input/hotkey_suspension.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kF5 = 116;
constexpr std::uint32_t kF9 = 120;

// One scenario: what is done to the suspension, then which presses it lets act. Each
// press is made at its offset from the release.
struct Press {
    std::uint32_t code;
    std::chrono::milliseconds after_release;
    bool admitted;
};
struct Scenario {
    std::string what;
    // Gets the same instant that the press offsets are counted from, so a release made here
    // happens at offset 0.
    std::function<void(HotkeySuspension&, HotkeySuspension::Clock::time_point)> before;
    std::vector<Press> presses;
};

TEST(HotkeySuspensionTest, PressesActOnlyWhenNoHolderHoldsThem) {
    const std::vector<Scenario> scenarios = {
        {"held",
         [](HotkeySuspension& s, auto) { s.hold("main"); },
         {{kF9, 0ms, false}, {kF5, 0ms, false}}},
        {"let go without a key",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             s.release("main", std::nullopt, now);
         },
         {{kF9, 0ms, true}}},
        {"ended by a key not heard yet: its late press is held back once",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             s.release("main", kF9, now);
         },
         {{kF5, 10ms, true}, {kF9, 20ms, false}, {kF9, 30ms, true}}},
        {"ended by a key heard while held",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             // The suspension hears F9 while held and refuses it. The release that names F9 then
             // has no late press to expect, so the one at 10 ms acts.
             EXPECT_FALSE(s.admits_press(kF9, now));
             s.release("main", kF9, now);
         },
         {{kF9, 10ms, true}}},
        {"the key that ended it, pressed after the grace",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             s.release("main", kF9, now);
         },
         {{kF9, HotkeySuspension::late_press_grace, true}}},
        {"two holders: one lets go, the other goes away",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             s.hold("mini");
             s.release("main", std::nullopt, now);
             EXPECT_TRUE(s.held());
             EXPECT_FALSE(s.admits_press(kF5, now));
             s.holder_gone("mini");
         },
         {{kF5, 0ms, true}}},
        {"a page that holds nothing cannot let go",
         [](HotkeySuspension& s, auto now) {
             s.hold("main");
             // "mini" never held, so neither its release nor the departure of "other" may end the
             // hold of "main".
             s.release("mini", std::nullopt, now);
             s.holder_gone("other");
         },
         {{kF9, 0ms, false}}},
        {"the page that held them goes away",
         [](HotkeySuspension& s, auto) {
             s.hold("main");
             s.holder_gone("main");
         },
         {{kF9, 0ms, true}}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        HotkeySuspension suspension;
        const auto released = HotkeySuspension::Clock::now();
        scenario.before(suspension, released);
        // The presses share one suspension, so their order matters: in the late-press scenario F9
        // at 20 ms uses up the single refusal, which is why F9 at 30 ms acts.
        for (const auto& press : scenario.presses) {
            EXPECT_EQ(suspension.admits_press(press.code, released + press.after_release),
                      press.admitted)
                << press.code << " at " << press.after_release.count() << " ms";
        }
    }
}

}  // namespace
}  // namespace dovrenik
