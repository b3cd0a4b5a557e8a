#pragma once
// The run starts of the real engine: macro playback through the Player and script runs
// through the ScriptRunner, with callbacks that send the same events as the page's own
// runs, so the page sees a run started here like one of its own.

#include "bridge/event_sink.hpp"
#include "engine/playback/player.hpp"
#include "mcp/tool_environment.hpp"
#include "script/script_runner.hpp"

namespace dovrenik::mcp {

class EngineRunLauncher : public RunLauncher {
  public:
    EngineRunLauncher(Player& player, ScriptRunner& script_runner, EventSink& events)
        : player_(player), script_runner_(script_runner), events_(events) {}

    StartOutcome start_macro(const MacroData& macro, double speed,
                             std::uint32_t loop_count) override;
    Result<StartOutcome> start_script(const std::string& script_name, StatementList statements,
                                      double speed, std::uint32_t loop_count) override;

  private:
    Player& player_;
    ScriptRunner& script_runner_;
    EventSink& events_;
};

}  // namespace dovrenik::mcp
