// The window-focus trigger against a real desktop (Xvfb with openbox): windows with
// titles of their own are brought to the front with xdotool, the scheduler reads the
// title from the X server's events as the application does (the same text that
// `xdotool getactivewindow getwindowname` prints), and fires at most once per 30 seconds
// by a clock the test sets.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "common/text.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "platform/system/process.hpp"
#include "platform/x11/active_window_title.hpp"

extern char** environ;

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

ProcessRequest xdotool(std::vector<std::string> arguments) {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = std::move(arguments);
    request.standard_output = OutputMode::Capture;
    request.standard_error = OutputMode::Discard;
    request.timeout = 10s;
    return request;
}

// What `xdotool getactivewindow getwindowname` prints, as UTF-8 without blanks at both
// ends: the text the title must equal.
std::string xdotool_title() {
    auto outcome = run_process(xdotool({"getactivewindow", "getwindowname"}));
    if (!outcome.ok() || !outcome->succeeded()) return {};
    return std::string(text::trim_white_space(text::to_valid_utf8(outcome->standard_output)));
}

// Polls `reader` until it answers `expected` or a generous deadline passes; the answer.
std::string wait_for_title(const std::function<std::string()>& reader,
                           const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::string seen = reader();
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        seen = reader();
    }
    return seen;
}

// A window of the test's own connection whose name properties it sets byte for byte.
class NamedWindow {
  public:
    NamedWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 80,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::string_view name = "_NET_WM_NAME", utf8 = "UTF8_STRING";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr);
        xcb_intern_atom_reply_t* type = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, utf8.size(), utf8.data()), nullptr);
        net_name_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        utf8_ = type ? type->atom : xcb_atom_t{XCB_ATOM_STRING};
        std::free(reply);
        std::free(type);
    }
    ~NamedWindow() { xcb_disconnect(connection_); }
    NamedWindow(const NamedWindow&) = delete;
    NamedWindow& operator=(const NamedWindow&) = delete;

    // An absent text leaves the property out (or removes it).
    void set_names(const std::optional<std::string>& net_name,
                   const std::optional<std::string>& name) {
        set(net_name_, utf8_, net_name);
        set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, name);
        xcb_flush(connection_);
    }

    // Maps the window and brings it to the front; true once the desktop says it is there.
    bool show() {
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        const std::string id = std::to_string(window_);
        while (std::chrono::steady_clock::now() < deadline) {
            auto activated = run_process(xdotool({"windowactivate", "--sync", id}));
            auto active = run_process(xdotool({"getactivewindow"}));
            if (activated.ok() && activated->succeeded() && active.ok() &&
                std::string(text::trim_white_space(active->standard_output)) == id) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

  private:
    void set(xcb_atom_t property, xcb_atom_t type, const std::optional<std::string>& value) {
        if (value) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 8,
                                static_cast<std::uint32_t>(value->size()), value->data());
        } else {
            xcb_delete_property(connection_, window_, property);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t net_name_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_STRING;
};

// A terminal window that shows `title` and nothing that could change it, ended by pid.
class TitledWindow {
  public:
    explicit TitledWindow(const std::string& title) : title_(title) {
        std::vector<std::string> arguments = {"xterm", "-T", title,   "-geometry",
                                              "40x5",  "-e", "sleep", "600"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "xterm", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~TitledWindow() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    // Waits until the window is mapped: the window manager gives a new window the front
    // when it maps it, so one that maps late takes the front from a window brought there
    // before it.
    bool shown() const { return searched({}); }

    // Brings the window to the front and waits until the desktop says it is there.
    bool activate() const {
        return searched({"windowactivate", "--sync"}) &&
               wait_for_title(&xdotool_title, title_) == title_;
    }

  private:
    // Only a mapped window can be activated; the first match may not be mapped yet. The
    // search walks every window of the server, and dies of an X error when one of them
    // goes while it looks (the window manager's frame of the test before, for one): only a
    // search that ran to its end counts, and it is run again until one does.
    bool searched(std::vector<std::string> then) const {
        ProcessRequest request;
        request.program = "xdotool";
        request.arguments = {"search", "--sync", "--onlyvisible", "--name", "^" + title_ + "$"};
        request.arguments.insert(request.arguments.end(), then.begin(), then.end());
        request.standard_output = OutputMode::Discard;
        request.timeout = 60s;  // a bound for a hang: a loaded machine maps slowly
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            auto outcome = run_process(request);
            if (outcome.ok() && outcome->succeeded()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    std::string title_;
    pid_t pid_ = -1;
};

class CountingSink : public EventSink {
  public:
    void emit(std::string_view name, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        if (name == "schedule_triggered") payloads_.push_back(std::move(payload_json));
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return payloads_.size();
    }
    std::vector<std::string> payloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> payloads_;
};

// The foreground title read as the application reads it, each read counted by title, so
// that a test waits until the task has seen a window in front rather than for a time.
class WatchedTitles {
  public:
    std::string read() {
        std::string title = source_.read();
        {
            std::lock_guard lock(mutex_);
            ++reads_[title];
        }
        read_.notify_all();
        return title;
    }
    std::size_t reads_of(const std::string& title) {
        std::lock_guard lock(mutex_);
        return reads_[title];
    }
    // Until the task has read `title` `more` times after now; false after a minute.
    bool seen(const std::string& title, std::size_t more = 1) {
        std::unique_lock lock(mutex_);
        const std::size_t wanted = reads_[title] + more;
        return read_.wait_for(lock, 60s, [&] { return reads_[title] >= wanted; });
    }

  private:
    ActiveWindowTitle source_;
    std::mutex mutex_;
    std::condition_variable read_;
    std::map<std::string, std::size_t> reads_;
};

bool wait_for_count(CountingSink& sink, std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (sink.count() >= count) return true;
        std::this_thread::sleep_for(20ms);
    }
    return sink.count() >= count;
}

struct FocusTriggerTest : ::testing::Test {
    void SetUp() override {
        char pattern[] = "/tmp/dovrenik_focus_test_XXXXXX";
        config = ::mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_config = old;
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        stop->store(true);
        // The tasks hold the stop flag until they have ended; only then may the sink and
        // the clock they use go. The limit only bounds a hang.
        for (int i = 0; i < 6000 && stop.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
        std::filesystem::remove_all(config);
        if (saved_config.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
        }
    }

    std::filesystem::path config;
    std::string saved_config;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    CountingSink sink;
    std::mutex clock_mutex;
    Timestamp clock_time = parse_rfc3339("2026-06-01T12:00:00Z").value();

    Timestamp later(std::int64_t tenths_of_seconds) {
        Timestamp start = parse_rfc3339("2026-06-01T12:00:00Z").value();
        start.seconds += tenths_of_seconds / 10;
        start.nanoseconds = static_cast<std::uint32_t>((tenths_of_seconds % 10) * 100'000'000);
        return start;
    }
    void set_clock(Timestamp value) {
        std::lock_guard lock(clock_mutex);
        clock_time = value;
    }
    SchedulerClock clock() {
        return [this] {
            std::lock_guard lock(clock_mutex);
            return clock_time;
        };
    }
};

TEST_F(FocusTriggerTest, ForegroundTitleIsTheActiveWindowsName) {
    TitledWindow window("Plain Title Window");
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(window.activate());
    // Learnt at the first read, before any event: the window already in front.
    ActiveWindowTitle title;
    EXPECT_EQ(title.read(), "Plain Title Window");
}

TEST_F(FocusTriggerTest, TitlesAreTheOnesXdotoolPrints) {
    struct Row {
        const char* what;
        std::optional<std::string> net_name, name;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"the UTF-8 name first", "Rapport – Éditeur 日本語", "legacy", "Rapport – Éditeur 日本語"},
        {"the old name without a UTF-8 one", std::nullopt, "Only WM_NAME", "Only WM_NAME"},
        {"the old name behind an empty UTF-8 one", "", "Fallback Name", "Fallback Name"},
        {"blanks at both ends removed", "  \tPadded Title \n", std::nullopt, "Padded Title"},
        {"invalid bytes replaced", std::string("Bad \xff\xfe Bytes"), std::nullopt,
         "Bad \xEF\xBF\xBD\xEF\xBF\xBD Bytes"},
        {"no name at all", std::nullopt, std::nullopt, ""},
    };
    ActiveWindowTitle title;
    EXPECT_EQ(title.read(), "");  // nothing in front yet
    std::vector<std::unique_ptr<NamedWindow>> windows;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        windows.push_back(std::make_unique<NamedWindow>());
        NamedWindow& window = *windows.back();
        window.set_names(row.net_name, row.name);
        ASSERT_TRUE(window.show());
        EXPECT_EQ(xdotool_title(), row.expected);
        EXPECT_EQ(wait_for_title([&] { return title.read(); }, row.expected), row.expected);
    }
    // The window in front renames itself: the new name, learnt from its property event.
    windows.back()->set_names("Renamed Window", std::nullopt);
    EXPECT_EQ(wait_for_title([&] { return title.read(); }, "Renamed Window"), "Renamed Window");
    EXPECT_EQ(xdotool_title(), "Renamed Window");
}

TEST_F(FocusTriggerTest, AWaitForAChangeEndsWithTheNextTitleInFront) {
    NamedWindow first, second;
    first.set_names("First Window", std::nullopt);
    ASSERT_TRUE(first.show());
    ActiveWindowTitle title;
    ASSERT_EQ(wait_for_title([&] { return title.read(); }, "First Window"), "First Window");
    // The same title set again is no change.
    first.set_names("First Window", std::nullopt);
    EXPECT_FALSE(title.wait_for_change(50ms));
    second.set_names("Second Window", std::nullopt);
    ASSERT_TRUE(second.show());
    EXPECT_TRUE(title.wait_for_change(60s));
    EXPECT_EQ(title.read(), "Second Window");
    second.set_names("Second Window, Renamed", std::nullopt);
    EXPECT_TRUE(title.wait_for_change(60s));
    EXPECT_EQ(title.read(), "Second Window, Renamed");
}

// As the application runs it: the task sleeps until the title in front changes.
TEST_F(FocusTriggerTest, ATaskThatWaitsForChangesFiresForTheNextWindow) {
    SchedulerService service(clock());
    Schedule schedule = Schedule::create("editor", ScheduleTargetType::Macro, "target",
                                         schedule_trigger::WindowFocus{"waited editor"}, 1.0, 1)
                            .value();
    ASSERT_TRUE(service.add(schedule).ok());
    NamedWindow other, editor;
    other.set_names("Other Window", std::nullopt);
    ASSERT_TRUE(other.show());
    SchedulerTaskOptions options;
    options.stop_requested = stop;
    auto title = std::make_shared<ActiveWindowTitle>();
    service.start_background_task(
        sink, [title] { return title->read(); }, options,
        [title](std::optional<std::chrono::milliseconds> longest) {
            return title->wait_for_change(longest);
        });
    editor.set_names("The Waited Editor", std::nullopt);
    ASSERT_TRUE(editor.show());
    ASSERT_TRUE(wait_for_count(sink, 1, 60s));
    EXPECT_EQ(sink.count(), 1u);
}

TEST_F(FocusTriggerTest, FiresWhenTheWindowComesToTheFrontAtMostOncePer30Seconds) {
    TitledWindow editor("Report.txt - Text Editor");
    TitledWindow other("Terminal B");
    ASSERT_TRUE(editor.started() && other.started());
    ASSERT_TRUE(editor.shown());
    ASSERT_TRUE(other.activate());

    SchedulerService service(clock());
    Schedule schedule = Schedule::create("editor", ScheduleTargetType::Script, "target",
                                         schedule_trigger::WindowFocus{"text EDITOR"}, 1.0, 2)
                            .value();
    Schedule unrelated = Schedule::create("browser", ScheduleTargetType::Macro, "target",
                                          schedule_trigger::WindowFocus{"Editors"}, 1.0, 1)
                             .value();
    ASSERT_TRUE(service.add(schedule).ok());
    ASSERT_TRUE(service.add(unrelated).ok());
    SchedulerTaskOptions options;
    options.stop_requested = stop;  // the real periods: 500 ms for the title
    // Shared with the task, which may read once more after the test has ended.
    auto titles = std::make_shared<WatchedTitles>();
    service.start_background_task(
        sink, [titles] { return titles->read(); }, options);
    const std::string editor_title = "Report.txt - Text Editor";
    const std::string other_title = "Terminal B";

    // Each window counts as in front once the task has read its title: twice, so that a
    // read before the change of window cannot count.
    ASSERT_TRUE(titles->seen(other_title, 2));
    EXPECT_EQ(sink.count(), 0u);

    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(wait_for_count(sink, 1, 60s));
    EXPECT_EQ(sink.payloads()[0], "{\"schedule_id\":\"" + schedule.id +
                                      "\",\"target_type\":\"script\",\"target_id\":\"target\","
                                      "\"speed\":1.0,\"loop_count\":2}");
    ASSERT_TRUE(titles->seen(editor_title, 2));  // staying in front fires nothing more
    EXPECT_EQ(sink.count(), 1u);
    EXPECT_EQ(service.list()[0].last_run_at, later(0));

    // Away and back 29.9 s after the firing: blocked.
    set_clock(later(299));
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(titles->seen(other_title, 2));
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(titles->seen(editor_title, 2));
    EXPECT_EQ(sink.count(), 1u);

    // 30 s after it: fires again, and the file holds the new time.
    set_clock(later(300));
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(titles->seen(other_title, 2));
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(wait_for_count(sink, 2, 60s));
    ASSERT_TRUE(titles->seen(editor_title, 2));
    EXPECT_EQ(sink.count(), 2u);
    EXPECT_EQ(service.list()[0].last_run_at, later(300));
    EXPECT_FALSE(service.list()[1].last_run_at.has_value());

    SchedulerService reloaded;
    ASSERT_TRUE(reloaded.load().ok());
    EXPECT_EQ(reloaded.list(), service.list());
}

}  // namespace
}  // namespace dovrenik
