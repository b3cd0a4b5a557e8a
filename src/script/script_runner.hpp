#pragma once
// Script runs: one per process, inside AppState.

#include <atomic>
#include <memory>

namespace dovrenik {

struct ScriptRunnerFlags {
    std::atomic<bool> is_running{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
};

class ScriptRunner {
public:
    ScriptRunnerFlags& flags() { return *flags_; }
    const std::shared_ptr<ScriptRunnerFlags>& flags_ptr() const { return flags_; }

private:
    std::shared_ptr<ScriptRunnerFlags> flags_ = std::make_shared<ScriptRunnerFlags>();
};

}  // namespace dovrenik
