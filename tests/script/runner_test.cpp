// The script runner: control flow, the end of every run, progress and print order,
// pause and stop, and CALL against the real script store.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/event_sink.hpp"
#include "script/script_run_events.hpp"
#include "script_run_support.hpp"
#include "storage/script_store.hpp"

namespace dovrenik {
namespace {

using namespace script_testing;
using Prints = std::vector<std::string>;

// One row of the control-flow table: a script, the prints it must give in order, and how many
// passes the runner makes over it. The name becomes part of the gtest test name, so it must be
// unique in the table and hold no spaces or punctuation.
struct FlowCase {
    const char* name;
    const char* text;
    Prints prints;
    std::uint32_t loops = 1;
};

// Whether `count` injectors have been closed within a generous deadline.
bool wait_until_closed(FakeInjectorFactory& injectors, int count) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The inner scope gives the log's mutex back before the sleep, because FakeSleeper
            // takes the same mutex on the run's thread to write its own lines.
            std::lock_guard lock(injectors.log->mutex);
            if (injectors.log->closed >= count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Shared by the two ways the depth test meets this error: caught and typed as it stands, and
// uncaught with "[ERROR] " in front.
const std::string depth_limit_message =
    "CALL: 再帰深度の上限（10）に達しました (呼び出し: \"rec\")";

class ControlFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(ControlFlow, PrintsWhatTheFlowReaches) {
    RunnerFixture fixture;
    // prints() drops the progress and stopped lines, so a row compares printed text alone. The
    // "[ERROR]" and "[WARN]" lines arrive through the same print callback and therefore count as
    // prints.
    EXPECT_EQ(fixture.run(GetParam().text, 1.0, GetParam().loops).prints(), GetParam().prints);
}

// Some rows need their numbers worked out. LOOP 0 repeats until BREAK: i is 1, 2, 3 and the third
// turn breaks before its PRINT, leaving two ticks. ErrorEndsTheRunAndItsPasses asks for three
// passes but prints "p" once, because the error cancels the remaining passes too.
// VariablesSurviveIntoTheNextPass sees n at 1 and then 2, so only the second pass prints.
// EqualWithinEpsilon relies on 0.1 + 0.2 not being exactly 0.3 in binary doubles. The lambda at
// the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Tables, ControlFlow,
    ::testing::Values(
        FlowCase{"LoopRepeats", "LOOP 3\nPRINT x\nEND", {"x", "x", "x"}},
        FlowCase{"BreakInsideIfEndsTheLoop",
                 "LOOP 0\nADD i 1\nIF i >= 3\nBREAK\nENDIF\nPRINT tick\nEND\nPRINT done",
                 {"tick", "tick", "done"}},
        FlowCase{"BreakEndsOnlyTheInnerLoop",
                 "LOOP 2\nLOOP 5\nBREAK\nEND\nPRINT outer\nEND",
                 {"outer", "outer"}},
        FlowCase{"BreakInsideTryInsideLoopLeavesTheLoop",
                 "LOOP 5\nTRY\nBREAK\nCATCH\nPRINT no\nENDTRY\nEND\nPRINT done",
                 {"done"}},
        FlowCase{"BreakAtTopLevelDoesNothing", "BREAK\nPRINT after", {"after"}},
        FlowCase{"TryCatchesAndRunsTheCatchList",
                 "TRY\nERROR boom\nPRINT not reached\nCATCH $e\nPRINT caught\nENDTRY\nPRINT after",
                 {"caught", "after"}},
        FlowCase{"TryWithoutCatchSwallows", "TRY\nERROR x\nENDTRY\nPRINT after", {"after"}},
        FlowCase{"ErrorInsideCatchEndsTheRun",
                 "TRY\nERROR a\nCATCH\nERROR b\nENDTRY\nPRINT no",
                 {"[ERROR] b"}},
        FlowCase{"ErrorEndsTheRunAndItsPasses",
                 "PRINT p\nERROR stop here\nPRINT q",
                 {"p", "[ERROR] stop here"},
                 3},
        FlowCase{"VariablesSurviveIntoTheNextPass",
                 "ADD n 1\nIF n == 2\nPRINT second\nENDIF",
                 {"second"},
                 2},
        FlowCase{"LoopCountIsCappedAt100000",
                 "LOOP 200000\nADD n 1\nEND\nIF n == 100000\nPRINT capped\nENDIF",
                 {"capped"}},
        FlowCase{"EqualWithinEpsilon",
                 "SET x 0.1\nADD x 0.2\nIF x == 0.3\nPRINT eq\nENDIF\nIF x != 0.3\nPRINT "
                 "ne\nELSE\nPRINT not ne\nENDIF",
                 {"eq", "not ne"}},
        FlowCase{"NaNComparesFalseEveryWay",
                 "SET n nan\nIF n == 0\nPRINT a\nENDIF\nIF n != 0\nPRINT b\nENDIF\nIF n > 0\nPRINT "
                 "c\nENDIF\nIF n <= 0\nPRINT d\nELSE\nPRINT none\nENDIF\nIF x != nan\nPRINT "
                 "e\nENDIF",
                 {"none"}},
        FlowCase{"UnknownNameComparesAsZeroWithoutWarning",
                 "IF nobody == 0\nPRINT zero\nENDIF",
                 {"zero"}},
        FlowCase{"TextNameWarnsAndComparesAsZero",
                 "TRY\nERROR msg\nCATCH t\nENDTRY\nIF t == 0\nPRINT zero\nENDIF",
                 {"[WARN] IF: 't' は文字列変数です。数値比較では 0 "
                  "として扱われます。数値として比較したい場合は "
                  "SET t <数値> で変換してください。",
                  "zero"}},
        FlowCase{"DivByZeroKeepsTheVariable",
                 "SET x 4\nTRY\nDIV x 0\nCATCH\nENDTRY\nTRY\nDIV x -0\nENDTRY\nIF x == 4\nPRINT "
                 "kept\nENDIF\nDIV fresh 0",
                 {"kept", "[ERROR] DIV: ゼロ除算エラー (変数: fresh)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptRunner, TryStoresTheErrorTextInItsVariable) {
    RunnerFixture fixture;
    // TYPE_VAR makes the stored text visible through the fake typer. CATCH $$e and CATCH e fill
    // the same variable e, the second error replaces the first text, and the last TYPE_VAR reads
    // it after ENDTRY, so the variable outlives its block.
    fixture.run(
        "TRY\nERROR 画像が見つかりません\nCATCH $$e\nTYPE_VAR e\nENDTRY\nTRY\nDIV z "
        "0\nCATCH e\nENDTRY\nTYPE_VAR e");
    EXPECT_EQ(fixture.typer->typed(),
              (Prints{"画像が見つかりません", "DIV: ゼロ除算エラー (変数: z)"}));
}

TEST(ScriptRunner, ProgressIsPerTopLevelStatementAndPass) {
    RunnerFixture fixture;
    RunRecord record = fixture.run("LOOP 3\nPRINT in\nEND", 1.0, 2);
    // The whole LOOP is one top-level statement, hence a total of 1 and no progress lines for its
    // three inner prints. The second pass starts again at step 0, and the number of passes does
    // not enter the total.
    EXPECT_EQ(record.log, (Prints{"progress 0/1", "print in", "print in", "print in",
                                  "progress 0/1", "print in", "print in", "print in", "stopped"}));
}

TEST(ScriptRunner, EndsWithOneStoppedEventWhateverEndedIt) {
    // Four different ends: running out of statements, a script error, an empty script, and a C++
    // exception thrown by the typer.
    for (const char* text : {"PRINT ok", "ERROR bad", "", "TYPE boom"}) {
        RunnerFixture fixture;
        fixture.typer->throw_on_type = std::string(text) == "TYPE boom";
        RunRecord record = fixture.run(text);
        EXPECT_EQ(std::count(record.log.begin(), record.log.end(), "stopped"), 1) << text;
        EXPECT_EQ(record.log.back(), "stopped") << text;
        // run() returns as soon as the stopped callback has fulfilled its promise, so the running
        // flag must already be down when that callback is made. This is also what lets a callback
        // start the next run.
        EXPECT_FALSE(fixture.runner.flags().is_running.load());
    }
    // An exception from the typer is turned into an ordinary script error that names the statement
    // and carries the what() text. It ends the run, so the PRINT after it is not reached.
    RunnerFixture fixture;
    fixture.typer->throw_on_type = true;
    EXPECT_EQ(fixture.run("TYPE boom\nPRINT never").prints(),
              Prints{"[ERROR] TYPE: 実行中に内部エラーが発生しました: typing broke"});
}

TEST(ScriptRunner, ReleasesWhatTheRunStillHoldsAtEveryEnd) {
    struct Case {
        const char* text;
        Prints sent;
    };
    // At the end of a run the key is released before the button, although it was pressed first.
    // The pause test further down expects the opposite order, so the two sequences are not
    // interchangeable.
    for (const Case& run : {Case{"KEY_DOWN SHIFT\nMOUSE_DOWN RIGHT",
                                 {"key+ 50", "button+ 3", "key- 50", "button- 3"}},
                            Case{"KEY_DOWN A\nERROR x", {"key+ 38", "key- 38"}}}) {
        RunnerFixture fixture;
        fixture.run(run.text);
        // Released before the end is reported; the injector itself goes after it.
        EXPECT_EQ(fixture.injectors->sent(), run.sent) << run.text;
        EXPECT_TRUE(wait_until_closed(*fixture.injectors, 1));
    }
}

TEST(ScriptRunner, ARunStartedAtTheEndOfAnotherKeepsItsRunningFlag) {
    // The first run's worker lets go of what it built (its injector) after reporting its
    // end; a run started from that report must still count as running afterwards.
    RunnerFixture fixture;
    std::promise<void> release;
    // The gate that holds the second run inside its WAIT. It is a shared_future because
    // std::function needs a copyable closure and because WAIT 100 sleeps in two slices, each of
    // which waits on it.
    auto released = release.get_future().share();
    fixture.sleeper->on_sleep = [released](std::uint64_t) { released.wait(); };
    RunRecord second;
    std::future<void> second_finished;
    std::promise<void> second_started;
    ScriptRunCallbacks callbacks;
    // This callback writes second_finished away from the test's thread. The test reads it only
    // after second_started is ready, and that promise is what orders the write before the read.
    callbacks.stopped = [&](RunOutcome) {
        second_finished = fixture.start(parsed("WAIT 100\nPRINT second"), second);
        second_started.set_value();
    };
    // The key press makes the first run use an injector. The second run is still held in its WAIT,
    // so the first injector to be closed can only be this run's.
    fixture.runner.run(parsed("KEY_DOWN A"), 1, 1, std::move(callbacks));
    ASSERT_EQ(second_started.get_future().wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(wait_until_closed(*fixture.injectors, 1));  // the first worker is done
    // The point of the test: the first worker's late cleanup must leave alone a flag that by now
    // belongs to the second run.
    EXPECT_TRUE(fixture.runner.flags().is_running.load());
    release.set_value();
    ASSERT_EQ(second_finished.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(second.prints(), Prints{"second"});
}

TEST(ScriptRunner, ASecondStartWhileRunningIsRefused) {
    RunnerFixture fixture;
    std::promise<void> release;
    auto released = release.get_future().share();
    fixture.sleeper->on_sleep = [released](std::uint64_t) { released.wait(); };
    RunRecord first;
    // Nothing here waits for the first run to reach its WAIT, so run() must count as running from
    // the moment it returns for the refusal below to be dependable.
    auto finished = fixture.start(parsed("WAIT 100\nPRINT first"), first);
    RunRecord second;
    bool called = false;
    ScriptRunCallbacks callbacks;
    callbacks.stopped = [&called](RunOutcome) { called = true; };
    EXPECT_FALSE(fixture.runner.run(parsed("PRINT second"), 1, 1, std::move(callbacks)));
    EXPECT_TRUE(fixture.runner.flags().is_running.load());
    release.set_value();
    ASSERT_EQ(finished.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(first.prints(), Prints{"first"});
    // Looked at only after the first run has ended, which shows that the refused start was not
    // queued behind it and that its callbacks were dropped.
    EXPECT_FALSE(called);
}

TEST(ScriptRunner, StopEndsALongWaitWithinOneSlice) {
    ScriptRunner runner;  // real sleeps
    RunRecord record;
    // Promises cannot be copied but callbacks can, so both are held by shared_ptr. That also keeps
    // them alive for the callbacks if a failed ASSERT leaves the test early.
    auto finished = std::make_shared<std::promise<void>>();
    auto waiting = std::make_shared<std::promise<void>>();
    ScriptRunCallbacks callbacks;
    // Step 0 is reported before the first statement runs. With a single pass it comes once, which
    // matters because a second set_value would throw.
    callbacks.progress = [waiting](std::uint64_t step, std::uint64_t) {
        if (step == 0) waiting->set_value();
    };
    callbacks.stopped = [finished](RunOutcome) { finished->set_value(); };
    ASSERT_TRUE(runner.run(parsed("WAIT 3600000\nPRINT never"), 1, 1, callbacks));
    // The run has come to the WAIT.
    ASSERT_EQ(waiting->get_future().wait_for(60s), std::future_status::ready);
    // Taken before the flag is set, so the measured time covers the whole way from the stop to the
    // stopped callback. The WAIT itself would last an hour.
    const auto stopped_at = std::chrono::steady_clock::now();
    runner.flags().paused.store(false);
    runner.flags().stop.store(true);
    ASSERT_EQ(finished->get_future().wait_for(5s), std::future_status::ready);
    // One slice is 50 ms; the generous bound only keeps a loaded machine from failing it.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
    EXPECT_TRUE(runner.flags().stop.load()) << "the stop flag stays set after the run";
}

// The stopped callback says how the run ended: Failed only when an error reached the top
// (its "[ERROR]" line printed), Stopped whenever a stop ended it, else Finished.
TEST(ScriptRunner, TheEndSaysHowTheRunEnded) {
    struct Case {
        const char* what;
        const char* text;
        std::uint32_t loops;
        int stop_at_sleep;  // the sleep during which a stop comes; 0: none
        RunOutcome expected;
    };
    // A loop count of 0 means passes without end, so the WAIT 50 row can end only through its
    // stop, which comes in the third pass at one slice per pass. An empty script with the same
    // count still finishes at once instead of spinning.
    const Case cases[] = {
        {"every pass", "PRINT a\nWAIT 10", 3, 0, RunOutcome::Finished},
        {"no statements", "", 0, 0, RunOutcome::Finished},
        {"an error caught", "TRY\nERROR x\nENDTRY\nBREAK", 1, 0, RunOutcome::Finished},
        {"an error at the top", "PRINT a\nERROR boom happened\nPRINT b", 1, 0, RunOutcome::Failed},
        {"an error in the second pass", "ADD n 1\nIF n > 1\nERROR late\nENDIF", 2, 0,
         RunOutcome::Failed},
        {"an error inside a loop", "LOOP 3\nDIV x 0\nEND", 1, 0, RunOutcome::Failed},
        {"a refused request", "HTTP_POST https://127.0.0.1/api body r", 1, 0, RunOutcome::Failed},
        {"a stop in a wait", "WAIT 200\nERROR never", 1, 1, RunOutcome::Stopped},
        {"a stop between passes", "WAIT 50", 0, 3, RunOutcome::Stopped},
        // WAIT_COLOR ends normally on a stop; the run then has no statement left.
        {"a stop the last statement saw", "WAIT_COLOR 1 1 1 2 3 60000", 1, 2, RunOutcome::Stopped},
    };
    for (const Case& c : cases) {
        RunnerFixture fixture;
        int sleeps = 0;
        fixture.sleeper->on_sleep = [&](std::uint64_t) {
            // The count is raised before the comparison, so sleeps are numbered from 1 and a row
            // with 0 never asks for a stop.
            if (++sleeps == c.stop_at_sleep) fixture.runner.flags().request_stop();
        };
        RunRecord record = fixture.run(c.text, 1.0, c.loops);
        ASSERT_TRUE(record.outcome.has_value()) << c.what;
        EXPECT_EQ(*record.outcome, c.expected) << c.what;
        // rfind with position 0 is a prefix test. The last print must be an error line exactly
        // when the outcome is Failed, so a caught error or a stop must leave no such line at the
        // end.
        const bool error_line =
            !record.prints().empty() && record.prints().back().rfind("[ERROR] ", 0) == 0;
        EXPECT_EQ(error_line, c.expected == RunOutcome::Failed) << c.what;
    }
}

TEST(ScriptRunner, PauseFreezesTheRemainingWait) {
    RunnerFixture fixture;
    auto& flags = fixture.runner.flags();
    std::vector<std::pair<bool, std::uint64_t>> slices;  // (paused while sleeping, length)
    int paused_polls = 0;
    // WAIT 230 goes like this: 50 and 50, with the pause set during the second; four paused polls,
    // the last of which lifts the pause; then 50, 50 and 30. The unpaused slices add up to 230.
    fixture.sleeper->on_sleep = [&](std::uint64_t length) {
        // Read before the flag is changed below, so a slice is filed under the state in which it
        // began. The slice during which the pause is set still counts towards the wait.
        const bool paused = flags.paused.load();
        slices.emplace_back(paused, length);
        if (paused && ++paused_polls == 4) flags.paused.store(false);
        if (!paused && slices.size() == 2) flags.paused.store(true);
    };
    fixture.run("WAIT 230");
    std::uint64_t waited = 0;
    int pauses = 0;
    for (auto [paused, length] : slices) {
        // A pause or stop is noticed only between sleeps, so the length of a slice bounds how late
        // the runner can react.
        EXPECT_LE(length, 50u);
        if (paused) {
            ++pauses;
        } else {
            waited += length;
        }
    }
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(waited, 230u) << "the time left at the pause is still waited afterwards";
}

TEST(ScriptRunner, StopWhilePausedEndsTheRunWithoutTheNextStatement) {
    RunnerFixture fixture;
    auto& flags = fixture.runner.flags();
    int sleeps = 0;
    // Sleep 1 is the whole WAIT 50, and sleeps 2 to 4 are polls of the pause.
    fixture.sleeper->on_sleep = [&](std::uint64_t) {
        ++sleeps;
        if (sleeps == 1) flags.paused.store(true);  // during the WAIT's only slice
        if (sleeps == 4) flags.stop.store(true);    // during the third poll of the pause
    };
    RunRecord record = fixture.run("WAIT 50\nPRINT b");
    // There is no "progress 1/2": the pause is held before the next statement is announced, so a
    // stop during it leaves that statement both unreported and unrun.
    EXPECT_EQ(record.log, (Prints{"progress 0/2", "stopped"}));
    EXPECT_EQ(sleeps, 4);
}

TEST(ScriptRunner, PauseLetsGoOfHeldInputAndResumePressesItAgainInOrder) {
    // Shift and the right button are held; the pause begins during the first slice of
    // the WAIT and lasts two polls (or ends in a stop on the second).
    struct Case {
        const char* what;
        const char* wait;
        bool stop_while_paused;
        Prints sent;
    };
    // The pieces from which each expected sequence is joined. A pause releases in reverse order of
    // pressing, and resuming presses in the original order. The last piece comes from the script's
    // own MOUSE_UP and KEY_UP.
    const Prints held{"key+ 50", "button+ 3", "sleep 50"};
    const Prints let_go{"button- 3", "key- 50", "sleep 50", "sleep 50"};
    const Prints again{"key+ 50", "button+ 3"};
    const Prints end{"button- 3", "key- 50"};
    auto joined = [](std::initializer_list<Prints> parts) {
        Prints all;
        for (const Prints& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // With WAIT 100 the pause falls halfway, so one more slice of 50 follows the renewed presses.
    // With WAIT 50 the wait is already used up, and the input is pressed again before MOUSE_UP
    // runs. After a stop during the pause nothing is pressed again, and nothing is released a
    // second time.
    for (const Case& run : {
             Case{"inside a wait", "WAIT 100", false,
                  joined({held, let_go, again, {"sleep 50"}, end})},
             Case{"between statements", "WAIT 50", false, joined({held, let_go, again, end})},
             Case{"stopped while paused", "WAIT 100", true, joined({held, let_go})},
         }) {
        RunnerFixture fixture;
        auto& flags = fixture.runner.flags();
        int sleeps = 0;
        // The hook runs inside the sleep on the run's own thread, so everything it sets at sleep 3
        // is in place before the runner looks at the flags again.
        fixture.sleeper->on_sleep = [&](std::uint64_t) {
            ++sleeps;
            if (sleeps == 1) flags.paused.store(true);
            if (sleeps == 3 && run.stop_while_paused) flags.stop.store(true);
            if (sleeps == 3) flags.paused.store(false);
        };
        fixture.run(std::string("KEY_DOWN SHIFT\nMOUSE_DOWN RIGHT\n") + run.wait +
                    "\nMOUSE_UP RIGHT\nKEY_UP SHIFT");
        EXPECT_EQ(fixture.injectors->sent(), run.sent) << run.what;
    }
}

TEST(ScriptRunner, SpeedBelowTheFloorRunsAtOneHundredth) {
    // At one hundredth of normal speed WAIT 1 lasts 1 / 0.01 = 100 ms, which is two slices of 50.
    // NaN needs its own case because every ordering comparison with it is false, so a plain "below
    // the floor" check would let it through.
    for (double speed : {0.0, -3.0, std::nan("")}) {
        RunnerFixture fixture;
        fixture.run("WAIT 1", speed);
        EXPECT_EQ(fixture.sleeper->sleeps(), (std::vector<std::uint64_t>{50, 50})) << speed;
    }
}

// Keeps each event as its name, a space and the raw JSON payload, so one list shows both order and
// content. The lock is there because events are emitted from the run's thread.
class RecordingSink : public EventSink {
  public:
    void emit(std::string_view name, std::string payload) override {
        std::lock_guard lock(mutex);
        events.push_back(std::string(name) + " " + payload);
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST(ScriptRunner, EventsGoOutInTheOrderTheyHappen) {
    RunnerFixture fixture;
    RecordingSink sink;
    auto finished = std::make_shared<std::promise<void>>();
    ScriptRunCallbacks callbacks = script_run_events(sink, "名前 \"q\"");
    // The original callback is kept and called first, and only then is the promise fulfilled. The
    // run_ended and script_stopped events are thus recorded before the test reads the list without
    // the lock.
    auto stopped = callbacks.stopped;
    callbacks.stopped = [stopped, finished](RunOutcome outcome) {
        stopped(outcome);
        finished->set_value();
    };
    fixture.runner.run(parsed("PRINT a\nERROR 失敗\nPRINT c"), 1, 1, callbacks);
    ASSERT_EQ(finished->get_future().wait_for(20s), std::future_status::ready);
    // How the run ended comes right before its stop event, whose payload stays the name.
    EXPECT_EQ(sink.events,
              (Prints{"script_progress {\"step\":0,\"total\":3}", "script_print \"a\"",
                      "script_progress {\"step\":1,\"total\":3}", "script_print \"[ERROR] 失敗\"",
                      "run_ended {\"target_type\":\"script\",\"status\":\"error\"}",
                      "script_stopped \"名前 \\\"q\\\"\""}));
}

// CALL against the real script store.
struct CallTest : ::testing::Test {
    // gtest builds a new fixture object for each test, so each one starts with an empty store in
    // its own folder, and the scripts in the user's real configuration are not touched.
    TemporaryConfigHome config;
    // Saves under a name that may already be taken. A failed ASSERT returns from this helper only:
    // the test is marked as failed but its body goes on.
    void store(const std::string& name, const std::string& content) {
        ScriptData script = ScriptData::create(name, content);
        ASSERT_TRUE(ScriptStore::save(script).ok());
        // Stamps are whole time values; keep saves apart so the order is the save order.
        std::this_thread::sleep_for(5ms);
    }
};

TEST_F(CallTest, FindsByNameIgnoringCaseAndSharesTheVariables) {
    store("Sub Ä", "ADD n 1\nPRINT in sub");
    RunnerFixture fixture;
    // The umlaut shows that ignoring case is not limited to ASCII letters. Both calls add to the
    // caller's n, which is why the caller then sees 2.
    EXPECT_EQ(fixture.run("CALL sub ä\nCALL SUB Ä\nIF n == 2\nPRINT shared\nENDIF").prints(),
              (Prints{"in sub", "in sub", "shared"}));
}

TEST_F(CallTest, TheNewestOfTwoNamesakesWins) {
    store("dup", "PRINT old");
    store("dup", "PRINT new");
    RunnerFixture fixture;
    EXPECT_EQ(fixture.run("CALL dup").prints(), Prints{"new"});
}

TEST_F(CallTest, DepthLimitIsTenAndTheCounterComesBack) {
    // Every level adds 1 before calling deeper. Ten calls get in and leave depth at 10, and the
    // eleventh is refused.
    store("rec", "ADD depth 1\nCALL rec");
    store("leaf", "PRINT leaf");
    RunnerFixture fixture;
    // The caught error has unwound ten levels, yet its text names the script once, so the levels
    // on the way out add nothing. CALL leaf works afterwards only if each level gave its count
    // back.
    EXPECT_EQ(fixture
                  .run("TRY\nCALL rec\nCATCH e\nTYPE_VAR e\nENDTRY\nIF depth == 10\nPRINT "
                       "ten\nENDIF\nCALL leaf\nCALL rec")
                  .prints(),
              (Prints{"ten", "leaf", "[ERROR] " + depth_limit_message}));
    EXPECT_EQ(fixture.typer->typed(), Prints{depth_limit_message});
}

TEST_F(CallTest, BreakInACalledScriptLeavesItOrTheCallersLoop) {
    // At the top level the BREAK merely ends the called script, and "next" follows. Inside LOOP 3
    // it passes through the CALL and ends the caller's loop in its first turn, so "in loop" is
    // never printed.
    store("brk", "BREAK\nPRINT no");
    RunnerFixture fixture;
    EXPECT_EQ(fixture.run("CALL brk\nPRINT next\nLOOP 3\nCALL brk\nPRINT in loop\nEND\nPRINT end")
                  .prints(),
              (Prints{"next", "end"}));
}

TEST_F(CallTest, MissingAndUnparsableScriptsFailWithTheirMessages) {
    // Neither line parses, yet saving succeeds: the text is checked when it is called, not when it
    // is stored.
    store("bad", "FOO\nWAIT x");
    RunnerFixture fixture;
    EXPECT_EQ(fixture.run("CALL Missing One").prints(),
              Prints{"[ERROR] CALL: スクリプトが見つかりません: \"Missing One\""});
    // The lookup finds "bad", while the message quotes the name as the CALL wrote it.
    const auto prints = fixture.run("CALL BAD").prints();
    ASSERT_EQ(prints.size(), 1u);
    const std::string expected_start =
        "[ERROR] CALL: スクリプト \"BAD\" の解析に失敗しました: 行1: ";
    EXPECT_EQ(prints[0].rfind(expected_start, 0), 0u) << prints[0];
    EXPECT_NE(prints[0].find(", 行2: "), std::string::npos) << prints[0];
}

}  // namespace
}  // namespace dovrenik
