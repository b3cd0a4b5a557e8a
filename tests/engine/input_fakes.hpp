#pragma once
// Fakes of the input layer for the recorder and player tests: a clock that only moves
// when slept on, an injector that logs what it is asked to send, and a listener driven
// by the test.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/input/input_injector.hpp"
#include "engine/input/input_listener.hpp"
#include "engine/playback/playback_clock.hpp"

namespace dovrenik::testing_input {

using namespace std::chrono_literals;

// Virtual time from 0; sleeping moves it to the instant asked for.
class FakeClock : public PlaybackClock {
  public:
    MonotonicClock::time_point now() override { return current; }
    void sleep_until(MonotonicClock::time_point instant) override {
        sleeps.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(instant - current).count());
        if (instant > current) current = instant;
        if (on_sleep) on_sleep(elapsed_ms());
    }
    void yield() override { ++yields; }

    long long elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(current -
                                                                     MonotonicClock::time_point{})
            .count();
    }
    void advance(std::chrono::microseconds amount) { current += amount; }

    MonotonicClock::time_point current{};
    std::vector<long long> sleeps;  // each requested sleep, in whole ms
    int yields = 0;
    std::function<void(long long elapsed_ms)> on_sleep;
};

// Everything sent, as "key+ 38", "key- 38", "button+ 1", "button- 1", "move 10,20", with
// the fake clock's time when sent; each send may cost virtual time.
struct InjectionLog {
    std::mutex mutex;
    std::vector<std::string> sent;
    std::vector<long long> sent_at_ms;
    int opened = 0;
    int closed = 0;
};

class FakeInjector : public InputInjector {
  public:
    FakeInjector(std::shared_ptr<InjectionLog> log, FakeClock* clock,
                 std::chrono::microseconds cost)
        : log_(std::move(log)), clock_(clock), cost_(cost) {}
    ~FakeInjector() override {
        std::lock_guard lock(log_->mutex);
        ++log_->closed;
    }
    bool press_key(PhysicalKey key) override {
        return record(fmt::format("key+ {}", keycode(key)));
    }
    bool release_key(PhysicalKey key) override {
        return record(fmt::format("key- {}", keycode(key)));
    }
    bool press_button(std::uint8_t button) override {
        return record(fmt::format("button+ {}", button));
    }
    bool release_button(std::uint8_t button) override {
        return record(fmt::format("button- {}", button));
    }
    bool move_pointer(std::int32_t x, std::int32_t y) override {
        return record(fmt::format("move {},{}", x, y));
    }

  private:
    static int keycode(PhysicalKey key) { return x11_keycode_of(key).value_or(0); }
    bool record(std::string what) {
        if (clock_) clock_->advance(cost_);
        std::lock_guard lock(log_->mutex);
        log_->sent.push_back(std::move(what));
        log_->sent_at_ms.push_back(clock_ ? clock_->elapsed_ms() : 0);
        return true;
    }
    std::shared_ptr<InjectionLog> log_;
    FakeClock* clock_;
    std::chrono::microseconds cost_;
};

class FakeInjectorFactory : public InputInjectorFactory {
  public:
    explicit FakeInjectorFactory(FakeClock* clock = nullptr, std::chrono::microseconds cost = 0us)
        : clock_(clock), cost_(cost) {}
    Result<std::unique_ptr<InputInjector>> open() override {
        if (refuse) return Error("no display");
        {
            std::lock_guard lock(log->mutex);
            ++log->opened;
        }
        return std::unique_ptr<InputInjector>(new FakeInjector(log, clock_, cost_));
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(log->mutex);
        return log->sent;
    }

    std::shared_ptr<InjectionLog> log = std::make_shared<InjectionLog>();
    bool refuse = false;

  private:
    FakeClock* clock_;
    std::chrono::microseconds cost_;
};

// A listener whose events the test delivers on its own thread, once listen() runs.
class FakeListener : public InputListener {
  public:
    Status listen(InputCallback& callback) override {
        std::unique_lock lock(mutex_);
        if (fail) return Error("no display");
        callback_ = &callback;
        callback.on_listening();
        changed_.notify_all();
        changed_.wait(lock, [this] { return stopped_; });
        callback_ = nullptr;
        return {};
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // Waits until listen() runs, then delivers on the calling thread, stamped with the
    // server time `time`.
    void deliver(const InputEvent& event, ServerTime time = 0,
                 InputSource source = InputSource::Desktop) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return callback_ != nullptr; });
        callback_->on_input(event, source, time);
    }

    bool fail = false;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    InputCallback* callback_ = nullptr;
    bool stopped_ = false;
};

}  // namespace dovrenik::testing_input
