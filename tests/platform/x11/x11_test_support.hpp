#pragma once
// Shared pieces of the tests against the private X server: a window that owns the
// focus, a raw XTEST connection of the test's own, and a RECORD observer that collects
// what the desktop saw.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/input_listener.hpp"
#include "platform/x11/record_listener.hpp"

namespace dovrenik::x11_testing {

using namespace std::chrono_literals;

// A mapped window with the input focus, so injected keys never reach anything else.
class FocusWindow {
  public:
    FocusWindow();
    ~FocusWindow();
    bool ok() const { return connection_ != nullptr; }

    // Where a point of the window is on the screen.
    std::pair<int, int> on_screen(int x, int y) const;
    // From now on the window takes key, button and pointer events (pointer ones while
    // the pointer is over it) ...
    void watch_device_events();
    // ... and this answers the server's times of the next `count` of them; fewer when
    // they do not come within a bound for a hang.
    std::vector<unsigned long> device_event_times(std::size_t count);

  private:
    std::shared_ptr<void> connection_;
    unsigned long window_ = 0;
};

// XTEST input sent by the test itself (a client the application does not know); each
// event is synchronised. `delay_ms`: the server waits that long before it takes the event.
class TestInjector {
  public:
    TestInjector();
    void key(unsigned keycode, bool press, unsigned long delay_ms = 0);
    void button(unsigned number, bool press, unsigned long delay_ms = 0);
    void move(int x, int y, unsigned long delay_ms = 0);

  private:
    std::shared_ptr<void> connection_;
};

struct Observed {
    InputEvent event;
    InputSource source;
    ServerTime time = 0;
    bool operator==(const Observed&) const = default;
};

class CollectingCallback : public InputCallback {
  public:
    void on_listening() override {
        std::lock_guard lock(mutex);
        listening = true;
        changed.notify_all();
    }
    void on_input(const InputEvent& event, InputSource source, ServerTime time) override {
        std::lock_guard lock(mutex);
        events.push_back({event, source, time});
        changed.notify_all();
    }
    std::vector<Observed> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool listening = false;
    std::vector<Observed> events;
};

// A RECORD client of the test's own, listening on a thread until finish().
class Observer {
  public:
    explicit Observer(std::shared_ptr<InjectorRegistry> registry = nullptr)
        : listener_(std::move(registry)) {
        thread_ = std::thread([this] { status_ok_ = listener_.listen(callback_).ok(); });
        std::unique_lock lock(callback_.mutex);
        callback_.changed.wait_for(lock, 5s, [this] { return callback_.listening; });
    }
    ~Observer() { finish(); }

    bool listening() {
        std::lock_guard lock(callback_.mutex);
        return callback_.listening;
    }
    // Ends the context, which makes the server hand over everything it still holds.
    std::vector<Observed> finish() {
        if (thread_.joinable()) {
            listener_.stop();
            thread_.join();
        }
        return callback_.snapshot();
    }
    std::vector<Observed> so_far() { return callback_.snapshot(); }

  private:
    X11RecordListener listener_;
    CollectingCallback callback_;
    std::thread thread_;
    bool status_ok_ = false;
};

// An application of its own that owns the focus and writes what is typed into it to a
// file: a terminal copying its first lines, or a GTK text view. It ends by itself once
// it has the lines asked for (or after a generous time-out).
class TypingTarget {
  public:
    static TypingTarget terminal(int lines);
    // `milliseconds_per_key`: a slow window, busy that long with every key press.
    static TypingTarget gtk_text_view(int lines, int milliseconds_per_key = 0);
    // A GTK entry dialog (`zenity --entry`): what it prints once Enter closes it.
    static TypingTarget entry_dialog();
    TypingTarget(TypingTarget&&) = default;
    ~TypingTarget();

    // Whether the window came up, reads what is typed and holds the focus.
    bool focused() const;
    // What arrived, once the application has ended.
    std::string text();
    // What it has written so far: the text up to its last line feed.
    std::string text_so_far() const;
    const std::string& title() const { return title_; }
    // The process that shows the window, as the window names it; none before it shows.
    std::optional<int> process_id() const;

  private:
    TypingTarget(std::string program, std::vector<std::string> arguments, std::string title,
                 std::filesystem::path output);
    void ended();
    std::string title_;
    std::filesystem::path output_;
    std::filesystem::path ready_;  // made once the application reads input; none: at once
    std::thread application_;
};

// Waits until the window manager's own list of windows holds a window titled `title`
// (`listed`) or holds none; false when it does not come to that within a bound for a hang.
bool window_manager_lists(const std::string& title, bool listed);

// Whether each of `keycodes` is down on the server now.
bool all_down(const std::vector<unsigned>& keycodes);
// The keys down on the server now.
std::vector<unsigned> keys_down();
// What `xmodmap -pke` says each key gives, by keycode; only keys that give something.
std::map<unsigned, std::string> keys_with_symbols();

// XInitThreads, before any other Xlib call of the test program.
bool init_xlib_threads();

// Only the events of one kind, e.g. the pointer moves.
template <typename Kind>
std::vector<Kind> only(const std::vector<Observed>& observed) {
    std::vector<Kind> picked;
    for (const auto& item : observed) {
        if (const auto* event = std::get_if<Kind>(&item.event)) picked.push_back(*event);
    }
    return picked;
}

}  // namespace dovrenik::x11_testing
