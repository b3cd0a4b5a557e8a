#include "app/exit_run_log.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "storage/execution_log.hpp"

namespace dovrenik {
namespace {

// The kind of run whose end the event tells, as the page logs it; none for other events.
const char* ended_run_kind(std::string_view event) {
    if (event == "playback_stopped") return "macro";
    if (event == "script_stopped") return "script";
    return nullptr;
}

}  // namespace

void ExitRunLog::emit(std::string_view name, std::string payload_json) {
    const char* kind = ended_run_kind(name);
    if (kind == nullptr || !exiting_.load()) {
        inner_.emit(name, std::move(payload_json));
        return;
    }
    // Written on the run's own thread, before its end counts as reported, so the exit
    // waits for the entry.
    const auto payload = nlohmann::json::parse(payload_json, nullptr, false);
    const bool named = payload.is_string() && !payload.get_ref<const std::string&>().empty();
    const std::string run_name = named ? payload.get<std::string>() : std::string("?");
    if (auto added = execution_log::add_entry(run_name, kind, "stopped"); !added.ok()) {
        std::fputs(
            fmt::format("[execution_log] 終了時の実行履歴を書けません: {}\n", added.error().message)
                .c_str(),
            stderr);
    }
}

}  // namespace dovrenik
