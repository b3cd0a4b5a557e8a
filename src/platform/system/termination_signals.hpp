#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to end cleanly: the first one hands over to a
// thread of its own, which calls the handler; any later one ends the process at once, as
// if no handler were installed, so a user whose clean exit hangs can always end it.

#include <functional>

namespace dovrenik {

// Once per process; later calls do nothing. `on_first_signal` runs on a thread of its
// own (never inside the signal handler) with the signal's number.
void handle_termination_signals(std::function<void(int signal_number)> on_first_signal);

}  // namespace dovrenik
