// The clean exit and the runs it ends: each is stopped before the process is let go, and
// nothing is written at exit: the page, which would log a run whose end it hears, is not
// told, and nothing logs the run in its place.

#include "app/clean_exit.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../commands/command_test_support.hpp"
#include "app/run_ends_withheld.hpp"
#include "commands/playback_commands.hpp"
#include "storage/execution_log.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;
using testing_support::call;
using testing_support::FakeAppHandle;
using testing_support::RecordedEvent;
using testing_support::TemporaryConfig;

struct Logged {
    std::string name;
    std::string target_type;
    std::string status;
    bool operator==(const Logged&) const = default;
};

std::vector<Logged> logged() {
    std::vector<Logged> entries;
    auto loaded = execution_log::load_all();
    if (!loaded.ok()) return entries;
    for (const LogEntry& entry : *loaded) {
        entries.push_back({entry.name, entry.target_type, entry.status});
    }
    return entries;
}

std::size_t ends_told(const std::vector<RecordedEvent>& events) {
    std::size_t count = 0;
    for (const auto& event : events) {
        if (event.name == "playback_stopped" || event.name == "script_stopped") ++count;
    }
    return count;
}

bool wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class CleanExitTest : public ::testing::Test {
  protected:
    CleanExitTest()
        : created_(AppState::create({})),
          state_(*created_.state),
          runs_(page_),
          router_(state_, pool_) {
        router_.attach(runs_);
    }

    std::string script_id(const std::string& name, const std::string& content) {
        const auto saved = nlohmann::json::parse(
            call(router_, "save_script",
                 nlohmann::json({{"name", name}, {"content", content}}).dump()),
            nullptr, false);
        return saved.is_object() ? saved.value("id", "") : "";
    }
    void run_script(const std::string& id) {
        ASSERT_EQ(call(router_, "run_script",
                       nlohmann::json({{"id", id}, {"speed", 1}, {"loopCount", 1}}).dump()),
                  "null");
    }

    TemporaryConfig config_;
    AppStateAndReceiver created_;
    AppState& state_;
    TaskPool pool_{4};
    FakeAppHandle page_;
    RunEndsWithheld runs_;
    Router router_;
};

TEST_F(CleanExitTest, TheRunsItEndsAreStoppedUntoldAndUnlogged) {
    // A run that ended before the exit was told to the page, which logs it itself.
    const std::string short_script = script_id("short", "WAIT 1");
    ASSERT_FALSE(short_script.empty());
    run_script(short_script);
    ASSERT_TRUE(wait_until([&] { return ends_told(page_.events()) == 1; }));

    playback_commands::start_player_with_events(state_, runs_, {macro_event::Wait{600000}}, 1, 1,
                                                "長い再生");
    run_script(script_id("待機", "WAIT 600000"));
    ASSERT_TRUE(wait_until([&] {
        return state_.player.flags().is_running.load() &&
               state_.script_runner.flags().is_running.load();
    }));

    std::promise<std::vector<Logged>> at_finish;
    CleanExit exit(state_, runs_, pool_, [&] { at_finish.set_value(logged()); });
    exit.withhold_run_ends(runs_);
    exit.begin();
    auto finished = at_finish.get_future();
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready);

    EXPECT_TRUE(finished.get().empty());
    EXPECT_TRUE(runs_have_ended(state_));
    EXPECT_EQ(ends_told(page_.events()), 1u) << "the page hears only the run before the exit";
    // Events other than the ends still reach the page.
    runs_.emit("script_print", "\"late\"");
    EXPECT_EQ(page_.events().back(), (RecordedEvent{"script_print", "\"late\""}));
}

// Without a page to keep them from (the driver, whose user logs what it wants), the exit
// tells the ends as any run's end is told, and writes nothing either.
TEST_F(CleanExitTest, AnExitThatWithholdsNothingTellsTheEndsAndWritesNothing) {
    playback_commands::start_player_with_events(state_, runs_, {macro_event::Wait{600000}}, 1, 1,
                                                "hold");
    ASSERT_TRUE(wait_until([&] { return state_.player.flags().is_running.load(); }));
    std::promise<void> finished;
    CleanExit exit(state_, runs_, pool_, [&] { finished.set_value(); });
    exit.begin();
    ASSERT_EQ(finished.get_future().wait_for(60s), std::future_status::ready);
    const auto events = page_.events();
    EXPECT_EQ(
        std::count(events.begin(), events.end(), RecordedEvent{"playback_stopped", "\"hold\""}), 1);
    EXPECT_TRUE(logged().empty());
}

// A run counts as ended for whoever waits to end the process only once its end has been
// told, which comes after its flag has gone down.
TEST(RunFlags, ARunIsSettledOnlyAfterItsEndHasBeenTold) {
    auto created = AppState::create({});
    Player& player = created.state->player;
    std::promise<void> telling;
    std::promise<void> told;
    auto release = told.get_future().share();
    player.start({macro_event::Wait{1}}, 1, 1, nullptr, [&](RunOutcome) {
        telling.set_value();
        release.wait();
    });
    ASSERT_EQ(telling.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(player.flags().is_running.load());
    EXPECT_FALSE(player.flags().settled());
    told.set_value();
    EXPECT_TRUE(wait_until([&] { return player.flags().settled(); }));
}

}  // namespace
}  // namespace dovrenik
