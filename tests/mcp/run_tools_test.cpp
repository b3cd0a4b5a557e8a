// The run-control tools against fake runners: argument rules, the busy rule and its
// atomicity, the flags, the waits and the capture.

#include <condition_variable>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "engine/image/png_image.hpp"
#include "mcp_test_support.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::mcp::testing {
namespace {

constexpr const char* kBusy =
    "ERROR: スクリプト/マクロが既に実行中です。wait_for_completion で完了を待つか stop_playback "
    "で停止してから実行してください。";

// The pauses of the waits between their looks at the flags: each is noted with the thread
// of the wait that made it and handed to `on_pause`.
class WatchingWaits final : public WaitObserver {
  public:
    // Set and cleared only while no wait is running, because pausing() reads it without the lock.
    std::function<void()> on_pause;

    void pausing() override {
        {
            // The lock ends with this block, so the waiting test can wake at once and `on_pause`
            // runs without the mutex held.
            std::lock_guard lock(mutex_);
            // A set of thread ids counts a wait once however often it pauses. This needs each wait
            // to have a thread of its own.
            paused_.insert(std::this_thread::get_id());
        }
        paused_changed_.notify_all();
        if (on_pause) on_pause();
    }

    // Whether `count` waits have paused at least once; false after a bound for a hang.
    bool waits_paused(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so pauses made before this call count as well.
        return paused_changed_.wait_for(lock, std::chrono::seconds(60),
                                        [&] { return paused_.size() >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable paused_changed_;
    std::set<std::thread::id> paused_;
};

class RunToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness.tools.wait_observer = &waits_seen;
        // The sizes matter below: two events and three script lines are the step counts expected
        // of the starts.
        MacroData macro = MacroData::create("m");
        macro.events = {macro_event::Wait{1}, macro_event::Wait{2}};
        macro.coord_origin = CoordOrigin{100, 200};
        ASSERT_TRUE(MacroStore::save(macro).ok());
        ScriptData script = ScriptData::create("s", "WAIT 1\nWAIT 2\nWAIT 3");
        ASSERT_TRUE(ScriptStore::save(script).ok());
        ScriptData broken = ScriptData::create("broken", "WAIT x\nBAD\nWAIT 1");
        ASSERT_TRUE(ScriptStore::save(broken).ok());
    }
    // Plays the part of a run's end. A start leaves its run marked as running, and until the flags
    // are cleared the next start is answered as busy.
    void end_runs() {
        harness.player.is_running = false;
        harness.runner.is_running = false;
    }

    // Declared before the harness and so destroyed after it, because the harness's tools hold a
    // pointer to it.
    WatchingWaits waits_seen;
    ServerHarness harness;
};

TEST_F(RunToolsTest, StartsWithTheArgumentsAsRead) {
    struct Row {
        nlohmann::json speed;
        nlohmann::json loop_count;
        double expected_speed;
        std::uint32_t expected_loops;
    };
    // The speed is held between 0.1 and 10: 0.05 and -1 become 0.1, and 50 becomes 10. A string or
    // a boolean counts as not given and yields 1. The loop count keeps its low 32 bits, so
    // 4294967296 becomes 0 and 4294967297 becomes 1, while a negative, fractional or text value
    // yields 1.
    const std::vector<Row> rows = {
        {nullptr, nullptr, 1.0, 1},
        {0.05, 0, 0.1, 0},
        {50, 4294967296ull, 10.0, 0},
        {"2", 4294967297ull, 1.0, 1},
        {2.5, -3, 2.5, 1},
        {-1, 2.5, 0.1, 1},
        {3, "7", 3.0, 1},
        {true, 7, 1.0, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} {}", row.speed.dump(), row.loop_count.dump()));
        nlohmann::json arguments = {{"name_or_id", "m"}};
        // A null in the row leaves the argument out of the call; it is not sent as null.
        if (!row.speed.is_null()) arguments["speed"] = row.speed;
        if (!row.loop_count.is_null()) arguments["loop_count"] = row.loop_count;
        EXPECT_EQ(harness.call("run_macro", arguments), "マクロ \"m\" の再生を開始しました。");
        // Calling back() on an empty vector is undefined, so this must stop the test first.
        ASSERT_FALSE(harness.launcher.macro_starts.empty());
        const auto& start = harness.launcher.macro_starts.back();
        EXPECT_EQ(start.name, "m");
        EXPECT_DOUBLE_EQ(start.speed, row.expected_speed);
        EXPECT_EQ(start.loop_count, row.expected_loops);
        EXPECT_EQ(start.steps, 2u);
        end_runs();
    }
    EXPECT_EQ(
        harness.call("run_script", {{"name_or_id", "s"}, {"speed", 2}, {"loop_count", 3}}),
        "スクリプト \"s\" の実行を開始しました。完了後はget_execution_logで結果を確認できます。");
    const auto& script_start = harness.launcher.script_starts.back();
    EXPECT_EQ(script_start.name, "s");
    EXPECT_EQ(script_start.steps, 3u);
    EXPECT_EQ(script_start.loop_count, 3u);
}

TEST_F(RunToolsTest, RefusalsStartNothing) {
    EXPECT_EQ(harness.call("run_macro", {{"name_or_id", "none"}}),
              "ERROR: マクロが見つかりません: \"none\"");
    EXPECT_EQ(harness.call("run_script", {{"name_or_id", "none"}}),
              "ERROR: スクリプトが見つかりません: \"none\"");
    std::string parse_failure = harness.call("run_script", {{"name_or_id", "broken"}});
    // Reading goes on past the first faulty line: both are reported in one answer, separated by a
    // line break and without a heading.
    EXPECT_EQ(parse_failure.rfind("ERROR: 行 1: ", 0), 0u) << parse_failure;
    EXPECT_NE(parse_failure.find("\n行 2: "), std::string::npos);
    EXPECT_EQ(parse_failure.find("構文エラー"), std::string::npos);

    harness.launcher.scripts_unavailable = true;
    // A refusal by the launcher itself reaches the caller as its own message behind the ERROR
    // prefix.
    EXPECT_EQ(harness.call("run_script", {{"name_or_id", "s"}}), "ERROR: unavailable");
    EXPECT_TRUE(harness.launcher.macro_starts.empty());
    EXPECT_TRUE(harness.launcher.script_starts.empty());
}

TEST_F(RunToolsTest, BusyWhileEitherRuns) {
    harness.player.is_running = true;
    EXPECT_EQ(harness.call("run_script", {{"name_or_id", "s"}}), kBusy);
    EXPECT_EQ(harness.call("run_macro", {{"name_or_id", "m"}}), kBusy);
    // The busy test comes before the lookup.
    EXPECT_EQ(harness.call("run_macro", {{"name_or_id", "none"}}), kBusy);
    end_runs();
    harness.runner.is_running = true;
    EXPECT_EQ(harness.call("run_macro", {{"name_or_id", "m"}}), kBusy);
    end_runs();
    // A recording does not make the tools busy.
    harness.recorder.is_recording = true;
    EXPECT_EQ(harness.call("run_macro", {{"name_or_id", "m"}}),
              "マクロ \"m\" の再生を開始しました。");
}

TEST_F(RunToolsTest, RacingStartsStartOneRun) {
    for (int round = 0; round < 5; ++round) {
        std::vector<std::future<std::string>> answers;
        for (int i = 0; i < 8; ++i) {
            // std::launch::async forces a thread for each call; a deferred call would run only at
            // get(), one after the other, with no race. `i` is copied because the loop goes on
            // changing it.
            answers.push_back(std::async(std::launch::async, [this, i] {
                return harness.call(i % 2 ? "run_macro" : "run_script",
                                    {{"name_or_id", i % 2 ? "m" : "s"}});
            }));
        }
        int started = 0;
        int busy = 0;
        for (auto& answer : answers) {
            // All eight answers are collected before end_runs(), so no late call can find the
            // flags cleared and start a second run in the same round.
            std::string text = answer.get();
            if (text == kBusy)
                ++busy;
            else if (text.find("開始しました") != std::string::npos)
                ++started;
        }
        // The busy test and the start must be one step. If two calls could pass the test before
        // either had marked its run, two would start.
        EXPECT_EQ(started, 1);
        EXPECT_EQ(busy, 7);
        end_runs();
    }
    EXPECT_EQ(harness.launcher.macro_starts.size() + harness.launcher.script_starts.size(), 5u);
}

TEST_F(RunToolsTest, StopAndStatus) {
    // Stopping succeeds even when nothing runs, and it sets the stop flag of both runners.
    EXPECT_EQ(harness.call("stop_playback"), "実行を停止しました。");
    EXPECT_TRUE(harness.player.stop);
    EXPECT_TRUE(harness.runner.stop);
    EXPECT_FALSE(harness.recorder.is_recording);

    harness.player.paused = true;
    harness.runner.paused = true;
    harness.call("stop_playback");
    // Stopping also lifts the pause of both runners.
    EXPECT_FALSE(harness.player.paused);
    EXPECT_FALSE(harness.runner.paused);

    struct Row {
        bool recording, playing, running;
        const char* text;
    };
    // One word sums up the state, and recording goes before a macro, a macro before a script. The
    // lines below it still report each flag, so the second row says recording and yet shows the
    // script as running.
    const Row rows[] = {
        {false, false, false,
         "状態: idle\n- 記録中: いいえ\n- マクロ再生中: いいえ\n- スクリプト実行中: いいえ"},
        {true, false, true,
         "状態: recording\n- 記録中: はい\n- マクロ再生中: いいえ\n- スクリプト実行中: はい"},
        {false, true, true,
         "状態: playing_macro\n- 記録中: いいえ\n- マクロ再生中: はい\n- スクリプト実行中: はい"},
        {false, false, true,
         "状態: running_script\n- 記録中: いいえ\n- マクロ再生中: いいえ\n- スクリプト実行中: "
         "はい"},
    };
    for (const auto& row : rows) {
        harness.recorder.is_recording = row.recording;
        harness.player.is_running = row.playing;
        harness.runner.is_running = row.running;
        EXPECT_EQ(harness.call("get_status"), row.text);
    }
}

TEST_F(RunToolsTest, WaitForCompletion) {
    EXPECT_EQ(harness.call("wait_for_completion", {{"timeout_ms", 100}}),
              "実行中のスクリプト・マクロはありません（アイドル状態）");

    // The run ends while the wait, having seen it, pauses.
    harness.player.is_running = true;
    // Clearing the flag from within the pause fixes the order: the wait has already seen the run.
    // Cleared any earlier, it could give the idle answer instead.
    waits_seen.on_pause = [this] { harness.player.is_running = false; };
    std::string done = harness.call("wait_for_completion");
    // The elapsed time varies, so only the start of the text is compared; rfind with position 0
    // matches nowhere else.
    EXPECT_EQ(done.rfind("実行完了（経過: ", 0), 0u) << done;
    waits_seen.on_pause = nullptr;

    harness.runner.is_running = true;  // a run that never ends by itself
    EXPECT_EQ(harness.call("wait_for_completion", {{"timeout_ms", 1000}}),
              "タイムアウト（1000ms）。stop_playbackで停止できます。");
    EXPECT_TRUE(harness.runner.is_running);  // nothing was stopped
}

TEST_F(RunToolsTest, WaitsDoNotHoldUpOtherRequests) {
    harness.runner.is_running = true;
    std::vector<std::future<std::string>> waits;
    for (int i = 0; i < 24; ++i) {
        waits.push_back(std::async(std::launch::async, [this] {
            // The longest time-out there is: the waits end only by the runs' end below.
            return harness.call("wait_for_completion", {{"timeout_ms", 300000}});
        }));
    }
    // Every wait has seen the run and is waiting for its end, each on a connection of its
    // own.
    EXPECT_TRUE(waits_seen.waits_paused(24));
    EXPECT_GE(harness.server.open_connections(), 24u);
    EXPECT_EQ(harness.call("get_status").rfind("状態: running_script", 0), 0u);
    EXPECT_EQ(harness.call("list_macros").rfind("- m (ID: ", 0), 0u);
    for (auto& wait : waits) {
        // Waiting for zero seconds only asks for the state: a time-out here means that the wait
        // has not returned yet.
        EXPECT_EQ(wait.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
    // Clearing the flags releases all the waits, each at its next look; without this the get()
    // calls below would block for up to five minutes.
    end_runs();
    for (auto& wait : waits) EXPECT_EQ(wait.get().rfind("実行完了（経過: ", 0), 0u);
}

TEST_F(RunToolsTest, CaptureScreen) {
    // The raw answer is needed here because a capture comes back as an image item, not as text.
    auto answer = harness.rpc("tools/call", {{"name", "capture_screen"}});
    const auto& item = answer["result"]["content"][0];
    ASSERT_EQ(answer["result"]["content"].size(), 1u);
    EXPECT_EQ(item["type"], "image");
    EXPECT_EQ(item["mimeType"], "image/png");
    auto png = base64_decode(item["data"].get<std::string>());
    ASSERT_TRUE(png.ok());
    // Decoding the picture, and not just the base64, shows that the data is a whole PNG of the
    // expected size.
    auto image = decode_png(png.value());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 48u);

    // A failed capture is answered with a text item in place of the image.
    harness.screen.failure = "キャプチャに失敗";
    EXPECT_EQ(harness.call("capture_screen"), "ERROR: キャプチャに失敗");
}

}  // namespace
}  // namespace dovrenik::mcp::testing
