#pragma once
// Opening an address with the desktop's default handler, and starting this process again.

#include <string>
#include <vector>

#include "common/result.hpp"

namespace dovrenik {

// Starts `xdg-open` (looked up on PATH) with `address` as its one argument, never through
// a shell, and does not wait for it; the child is reaped when it ends. Fails with the
// system's text when the program cannot be started.
Status open_with_desktop_handler(const std::string& address);

// The program and arguments this process was started with, taken at start-up.
struct RestartTarget {
    std::string executable;              // the path of the running executable
    std::vector<std::string> arguments;  // argv[0..]
};

// Reads the running executable's path; `argv` as main() received it.
RestartTarget current_restart_target(int argc, char** argv);

// Replaces this process with a new start of `target`: every descriptor above standard
// error is marked close-on-exec first, so the new process finds its ports, display
// connections and pipes free. Returns only when the exec failed.
Status restart_process(const RestartTarget& target);

}  // namespace dovrenik
