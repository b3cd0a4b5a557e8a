#include "script/script_runner.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "common/task_pool.hpp"
#include "engine/playback/injection_session.hpp"
#include "engine/playback/playback_timing.hpp"
#include "script/executor.hpp"
#include "script/script_desktop.hpp"

namespace dovrenik {
namespace {

struct RunInputs {
    StatementList statements;
    double speed = 1;
    std::uint32_t loop_count = 1;
    std::shared_ptr<RunFlags> flags;
    std::shared_ptr<InputInjectorFactory> injector_factory;
    std::shared_ptr<TextTyper> typer;
    std::shared_ptr<Sleeper> sleeper;
    std::shared_ptr<const ScriptDesktop> desktop;
    ScriptRunCallbacks callbacks;
};

// Clears `is_running` however the worker ends, unless the worker ended normally and
// cleared it itself: a next run may have started since, whose flag is not this one's.
class RunningGuard {
  public:
    explicit RunningGuard(RunFlags& flags) : flags_(flags) {}
    ~RunningGuard() {
        if (armed_) flags_.is_running.store(false);
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
    void run_ended() {
        flags_.is_running.store(false);
        armed_ = false;
    }

  private:
    RunFlags& flags_;
    bool armed_ = true;
};

std::string error_line(std::string_view message) { return fmt::format("[ERROR] {}", message); }

// The passes over the top-level statements; an error text is the one that ended the run.
Result<ExecFlow> run_passes(const RunInputs& inputs, RunContext& context) {
    const RunFlags& flags = *inputs.flags;
    const std::uint64_t total = inputs.statements.size();
    // Passes of nothing do nothing: only their stop checks would remain.
    if (total == 0) return ExecFlow::Normal;
    const std::uint64_t passes = pass_count(inputs.loop_count);
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        if (flags.stop.load()) return ExecFlow::Stopped;
        for (std::uint64_t step = 0; step < total; ++step) {
            if (flags.stop.load()) return ExecFlow::Stopped;
            if (!wait_while_paused(flags.stop, flags.paused, context.sleeper, context.input)) {
                return ExecFlow::Stopped;
            }
            if (inputs.callbacks.progress) inputs.callbacks.progress(step, total);
            ExecResult result = execute_one(inputs.statements[step], context);
            if (!result.ok()) return result;
            // A BREAK outside any LOOP does nothing.
            if (*result == ExecFlow::Stopped) return result;
        }
    }
    return ExecFlow::Normal;
}

// The worker owns its inputs, so that what they hold is let go of when the run ends.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void run_worker(RunInputs inputs) {
    RunFlags& flags = *inputs.flags;
    RunningGuard guard(flags);
    InjectionSession input(inputs.injector_factory.get());
    Sleeper& sleeper = inputs.sleeper ? *inputs.sleeper : real_sleeper();
    RunContext context(flags.stop, flags.paused, inputs.speed, input, inputs.typer.get(), sleeper);
    context.print = inputs.callbacks.print;
    context.desktop = inputs.desktop.get();
    RunOutcome outcome = RunOutcome::Failed;
    try {
        Result<ExecFlow> ended = run_passes(inputs, context);
        if (!ended.ok()) {
            context.print_line(error_line(ended.error().message));
        } else if (*ended == ExecFlow::Stopped || flags.stop.load()) {
            // A stop that only the last statement saw (WAIT_COLOR, WIN_WAIT end normally
            // on one) still ended the run.
            outcome = RunOutcome::Stopped;
        } else {
            outcome = RunOutcome::Finished;
        }
    } catch (const std::exception& exception) {
        // Whatever escaped a callback still ends the run with its line and its event.
        context.print_line(error_line(exception.what()));
    } catch (...) {
        context.print_line(error_line("スクリプトの実行中に不明なエラーが発生しました"));
    }
    // Keys and buttons the run still holds are let go before anyone is told it ended.
    input.release_all();
    context.print = nullptr;
    guard.run_ended();
    if (inputs.callbacks.stopped) {
        try {
            inputs.callbacks.stopped(outcome);
        } catch (...) {
            // A failure to send the event is ignored.
        }
    }
    flags.end_told();
    // What the run built up (its variables, the image search's buffers, threads and FFT
    // plans, its injector) is let go only now, after the end was reported: nobody waits
    // for that.
}

}  // namespace

void ScriptRunner::set_injector_factory(std::shared_ptr<InputInjectorFactory> factory) {
    std::lock_guard lock(configuration_mutex_);
    injector_factory_ = std::move(factory);
}

void ScriptRunner::set_text_typer(std::shared_ptr<TextTyper> typer) {
    std::lock_guard lock(configuration_mutex_);
    typer_ = std::move(typer);
}

void ScriptRunner::set_desktop(std::shared_ptr<const ScriptDesktop> desktop) {
    std::lock_guard lock(configuration_mutex_);
    desktop_ = std::move(desktop);
}

void ScriptRunner::set_sleeper(std::shared_ptr<Sleeper> sleeper) {
    std::lock_guard lock(configuration_mutex_);
    sleeper_ = std::move(sleeper);
}

void ScriptRunner::give_back_lent_keys() {
    // A run still going may type on: its keys are the next start's to repair.
    if (flags_->is_running.load()) return;
    std::shared_ptr<TextTyper> typer;
    {
        std::lock_guard lock(configuration_mutex_);
        typer = typer_;
    }
    if (typer) typer->give_back_lent_keys();
}

bool ScriptRunner::run(StatementList statements, double speed, std::uint32_t loop_count,
                       ScriptRunCallbacks callbacks) {
    if (!flags_->try_start()) return false;
    RunInputs inputs;
    inputs.statements = std::move(statements);
    inputs.speed = effective_speed(speed);
    inputs.loop_count = loop_count;
    inputs.flags = flags_;
    inputs.callbacks = std::move(callbacks);
    {
        std::lock_guard lock(configuration_mutex_);
        inputs.injector_factory = injector_factory_;
        inputs.typer = typer_;
        inputs.sleeper = sleeper_;
        inputs.desktop = desktop_;
    }
    auto shared_inputs = std::make_shared<RunInputs>(std::move(inputs));
    try {
        TaskPool::spawn_blocking([shared_inputs]() { run_worker(std::move(*shared_inputs)); });
    } catch (const std::exception& exception) {
        // No thread for the worker: the run ends before its first statement, and says so.
        flags_->is_running.store(false);
        ScriptRunCallbacks& ends = shared_inputs->callbacks;
        if (ends.print) ends.print(error_line(exception.what()));
        if (ends.stopped) ends.stopped(RunOutcome::Failed);
        flags_->end_told();
    }
    return true;
}

}  // namespace dovrenik
