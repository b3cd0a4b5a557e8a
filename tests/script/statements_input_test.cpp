// The input and timing statements against a logging injector and sleeper: what is sent,
// with which pauses, and how waits scale and answer the flags.

#include <gtest/gtest.h>

#include <thread>

#include "script_run_support.hpp"
#include "storage/macro_store.hpp"

namespace dovrenik {
namespace {

using namespace script_testing;
using Lines = std::vector<std::string>;

// The expected log holds injector events and sleeps in one list, so a row fixes the order of the
// pauses among the events as well as the events themselves.
struct InputCase {
    const char* text;
    Lines sent;
};

class InputStatements : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputStatements, SendsTheEventsWithTheirFixedPauses) {
    DirectRun run(/*speed=*/4.0);  // the fixed pauses do not scale
    ASSERT_TRUE(run.run(GetParam().text).ok());
    EXPECT_EQ(run.sent(), GetParam().sent);
}

// Fractions are cut toward zero (100.9 gives 100, -5.5 gives -5) and nan becomes 0. MOUSE_MOVE_VAR
// sends nothing, not even its pause, when its variables are unset or one is negative, while 0,0 is
// a real target. A negative scroll count turns the direction round: RIGHT -1 presses button 6, as
// left 1 does.
INSTANTIATE_TEST_SUITE_P(
    Tables, InputStatements,
    ::testing::Values(
        InputCase{"KEY A", {"key+ 38", "sleep 20", "key- 38"}},
        InputCase{"KEY_DOWN ctrl\nKEY_UP CTRL", {"key+ 37", "key- 37"}},
        InputCase{"CLICK", {"button+ 1", "sleep 30", "button- 1"}},
        InputCase{"CLICK right double",
                  {"button+ 3", "sleep 30", "button- 3", "sleep 50", "button+ 3", "sleep 30",
                   "button- 3"}},
        InputCase{"MOUSE_DOWN middle\nMOUSE_UP middle", {"button+ 2", "button- 2"}},
        InputCase{"MOUSE_MOVE 100.9 -5.5", {"move 100,-5", "sleep 10"}},
        InputCase{"MOUSE_MOVE nan 5", {"move 0,5", "sleep 10"}},
        InputCase{"MOUSE_MOVE_VAR bx by", {}},
        InputCase{"SET bx 0\nSET by 0\nMOUSE_MOVE_VAR bx by", {"move 0,0", "sleep 10"}},
        InputCase{"SET bx -1\nSET by 7\nMOUSE_MOVE_VAR bx by", {}},
        InputCase{"SCROLL UP 2", {"button+ 4", "button- 4", "button+ 4", "button- 4"}},
        InputCase{"SCROLL left 1\nSCROLL down 1\nSCROLL RIGHT -1",
                  {"button+ 6", "button- 6", "button+ 5", "button- 5", "button+ 6", "button- 6"}}));

// The wait is ms / speed, rounded, then slept in slices of at most 50 ms. 1 / 2.0 = 0.5 rounds up
// to 1, 1 / 3.0 rounds to 0 and sleeps nothing, 100 / 0.5 = 200 takes four slices, and 120 leaves
// a last slice of 20.
TEST(InputStatementsTiming, WaitScalesRoundsAndCaps) {
    struct Case {
        std::uint64_t ms;
        double speed;
        std::vector<std::uint64_t> slices;
    };
    for (const Case& item : {Case{1, 2.0, {1}}, Case{1, 3.0, {}}, Case{100, 0.5, {50, 50, 50, 50}},
                             Case{120, 1.0, {50, 50, 20}}}) {
        DirectRun run(item.speed);
        run.stop = true;  // WAIT 1 at speed 3 sleeps nothing and never looks at the flags
        if (!item.slices.empty()) run.stop = false;
        ASSERT_TRUE(run.run("WAIT " + std::to_string(item.ms)).ok());
        EXPECT_EQ(run.sleeper.sleeps(), item.slices) << item.ms << " at " << item.speed;
    }
    DirectRun capped;
    ASSERT_TRUE(capped.run("WAIT 5000000").ok());
    EXPECT_EQ(capped.sleeper.total(), 3'600'000u);
}

TEST(InputStatementsTiming, StopDuringWaitYieldsStopped) {
    DirectRun run;
    // The flag goes up during the first slice. Of the 200 slices that 10000 ms would take, one is
    // logged, so the wait looks at the flag after a slice and PRINT is not reached.
    run.sleeper.on_sleep = [&run](std::uint64_t) { run.stop = true; };
    auto result = run.run("WAIT 10000\nPRINT never");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    EXPECT_EQ(run.sleeper.sleeps(), std::vector<std::uint64_t>{50});
    EXPECT_TRUE(run.prints.empty());
}

TEST(InputStatementsTiming, HugeScrollStopsBetweenSteps) {
    DirectRun run;
    // The count is the largest signed 64-bit value, so the scroll cannot finish by itself. The
    // second thread lets 2000 events through, which is 1000 clicks of a press and a release, and
    // then raises the flag.
    std::thread stopper([&run] {
        while (run.injectors.sent().size() < 2000) std::this_thread::yield();
        run.stop = true;
    });
    auto result = run.run("SCROLL UP 9223372036854775807");
    // Joined before the first ASSERT, since leaving the test with a joinable thread would
    // terminate the whole program.
    stopper.join();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    EXPECT_EQ(run.sent().back(), "button- 4") << "every step is a whole click";
}

TEST(TypingStatements, TypeTheTextExactlyAndTypeVarNeedsATextVariable) {
    DirectRun run;
    run.context->text_vars["greeting"] = "こんにちは, world\t!";
    ASSERT_TRUE(run.run("TYPE  Hello  ワールド #1\nTYPE_VAR greeting").ok());
    // Spaces before the text are dropped, while the double space inside it stays and "#1" is text
    // rather than a comment.
    EXPECT_EQ(run.typer.typed(), (Lines{"Hello  ワールド #1", "こんにちは, world\t!"}));
    // SET makes a numeric variable, which TYPE_VAR does not accept as text.
    auto missing = run.run("SET n 1\nTYPE_VAR n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "TYPE_VAR: 変数 'n' が見つかりません");
    DirectRun without_typer(1.0, /*with_typer=*/false);
    auto refused = without_typer.run("TYPE x");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("TYPE: ", 0), 0u);
}

// A stop between two characters ends the TYPE there and the run with it; a pause holds
// it there as it holds a WAIT, with the run's held keys let go of meanwhile, and the text
// goes on with its next character.
TEST(TypingStatements, StopAndPauseTakeEffectBetweenTwoCharacters) {
    DirectRun stopped;
    stopped.typer.on_character = [&stopped](std::size_t index) {
        if (index == 3) stopped.stop = true;
    };
    auto result = stopped.run("TYPE abcdef\nPRINT never");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    EXPECT_EQ(stopped.typer.typed(), Lines{"abc"});
    EXPECT_TRUE(stopped.prints.empty());

    DirectRun paused;
    paused.typer.on_character = [&paused](std::size_t index) {
        if (index == 2) paused.paused = true;
    };
    // The sleep that holds the pause also ends it. With the flag left up, nothing in this test
    // would let the TYPE go on.
    paused.sleeper.on_sleep = [&paused](std::uint64_t) { paused.paused = false; };
    result = paused.run("KEY_DOWN SHIFT\nTYPE abcd");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Normal);
    EXPECT_EQ(paused.typer.typed(), Lines{"abcd"});
    // SHIFT goes down by KEY_DOWN, comes up as the pause begins, and goes down again after one
    // slice, before the remaining characters.
    EXPECT_EQ(paused.sent(), (Lines{"key+ 50", "key- 50", "sleep 50", "key+ 50"}));
}

struct PlayTest : ::testing::Test {
    TemporaryConfigHome config;
    // The ASSERT leaves this helper and not the calling test, so after a failed save the test
    // still goes on to its PLAY.
    void store(const std::string& name, std::vector<MacroEvent> events) {
        MacroData macro = MacroData::create(name);
        macro.events = std::move(events);
        // A nonzero origin shows that replay does not add it: the move stored as 10,20 is sent as
        // 10,20.
        macro.coord_origin = CoordOrigin{500, 500};
        ASSERT_TRUE(MacroStore::save(macro).ok());
    }
};

TEST_F(PlayTest, ReplaysOnePassAtTheScriptsSpeedSkippingUnknownKeys) {
    using namespace macro_event;
    // At speed 2 the delays are halved: 100 gives 50, and the 300 ms wait gives three slices of
    // 50. Key codes 0 and 200 send nothing, but the delay of 40 before code 200 is still slept as
    // 20. The scroll of -2 becomes two clicks of button 5, without a move to 999,999.
    store("Ärger Macro", {MouseMove{100, 10, 20}, KeyDown{0, 0}, KeyDown{40, 200}, KeyDown{0, 65},
                          KeyUp{10, 65}, MouseDown{0, MouseButton::Right},
                          MouseUp{0, MouseButton::Right}, Scroll{0, 999, 999, 0, -2}, Wait{300}});
    DirectRun run(2.0);
    ASSERT_TRUE(run.run("PLAY ärger MACRO").ok());
    EXPECT_EQ(run.sent(), (Lines{"sleep 50", "move 10,20", "sleep 20", "key+ 38", "sleep 5",
                                 "key- 38", "button+ 3", "button- 3", "button+ 5", "button- 5",
                                 "button+ 5", "button- 5", "sleep 50", "sleep 50", "sleep 50"}));
}

TEST_F(PlayTest, MissingMacroFailsWithItsName) {
    DirectRun run;
    auto failed = run.run("PLAY No Such");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "PLAY: マクロが見つかりません: \"No Such\"");
}

TEST_F(PlayTest, StopEndsTheReplayAndTheList) {
    using namespace macro_event;
    store("long", {Wait{1000}, KeyDown{0, 65}});
    DirectRun run;
    run.sleeper.on_sleep = [&run](std::uint64_t) { run.stop = true; };
    auto result = run.run("PLAY long\nPRINT never");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    EXPECT_EQ(run.sent(), Lines{"sleep 50"});
}

}  // namespace
}  // namespace dovrenik
