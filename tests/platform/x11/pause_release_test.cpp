// A paused playback or script run gives the desktop back: the key and button it holds are
// up in the X server while paused, down again once resumed, and up for good after a stop,
// as the server itself reports them.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <ostream>

#include "engine/playback/player.hpp"
#include "platform/x11/xtest_injector.hpp"
#include "script/parser.hpp"
#include "script/script_runner.hpp"
#include "x11_test_support.hpp"

// Last: Xlib's macros would otherwise rename names of the headers above.
#include "platform/x11/x11_display.hpp"

namespace dovrenik {
namespace {

using namespace x11_testing;

const bool xlib_threads = init_xlib_threads();

constexpr unsigned shift_left_keycode = 50;

// What the server holds down, asked of it directly.
struct HeldState {
    bool shift = false;
    bool left_button = false;
    bool operator==(const HeldState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HeldState& state) {
    return out << "{shift " << state.shift << ", left button " << state.left_button << "}";
}

class ServerState {
  public:
    ServerState() : display_(open_default_display()) {}
    bool ok() const { return display_ != nullptr; }

    HeldState now() const {
        char keys[32] = {};
        XQueryKeymap(display_.get(), keys);
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &root_x,
                      &root_y, &x, &y, &mask);
        return {(keys[shift_left_keycode / 8] & (1 << (shift_left_keycode % 8))) != 0,
                (mask & Button1Mask) != 0};
    }

    // Polls until the server reports `wanted`; the limit only bounds a hang.
    bool reaches(const HeldState& wanted) const {
        for (int i = 0; i < 6000; ++i) {
            if (now() == wanted) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    DisplayPtr display_;
};

class PauseReleaseTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ASSERT_TRUE(focus.ok()) << "no X display";
        ASSERT_TRUE(server.ok());
    }

    // Starts the run named by the parameter; it holds Shift, then the left button, then
    // waits for ten minutes.
    void start(std::function<void(RunOutcome)> on_end) {
        auto injectors = std::make_shared<XTestInjectorFactory>(registry);
        if (std::string(GetParam()) == "playback") {
            using namespace macro_event;
            player.set_injector_factory(injectors);
            player.start({KeyDown{0, 16}, MouseDown{0, MouseButton::Left}, Wait{600'000}}, 1.0, 1,
                         nullptr, std::move(on_end));
            paused = &player.flags().paused;
            stop = &player.flags().stop;
        } else {
            runner.set_injector_factory(injectors);
            ParseResult parsed = parse("KEY_DOWN SHIFT\nMOUSE_DOWN LEFT\nWAIT 600000");
            ASSERT_TRUE(parsed.ok());
            ScriptRunCallbacks callbacks;
            callbacks.stopped = std::move(on_end);
            runner.run(parsed.take_statements(), 1.0, 1, std::move(callbacks));
            paused = &runner.flags().paused;
            stop = &runner.flags().stop;
        }
    }

    FocusWindow focus;
    ServerState server;
    std::shared_ptr<InjectorRegistry> registry = std::make_shared<InjectorRegistry>();
    Player player;
    ScriptRunner runner;
    std::atomic<bool>* paused = nullptr;
    std::atomic<bool>* stop = nullptr;
};

TEST_P(PauseReleaseTest, PauseGivesTheDesktopBackAndResumeHoldsAgain) {
    const HeldState both{true, true};
    const HeldState none{false, false};
    ASSERT_EQ(server.now(), none);
    auto ended = std::make_shared<std::promise<void>>();
    start([ended](RunOutcome) { ended->set_value(); });
    ASSERT_TRUE(server.reaches(both)) << server.now();

    for (int round = 0; round < 2; ++round) {
        paused->store(true);
        EXPECT_TRUE(server.reaches(none)) << "paused, round " << round << ": " << server.now();
        paused->store(false);
        EXPECT_TRUE(server.reaches(both)) << "resumed, round " << round << ": " << server.now();
    }

    // A stop while paused leaves everything up and presses nothing again.
    paused->store(true);
    EXPECT_TRUE(server.reaches(none)) << server.now();
    paused->store(false);
    stop->store(true);
    ASSERT_EQ(ended->get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(server.now(), none);
}

TEST_P(PauseReleaseTest, StopWithoutAPauseReleasesAsBefore) {
    auto ended = std::make_shared<std::promise<void>>();
    start([ended](RunOutcome) { ended->set_value(); });
    ASSERT_TRUE(server.reaches({true, true})) << server.now();
    paused->store(false);
    stop->store(true);
    ASSERT_EQ(ended->get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(server.now(), (HeldState{false, false}));
}

INSTANTIATE_TEST_SUITE_P(Runs, PauseReleaseTest, ::testing::Values("playback", "script"));

}  // namespace
}  // namespace dovrenik
