#pragma once
// Everything one script run's statements work on. It lives on the run's worker thread
// for the length of the run; nested blocks and called scripts share it, so they see the
// same flags, variables, speed, input connection, print channel and CALL depth.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/image/screen_capture.hpp"
#include "engine/input/text_typer.hpp"
#include "engine/playback/injection_session.hpp"
#include "script/image_search_cache.hpp"
#include "script/run_sleep.hpp"

namespace dovrenik {

struct ScriptDesktop;

using PrintCallback = std::function<void(const std::string& text)>;

// A heterogeneous lookup by string_view, so that a statement's name needs no copy.
struct VariableNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
template <typename Value>
using VariableTable = std::unordered_map<std::string, Value, VariableNameHash, std::equal_to<>>;

// The largest text a statement builds or reads in (STR_REPLACE, READ_FILE), in bytes.
inline constexpr std::size_t max_text_bytes = 10'485'760;

// CALL nests at most this deep.
inline constexpr std::uint32_t max_call_depth = 10;

struct RunContext {
    RunContext(const std::atomic<bool>& stop_in, const std::atomic<bool>& paused_in,
               double speed_in, InjectionSession& input_in, TextTyper* typer_in,
               Sleeper& sleeper_in)
        : stop(stop_in),
          paused(paused_in),
          speed(speed_in),
          input(input_in),
          typer(typer_in),
          sleeper(sleeper_in) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    const std::atomic<bool>& stop;
    const std::atomic<bool>& paused;
    double speed;
    InjectionSession& input;
    TextTyper* typer;  // none: TYPE and TYPE_VAR fail with a message
    Sleeper& sleeper;
    // The screen, outside programs, clipboard, HTTP and files; none: those statements
    // fall back or fail as they do when their layer is missing.
    const ScriptDesktop* desktop = nullptr;
    // The desktop's screen as this run sees it, made at its first capture: a capture that
    // waits on the desktop ends once the run is stopped.
    std::unique_ptr<CaptureLayer> run_screen;
    // Whether the session has an X display for input, windows and the clipboard; asked at
    // the first statement that needs one.
    std::optional<bool> has_x_display;

    VariableTable<double> num_vars;
    VariableTable<std::string> text_vars;

    // Templates and buffers that FIND_IMAGE and WAIT_IMAGE reuse.
    ImageSearchCache image_search;

    // PRINT lines, IF warnings and the final "[ERROR] ..." line; empty drops them.
    PrintCallback print;
    std::uint32_t call_depth = 0;

    void print_line(const std::string& text) const {
        if (print) print(text);
    }
};

}  // namespace dovrenik
