// dovrenik-driver: the real AppState and command router behind an application handle
// without windows, for tests that drive commands from a shell.
//
//   dovrenik-driver call NAME [JSON]   one line, "OK <json>" (exit 0) or "ERR <json string>"
//                                      (exit 1); a playback or script run that the call
//                                      started is waited for to its end
//   dovrenik-driver serve              lines "NAME [JSON]" from standard input, each routed
//                                      at once; "#N OK ..." / "#N ERR ..." as answers
//                                      arrive (N: the line's number) and
//                                      "EVENT <name> <payload>" for every event and
//                                      "CHANNEL <id> <index> <payload>" for every channel
//                                      message; "LISTENING" once the input listener
//                                      hears every key press of the desktop; at the end
//                                      of input it waits for every answer and for the
//                                      playbacks and script runs to end (printing their
//                                      events), gives back the keys lent for typing,
//                                      then exits.
//
// Names are checked and answered as the main window's page would have them: "plugin:"
// names through the page permission table and the application's own framework operations.
//
// Like the application it reads XDG_CONFIG_HOME and XDG_DATA_HOME, and starts the input
// listener only when DISPLAY is set. `serve` holds the profile as the application does
// (a second one on the same profile fires no schedule and no hot key). Both end as the
// application does at SIGTERM, SIGINT and SIGHUP, from their first moment: runs stopped,
// held keys and buttons released, exit status 0; every way out removes the instance
// socket.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_plugins.hpp"
#include "app/application.hpp"
#include "app/clean_exit.hpp"
#include "app/profile_start.hpp"
#include "app/termination_route.hpp"
#include "app/updater_plugins.hpp"
#include "bridge/page_gate.hpp"
#include "common/json_writer.hpp"

// Last, so that Xlib's macros (Status, KeyPress, ...) cannot reach the headers above.
#include <X11/Xlib.h>
#undef Status

namespace dovrenik {
namespace {

// Whole lines to standard output, never interleaved.
class LineOutput {
  public:
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

  private:
    std::mutex mutex_;
};

// The driver's main thread: it runs what is posted to it, in order, as the GUI loop does.
class MainQueue {
  public:
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }
    // Runs posted tasks until `done` holds after one of them (checked under no lock), or,
    // with `recheck`, also after each such time without a task.
    void run_until(const std::function<bool()>& done,
                   std::optional<std::chrono::milliseconds> recheck = std::nullopt) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                const auto posted = [this] { return !tasks_.empty(); };
                if (!recheck) {
                    wake_.wait(lock, posted);
                } else if (!wake_.wait_for(lock, *recheck, posted)) {
                    continue;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (task) task();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

class DriverHandle : public AppHandle {
  public:
    DriverHandle(LineOutput& output, MainQueue& main, bool print_events)
        : output_(output), main_(main), print_events_(print_events) {}

    void emit(std::string_view name, std::string payload_json) override {
        if (print_events_) output_.write(fmt::format("EVENT {} {}", name, payload_json));
    }
    WindowControl* windows() override { return nullptr; }
    void run_on_main(std::function<void()> task) override { main_.post(std::move(task)); }

  private:
    LineOutput& output_;
    MainQueue& main_;
    bool print_events_;
};

std::string error_line(const Error& error) {
    std::string text = "ERR ";
    append_json_string(text, error.message);
    return text;
}

std::string answer_line(const Result<std::string>& answer) {
    return answer.ok() ? "OK " + answer.value() : error_line(answer.error());
}

bool is_json(const std::string& text) { return nlohmann::json::accept(text); }

int usage() {
    std::fputs(
        "usage: dovrenik-driver call NAME [JSON]\n"
        "       dovrenik-driver serve   (reads lines \"NAME [JSON]\" from standard input)\n",
        stderr);
    return 2;
}

SetupOptions driver_setup(bool background_tasks, bool holds_profile = true,
                          std::function<void()> on_listening = {}) {
    SetupOptions options;
    options.holds_profile = holds_profile;
    options.on_input_listening = std::move(on_listening);
    const char* display = std::getenv("DISPLAY");
    options.start_input_listener = background_tasks && display != nullptr && *display != '\0';
    options.start_background_tasks = background_tasks;
    return options;
}

[[noreturn]] void finish(int status) {
    // Detached workers (listener, dispatcher, scheduler, MCP) are cut off by the exit,
    // as they are when the application ends.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The way out of the driver once its commands are done: the playbacks and script runs
// they started play to their end (their events printed by `serve`), and the keys lent
// for typing get their own symbols back, so nothing is left pressed or lent. A run
// without an end keeps the driver until a signal, whose clean exit stops it.
[[noreturn]] void finish_after_runs(Application& application, MainQueue& main,
                                    ProfileStart* profile, int status) {
    constexpr std::chrono::milliseconds look_again{20};
    main.run_until([&application] { return runs_have_ended(application.state()); }, look_again);
    application.state().script_runner.give_back_lent_keys();
    if (profile != nullptr) stop_answering_later_starts(*profile);
    finish(status);
}

// The driver calls as the main window's own page would: the same permission check and
// framework operations, with channel messages printed as "CHANNEL <id> <index> <payload>".
struct DriverGate {
    PluginRegistry plugins;
    PageGate gate;
    explicit DriverGate(CommandHandler& router) : gate(router, plugins) {
        // As the app does; an update would replace the driver's own file.
        std::error_code unreadable;
        register_updater_plugins(plugins,
                                 std::filesystem::read_symlink("/proc/self/exe", unreadable));
        register_app_plugins(plugins);
    }
    void call(std::string name, std::string arguments, ChannelTransport channels,
              CommandReply reply) {
        gate.handle_page_call({"main", true}, std::move(name), std::move(arguments),
                              std::move(channels),
                              [reply = std::move(reply)](Result<std::string> answer,
                                                         const std::vector<ChannelCount>&) {
                                  reply(std::move(answer));
                              });
    }
};

[[noreturn]] void run_call(const std::string& name, const std::string& arguments) {
    TerminationRoute termination;
    LineOutput output;
    MainQueue main;
    DriverHandle handle(output, main, /*print_events=*/false);
    auto application = build_application();
    CleanExit clean_exit(application->state(), handle, application->pool(), [] { finish(0); });
    termination.lead_to(clean_exit);
    application->setup_hook(handle, driver_setup(/*background_tasks=*/false));
    DriverGate gate(application->router());

    std::optional<Result<std::string>> answer;
    std::mutex answer_mutex;
    auto answered = [&] {
        std::lock_guard lock(answer_mutex);
        return answer.has_value();
    };
    main.post([&] {
        gate.call(name, arguments, {}, [&](Result<std::string> result) {
            {
                std::lock_guard lock(answer_mutex);
                answer.emplace(std::move(result));
            }
            main.post({});  // wakes the main thread to look again
        });
    });
    main.run_until(answered);
    bool ok = false;
    {
        std::lock_guard lock(answer_mutex);
        output.write(answer_line(*answer));
        ok = answer->ok();
    }
    finish_after_runs(*application, main, nullptr, ok ? 0 : 1);
}

[[noreturn]] void run_serve() {
    TerminationRoute termination;
    LineOutput output;
    MainQueue main;
    DriverHandle handle(output, main, /*print_events=*/true);
    // A driver beside an application (or another driver) on the same profile serves its
    // commands, but the first holder keeps the scheduler and the hot keys.
    ProfileStart profile = claim_profile_headless("dovrenik-driver");
    termination.guard_profile(profile);
    auto application = build_application();
    CleanExit clean_exit(application->state(), handle, application->pool(), [&profile] {
        stop_answering_later_starts(profile);
        finish(0);
    });
    termination.lead_to(clean_exit);
    answer_later_starts(profile, handle);
    application->setup_hook(
        handle, driver_setup(/*background_tasks=*/true, profile.role == ProfileStart::Role::Holder,
                             [&output] { output.write("LISTENING"); }));
    DriverGate gate(application->router());
    ChannelTransport print_channel = [&output](std::int64_t id, std::uint64_t index,
                                               std::string payload_json) {
        output.write(fmt::format("CHANNEL {} {} {}", id, index, payload_json));
    };

    std::atomic<long> unanswered{0};
    std::atomic<bool> input_ended{false};

    std::thread reader([&] {
        std::string line;
        long number = 0;
        while (std::getline(std::cin, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            auto space = line.find(' ');
            std::string name = line.substr(0, space);
            std::string arguments =
                space == std::string::npos ? std::string() : line.substr(space + 1);
            if (arguments.find_first_not_of(" \t") == std::string::npos) arguments = "{}";
            if (!is_json(arguments)) {
                output.write(fmt::format(
                    "#{} {}", number, error_line(Error("invalid JSON arguments: " + arguments))));
                continue;
            }
            unanswered.fetch_add(1);
            main.post([&, number, name = std::move(name), arguments = std::move(arguments)] {
                gate.call(name, arguments, print_channel,
                          [&, number](const Result<std::string>& result) {
                              output.write(fmt::format("#{} {}", number, answer_line(result)));
                              unanswered.fetch_sub(1);
                              main.post({});
                          });
            });
        }
        input_ended.store(true);
        main.post({});
    });

    main.run_until([&] { return input_ended.load() && unanswered.load() == 0; });
    reader.join();
    finish_after_runs(*application, main, &profile, 0);
}

}  // namespace
}  // namespace dovrenik

int main(int argc, char** argv) {
    // Before any other Xlib call: the listener and the injectors open displays of their
    // own on other threads.
    XInitThreads();
    if (argc < 2) return dovrenik::usage();
    std::string mode = argv[1];
    if (mode == "call") {
        if (argc < 3 || argc > 4) return dovrenik::usage();
        std::string arguments = argc == 4 ? argv[3] : "{}";
        if (!dovrenik::is_json(arguments)) {
            std::fputs("dovrenik-driver: the arguments are not JSON\n", stderr);
            return 2;
        }
        dovrenik::run_call(argv[2], arguments);
    }
    if (mode == "serve" && argc == 2) dovrenik::run_serve();
    return dovrenik::usage();
}
