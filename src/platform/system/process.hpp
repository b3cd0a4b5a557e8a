#pragma once
// Child processes: an outside program started with an argument list (never through a
// shell), its output captured or discarded, optional text on its standard input, its
// exit status, and an optional time-out after which the child and everything it
// started in its process group are killed.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace dovrenik {

// What becomes of one output stream of the child.
enum class OutputMode {
    Discard,  // /dev/null
    Capture,  // collected into ProcessOutcome
    Inherit,  // the parent's own stream
};

struct ProcessRequest {
    std::string program;                 // looked up on PATH unless it contains '/'
    std::vector<std::string> arguments;  // argv[1..]; argv[0] is `program`
    OutputMode standard_output = OutputMode::Capture;
    OutputMode standard_error = OutputMode::Discard;
    // Written to the child's standard input, which is then closed; without it the
    // child reads from /dev/null.
    std::optional<std::string> standard_input;
    // After this long the child's process group is killed with SIGKILL.
    std::optional<std::chrono::milliseconds> timeout;
};

enum class ProcessEnding {
    Exited,     // exit_code holds the status
    Signalled,  // signal_number holds the signal
    TimedOut,   // killed by us when the time-out passed
};

struct ProcessOutcome {
    ProcessEnding ending = ProcessEnding::Exited;
    int exit_code = 0;
    int signal_number = 0;
    std::string standard_output;  // filled only when captured
    std::string standard_error;   // filled only when captured

    bool succeeded() const { return ending == ProcessEnding::Exited && exit_code == 0; }
};

// Runs the program to its end (or its time-out). The error is the system's text when
// the program cannot be started (not found, not executable, no resources); every
// ending of a started child, time-out included, is an outcome.
Result<ProcessOutcome> run_process(const ProcessRequest& request);

// The full path of `name` as the search path finds it (a name that contains '/' is
// checked as given): the first regular, executable file. None when there is none.
std::optional<std::string> find_on_path(std::string_view name);

}  // namespace dovrenik
