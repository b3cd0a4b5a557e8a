/*
 * Sends a command through the real router and turns its callback answer into a plain string, while
 * fakes record what the command did besides answering. RouterFixture builds state, pool, handle
 * and router and attaches the handle, and its call operator then blocks in call() until the reply
 * comes. The fakes take a lock in each method because commands may reach them from pool threads.
 * TemporaryConfig changes an environment variable of the whole process, so it has to exist before
 * anything looks up the configuration folder, and two tests cannot use it at once in one process.
 */
#pragma once
// Shared pieces of the router and command tests: an application handle that records
// events and window requests, a private configuration folder, and a blocking call.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/router.hpp"
#include "bridge/app_handle.hpp"
#include "common/task_pool.hpp"
#include "service/app_state.hpp"

namespace dovrenik::testing_support {

// Equality compares the payload as text, so key order and spacing count.
struct RecordedEvent {
    std::string name;
    std::string payload;
    bool operator==(const RecordedEvent&) const = default;
};

class FakeWindows : public WindowControl {
  public:
    bool has_window(std::string_view label) override {
        std::lock_guard lock(mutex);
        for (const auto& window : open) {
            if (window.label == label) return true;
        }
        return false;
    }
    Status create_window(const WindowOptions& options) override {
        std::lock_guard lock(mutex);
        // Logged before the error check, so a refused creation shows in requests but not in open.
        requests.push_back("create " + options.label);
        if (!create_error.empty()) return make_error(create_error);
        open.push_back(options);
        return {};
    }
    Status focus_window(std::string_view label) override {
        std::lock_guard lock(mutex);
        requests.push_back("focus " + std::string(label));
        return make_error("focus refused");  // a failed focus must be ignored
    }
    Status close_window(std::string_view label) override {
        std::lock_guard lock(mutex);
        requests.push_back("close " + std::string(label));
        // Closing a label that is not open removes nothing and still succeeds.
        std::erase_if(open, [&](const WindowOptions& window) { return window.label == label; });
        return {};
    }
    Status start_drag(std::string_view label) override {
        std::lock_guard lock(mutex);
        requests.push_back("drag " + std::string(label));
        if (!drag_error.empty()) return make_error(drag_error);
        return {};
    }
    Status set_icon(std::string_view label, const std::vector<std::uint8_t>& rgba, int width,
                    int height) override {
        std::lock_guard lock(mutex);
        // The last number is the size of the buffer in bytes: a 32 by 32 icon with four bytes per
        // pixel for main gives "icon main 32x32 4096".
        requests.push_back("icon " + std::string(label) + " " + std::to_string(width) + "x" +
                           std::to_string(height) + " " + std::to_string(rgba.size()));
        return {};
    }

    void set_windows_hidden(bool hidden) override {
        std::lock_guard lock(mutex);
        requests.push_back(hidden ? "hide all" : "show all");
    }

    // Public so that a test can lock it while reading the lists. It is not recursive: do not call
    // a method of this class while holding it.
    std::mutex mutex;
    std::vector<WindowOptions> open;
    std::vector<std::string> requests;
    // While this is empty, create_window succeeds; otherwise it fails with this text. drag_error
    // does the same for start_drag.
    std::string create_error;
    std::string drag_error;
};

class FakeAppHandle : public AppHandle {
  public:
    explicit FakeAppHandle(FakeWindows* windows = nullptr) : windows_(windows) {}
    void emit(std::string_view name, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), std::move(payload_json)});
    }
    WindowControl* windows() override { return windows_; }
    // Runs the task on the calling thread and returns when it is done. A task must not call
    // run_on_main again, as it would wait for the lock it already holds.
    void run_on_main(std::function<void()> task) override {
        // The tests have no loop of their own; one lock stands for the one main thread.
        std::lock_guard lock(main_thread_);
        task();
    }
    std::vector<RecordedEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    FakeWindows* windows_;
    std::mutex mutex_;
    // Separate from mutex_ so that a task running under it can still emit events.
    std::mutex main_thread_;
    std::vector<RecordedEvent> events_;
};

// A configuration folder of the test's own, set as XDG_CONFIG_HOME for its lifetime.
class TemporaryConfig {
  public:
    TemporaryConfig() {
        char pattern[] = "/tmp/dovrenik_commands_test_XXXXXX";
        root_ = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, because the setenv in point_at may invalidate the pointer from getenv.
        if (old) saved_ = old;
        // Tells a variable that was unset from one that was set but empty, so the destructor can
        // restore either.
        had_value_ = old != nullptr;
        point_at(root_);
    }
    ~TemporaryConfig() {
        if (had_value_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void point_at(const std::filesystem::path& folder) {
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // A configuration home below a regular file: no store can create its folder there.
    void break_writes() {
        std::ofstream(root_ / "blocker") << "x";
        point_at(root_ / "blocker");
    }
    void restore_writes() { point_at(root_); }

    const std::filesystem::path& root() const { return root_; }
    // Built from root_, not from the environment, so it still names the original file after
    // break_writes.
    std::filesystem::path settings_file() const { return root_ / "dovrenik" / "settings.json"; }
    // Gives an empty string if the file does not exist.
    std::string read_settings_file() const {
        std::ifstream file(settings_file());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void write_settings_file(const std::string& text) const {
        std::filesystem::create_directories(settings_file().parent_path());
        std::ofstream(settings_file()) << text;
    }

  private:
    std::filesystem::path root_;
    std::string saved_;
    bool had_value_ = false;
};

// Routes one call and waits for its answer: the compact JSON text, or "ERR " + the text.
inline std::string call(Router& router, const std::string& name, const std::string& args = "{}") {
    // Shared with the reply callback, so an answer that comes after the timeout still has a
    // promise to fill.
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = promise->get_future();
    router.handle(name, args,
                  [promise](Result<std::string> result) { promise->set_value(std::move(result)); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        return "NO ANSWER";
    }
    auto result = answer.get();
    return result.ok() ? result.value() : "ERR " + result.error().message;
}

// A state, a pool, a handle and the real router over them.
struct RouterFixture {
    explicit RouterFixture(AppSettings settings = {}, FakeWindows* windows = nullptr)
        : created(AppState::create(std::move(settings))),
          state(*created.state),
          app(windows),
          router(state, pool) {
        router.attach(app);
    }
    std::string operator()(const std::string& name, const std::string& args = "{}") {
        return call(router, name, args);
    }

    // The order of these members matters: each is built after those it uses, and the router is
    // destroyed first, before the handle, the pool and the state it refers to.
    AppStateAndReceiver created;
    AppState& state;
    TaskPool pool{4};
    FakeAppHandle app;
    Router router;
};

}  // namespace dovrenik::testing_support
