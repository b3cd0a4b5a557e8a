#pragma once
// Fakes and fixtures of the script-run tests: sleeps that take no time and are logged
// beside the injected input, a typer that keeps what it was asked to type, a private
// configuration folder for the stores, and two ways to run script text: straight through
// execute_block on a context the test can inspect, or through ScriptRunner as a run.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/input_fakes.hpp"
#include "engine/playback/injection_session.hpp"
#include "script/executor.hpp"
#include "script/parser.hpp"
#include "script/script_runner.hpp"

namespace dovrenik::script_testing {

using testing_input::FakeInjectorFactory;
using namespace std::chrono_literals;

// Each sleep is logged as "sleep N" in the injector's log, so input and pauses read as
// one sequence; `on_sleep` may change the flags between slices.
class FakeSleeper : public Sleeper {
  public:
    explicit FakeSleeper(std::shared_ptr<testing_input::InjectionLog> log = nullptr)
        : log_(std::move(log)) {}
    void sleep_ms(std::uint64_t milliseconds) override {
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(milliseconds);
        }
        if (log_) {
            std::lock_guard lock(log_->mutex);
            log_->sent.push_back("sleep " + std::to_string(milliseconds));
        }
        if (on_sleep) on_sleep(milliseconds);
    }
    std::vector<std::uint64_t> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    std::uint64_t total() {
        std::uint64_t sum = 0;
        for (auto slice : sleeps()) sum += slice;
        return sum;
    }
    std::function<void(std::uint64_t)> on_sleep;

  private:
    std::shared_ptr<testing_input::InjectionLog> log_;
    std::mutex mutex_;
    std::vector<std::uint64_t> sleeps_;
};

// Types one byte at a time, obeying the control before each as the real typer does;
// `on_character` may change the flags between them.
class FakeTyper : public TextTyper {
  public:
    Status type_text(std::string_view text, TypingControl& control) override {
        if (throw_on_type) throw std::runtime_error("typing broke");
        std::string typed;
        for (std::size_t index = 0; index < text.size(); ++index) {
            if (on_character) on_character(index);
            if (control.stopped()) break;
            if (control.paused() && !control.hold_while_paused()) break;
            typed += text[index];
        }
        std::lock_guard lock(mutex_);
        typed_.push_back(std::move(typed));
        return {};
    }
    std::vector<std::string> typed() {
        std::lock_guard lock(mutex_);
        return typed_;
    }
    bool throw_on_type = false;
    std::function<void(std::size_t index)> on_character;

  private:
    std::mutex mutex_;
    std::vector<std::string> typed_;
};

// XDG_CONFIG_HOME pointed at a fresh folder for the test's lifetime.
class TemporaryConfigHome {
  public:
    TemporaryConfigHome() {
        char pattern[] = "/tmp/dovrenik-script-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~TemporaryConfigHome() {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

  private:
    std::filesystem::path root_;
    std::optional<std::string> saved_;
};

inline StatementList parsed(std::string_view text) {
    ParseResult result = parse(text);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : format_parse_errors(result.errors()));
    return result.ok() ? result.take_statements() : StatementList{};
}

// Statements run on the test's thread against a context the test can look into.
struct DirectRun {
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    FakeInjectorFactory injectors;
    std::optional<InjectionSession> session;
    FakeSleeper sleeper{injectors.log};
    FakeTyper typer;
    std::optional<RunContext> context;
    std::vector<std::string> prints;

    explicit DirectRun(double speed = 1.0, bool with_typer = true) {
        session.emplace(&injectors);
        context.emplace(stop, paused, speed, *session, with_typer ? &typer : nullptr, sleeper);
        context->print = [this](const std::string& text) { prints.push_back(text); };
    }
    ExecResult run(std::string_view text) { return execute_block(parsed(text), *context); }
    double number(const std::string& name) const { return context->num_vars.at(name); }
    bool has_number(const std::string& name) const { return context->num_vars.contains(name); }
    std::vector<std::string> sent() { return injectors.sent(); }
};

// What one run through ScriptRunner reported, in the order it happened.
struct RunRecord {
    std::vector<std::string> log;       // "progress S/T", "print TEXT", "stopped"
    std::optional<RunOutcome> outcome;  // as the stopped callback was told
    std::vector<std::string> prints() const {
        std::vector<std::string> only;
        for (const auto& line : log) {
            if (line.rfind("print ", 0) == 0) only.push_back(line.substr(6));
        }
        return only;
    }
};

struct RunnerFixture {
    ScriptRunner runner;
    std::shared_ptr<FakeInjectorFactory> injectors = std::make_shared<FakeInjectorFactory>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(injectors->log);
    std::shared_ptr<FakeTyper> typer = std::make_shared<FakeTyper>();

    RunnerFixture() {
        runner.set_injector_factory(injectors);
        runner.set_sleeper(sleeper);
        runner.set_text_typer(typer);
    }

    // Starts the run; the future is ready once the stopped callback has run.
    std::future<void> start(StatementList statements, RunRecord& record, double speed = 1.0,
                            std::uint32_t loops = 1) {
        auto finished = std::make_shared<std::promise<void>>();
        auto mutex = std::make_shared<std::mutex>();
        ScriptRunCallbacks callbacks;
        callbacks.progress = [&record, mutex](std::uint64_t step, std::uint64_t total) {
            std::lock_guard lock(*mutex);
            record.log.push_back("progress " + std::to_string(step) + "/" + std::to_string(total));
        };
        callbacks.print = [&record, mutex](const std::string& text) {
            std::lock_guard lock(*mutex);
            record.log.push_back("print " + text);
        };
        callbacks.stopped = [&record, mutex, finished](RunOutcome outcome) {
            {
                std::lock_guard lock(*mutex);
                record.log.push_back("stopped");
                record.outcome = outcome;
            }
            finished->set_value();
        };
        runner.run(std::move(statements), speed, loops, std::move(callbacks));
        return finished->get_future();
    }

    RunRecord run(std::string_view text, double speed = 1.0, std::uint32_t loops = 1) {
        RunRecord record;
        auto finished = start(parsed(text), record, speed, loops);
        EXPECT_EQ(finished.wait_for(20s), std::future_status::ready) << "the run did not end";
        return record;
    }
};

}  // namespace dovrenik::script_testing
