#pragma once
// Script runs: one per process, inside AppState. One run at a time, on a worker thread of
// its own, steered only through the three shared flags.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/input/input_injector.hpp"
#include "engine/input/text_typer.hpp"
#include "engine/playback/run_flags.hpp"
#include "script/run_context.hpp"
#include "script/run_sleep.hpp"
#include "script/script_command.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

struct ScriptRunCallbacks {
    // Before each top-level statement: its position in the pass and the statement count.
    std::function<void(std::uint64_t step, std::uint64_t total)> progress;
    // PRINT lines, IF warnings and the "[ERROR] ..." line that ends a failed run.
    PrintCallback print;
    // Exactly once per started run, with how it ended, after `is_running` became false:
    // Failed when a statement's error (or anything else) ended it, Stopped when a stop
    // did, Finished after its last pass.
    std::function<void(RunOutcome)> stopped;
};

class ScriptRunner {
  public:
    RunFlags& flags() { return *flags_; }
    const std::shared_ptr<RunFlags>& flags_ptr() const { return flags_; }

    // Where runs get their input connection and their typing; set at start-up. Without
    // an injector factory a run sends no input; without a typer TYPE fails.
    void set_injector_factory(std::shared_ptr<InputInjectorFactory> factory);
    void set_text_typer(std::shared_ptr<TextTyper> typer);
    // What the screen, desktop, network and file statements reach; set at start-up.
    void set_desktop(std::shared_ptr<const ScriptDesktop> desktop);
    // Tests replace the sleeps.
    void set_sleeper(std::shared_ptr<Sleeper> sleeper);
    // At the end of the process: the typer's lent keys given back, unless a run is going.
    void give_back_lent_keys();

    // Starts a run of `statements` and returns at once: true when it started, false when
    // a run was already going (nothing is changed then and no callback is called). The
    // speed is raised to at least 0.01; a loop count of 0 makes 4,294,967,295 passes.
    bool run(StatementList statements, double speed, std::uint32_t loop_count,
             ScriptRunCallbacks callbacks);

  private:
    std::shared_ptr<RunFlags> flags_ = std::make_shared<RunFlags>();
    mutable std::mutex configuration_mutex_;
    std::shared_ptr<InputInjectorFactory> injector_factory_;
    std::shared_ptr<TextTyper> typer_;
    std::shared_ptr<Sleeper> sleeper_;
    std::shared_ptr<const ScriptDesktop> desktop_;
};

}  // namespace dovrenik
