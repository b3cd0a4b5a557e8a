#pragma once
// What the benchmarks of the real window share: the desktop layer built as the program
// builds it, a start timed until the started process reports, their figures' statistics,
// and the X server they run under when there is no display.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/app_context.hpp"
#include "platform/gui/gui_application.hpp"
#include "platform/gui/large_stack_thread.hpp"

extern char** environ;

namespace window_bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

inline double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The application context is built on a thread of the program's own stack size.
inline dovrenik::Result<std::unique_ptr<dovrenik::GuiApplication>> make_gui(
    dovrenik::GuiOptions options = {}) {
    dovrenik::Result<dovrenik::AppContext> context = dovrenik::make_error("not built");
    dovrenik::run_on_thread_with_stack(8 * 1024 * 1024,
                                       [&] { context = dovrenik::build_app_context(); });
    if (!context.ok()) return context.error();
    return dovrenik::GuiApplication::create(std::move(context).value(), std::move(options));
}

// Seconds from spawning `self --start-child` until the child writes to its standard
// output; nothing when it ended first. The child is killed afterwards.
inline std::optional<double> seconds_until_child_reports(const std::string& self) {
    using Clock = std::chrono::steady_clock;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = self;
    std::string mode = "--start-child";
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_t pid = -1;
    const auto started = Clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    char buffer[16];
    const bool reported = spawned == 0 && read(pipe_ends[0], buffer, sizeof buffer) > 0;
    const auto finished = Clock::now();
    close(pipe_ends[0]);
    if (spawned == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!reported) return std::nullopt;
    return std::chrono::duration<double>(finished - started).count();
}

// Without a display: runs this benchmark again, with `arguments`, under the test suite's
// private X server. Returns only when that could not be started.
inline int run_again_under_x(std::vector<std::string> arguments) {
    // The source folder from the build: with ccache's base_dir __FILE__ is relative.
    std::string runner =
        (std::filesystem::path(DOVRENIK_SOURCE_DIR) / "tests" / "platform" / "x11" / "run-with-x")
            .string();
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<char*> argv = {runner.data(), self.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(runner.c_str(), argv.data());
    std::perror("run-with-x");
    return 1;
}

}  // namespace window_bench
