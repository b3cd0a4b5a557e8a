// A fast replay in the real application, played from its window with a real click and
// stopped every way a user or an agent stops it: the play hot key tapped and held until
// the X server repeats it, a real click on the header's Stop and on the mini player's, and
// MCP `stop_playback`. Judged outside the program: the X server's own record of the
// pointer (the replay's moves end and none come after), MCP `get_status`, the header idle.
// `make test-load` runs it beside a full processor load, where a server that serves a tap
// late repeats the key as it does a held one.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "process_support.hpp"
#include "test_files.hpp"
#include "window_test_support.hpp"

// Last, so that Xlib's macros (None, Status, Bool, ...) cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#undef Status
#undef Bool

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;

// The device events of the desktop as the X server records them, taken in on a thread of
// the test's own (RECORD), with the server's time stamps.
class ServerInput {
  public:
    struct Event {
        int type = 0;  // KeyPress .. MotionNotify
        unsigned detail = 0;
        unsigned long time = 0;
        int x = 0;
        int y = 0;
    };

    ServerInput() : stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), clock_(XOpenDisplay(nullptr)) {
        if (clock_ == nullptr) return;
        clock_window_ = XCreateSimpleWindow(clock_, DefaultRootWindow(clock_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(clock_, clock_window_, PropertyChangeMask);
        clock_atom_ = XInternAtom(clock_, "DOVRENIK_TEST_CLOCK", False);
        XSync(clock_, False);
        thread_ = std::thread([this] { listen(); });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [this] { return started_ || ended_; });
    }

    ~ServerInput() {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        if (clock_ != nullptr) XCloseDisplay(clock_);
        close(stop_);
    }

    bool listening() {
        std::lock_guard lock(mutex_);
        return started_ && !ended_;
    }

    // The server's time now, once every device event before it has been taken in: a
    // property of the test's own window changed, whose notice the record carries after them.
    unsigned long now() {
        std::unique_lock lock(mutex_);
        const std::size_t wanted = ++clock_asked_;
        lock.unlock();
        const long value = static_cast<long>(wanted);
        XChangeProperty(clock_, clock_window_, clock_atom_, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(clock_, True);
        lock.lock();
        changed_.wait_for(lock, 90s, [&] { return clock_times_.size() >= wanted || ended_; });
        return clock_times_.size() >= wanted ? clock_times_[wanted - 1] : 0;
    }

    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Waits until `holds` holds for what has been taken in; false when it did not within a
    // bound for a hang.
    bool wait_until(const std::function<bool(const std::vector<Event>&)>& holds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] { return holds(events_); });
    }

    unsigned keycode_of(KeySym symbol) { return XKeysymToKeycode(clock_, symbol); }

  private:
    static void on_record(XPointer closure, XRecordInterceptData* data) {
        reinterpret_cast<ServerInput*>(closure)->take(data);
        XRecordFreeData(data);
    }

    void take(const XRecordInterceptData* data) {
        std::lock_guard lock(mutex_);
        if (data->category == XRecordStartOfData) started_ = true;
        if (data->category != XRecordFromServer || data->data_len * 4 < 32) return;
        const unsigned char* wire = data->data;
        const auto u32 = [&](std::size_t at) {
            std::uint32_t value = 0;
            std::memcpy(&value, wire + at, sizeof value);
            return static_cast<unsigned long>(value);
        };
        const auto i16 = [&](std::size_t at) {
            std::int16_t value = 0;
            std::memcpy(&value, wire + at, sizeof value);
            return static_cast<int>(value);
        };
        const int type = wire[0] & 0x7f;
        if (type == PropertyNotify) {
            if (u32(4) == clock_window_ && u32(8) == clock_atom_) clock_times_.push_back(u32(12));
        } else {
            events_.push_back({type, wire[1], u32(4), i16(20), i16(22)});
        }
        changed_.notify_all();
    }

    void listen() {
        Display* control = XOpenDisplay(nullptr);
        Display* data = XOpenDisplay(nullptr);
        XRecordRange* range = XRecordAllocRange();
        XRecordContext context = 0;
        if (control != nullptr && data != nullptr && range != nullptr) {
            range->device_events.first = KeyPress;
            range->device_events.last = MotionNotify;
            range->delivered_events.first = PropertyNotify;
            range->delivered_events.last = PropertyNotify;
            XRecordClientSpec clients = XRecordAllClients;
            context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
            XSync(control, False);
        }
        if (range != nullptr) XFree(range);
        if (context != 0 &&
            XRecordEnableContextAsync(data, context, on_record, reinterpret_cast<XPointer>(this))) {
            XFlush(data);
            for (;;) {
                XRecordProcessReplies(data);
                pollfd watched[2] = {{ConnectionNumber(data), POLLIN, 0}, {stop_, POLLIN, 0}};
                if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
                if ((watched[1].revents & POLLIN) || (watched[0].revents & (POLLERR | POLLHUP)))
                    break;
            }
            XRecordDisableContext(control, context);
            XRecordFreeContext(control, context);
            XSync(control, False);
        }
        if (data != nullptr) XCloseDisplay(data);
        if (control != nullptr) XCloseDisplay(control);
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    int stop_;
    Display* clock_;
    Window clock_window_ = 0;
    Atom clock_atom_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ended_ = false;
    std::vector<Event> events_;
    std::size_t clock_asked_ = 0;
    std::vector<unsigned long> clock_times_;
};

// Screen points, right and bottom excluded.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool holds(const ServerInput::Event& event) const {
        return event.x >= left && event.x < right && event.y >= top && event.y < bottom;
    }
};

// The points inside an element a few pixels in from its edges; `shown` is its page centre
// and size, [x, y, width, height], in `window`.
Box box_inside(const std::string& window, const json& shown) {
    const auto [left, top] = position(window);
    const int x = left + shown[0].get<int>();
    const int y = top + shown[1].get<int>();
    const int half_width = shown[2].get<int>() / 2 - 3;
    const int half_height = shown[3].get<int>() / 2 - 3;
    return {x - half_width, y - half_height, x + half_width, y + half_height};
}

// 20,000 moves 10 ms apart, each to the next point of `box`, row by row: wherever the
// replay is, the pointer is inside the box.
json moves_inside(const Box& box) {
    json events = json::array();
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    for (int step = 0; step < 20000; ++step) {
        events.push_back({{"type", "mouse_move"},
                          {"delay", 10},
                          {"x", box.left + step % width},
                          {"y", box.top + (step / width) % height}});
    }
    return events;
}

// The events of `type` after the server time `after`, those of a key or button only when
// `detail` is given.
std::size_t count_after(const std::vector<ServerInput::Event>& events, unsigned long after,
                        int type, std::optional<unsigned> detail = std::nullopt,
                        const Box* box = nullptr) {
    std::size_t count = 0;
    for (const auto& event : events) {
        if (event.time <= after || event.type != type) continue;
        if (detail && event.detail != *detail) continue;
        if (box != nullptr && !box->holds(event)) continue;
        ++count;
    }
    return count;
}

constexpr const char* mcp_token = "3c1f7a2e-5b4d-4e8a-9f61-0d2b7c4e8a15";

enum class Stop { TappedKey, HeldKey, HeaderButton, MiniPlayerButton, Mcp };

struct StopCase {
    const char* name;
    Stop stop;
};

class StopAppTest : public AppWindowTest {
  protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        if (HasFatalFailure()) return;
        port_ = free_loopback_port();
        test_files::write_file(config_folder() / "settings.json",
                               json({{"mcp_port", port_}}).dump());
        const char* data_home = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(data_home, nullptr);
        const auto token_file = std::filesystem::path(data_home) / "dovrenik" / "mcp-token.txt";
        test_files::write_file(token_file, mcp_token);
        std::filesystem::permissions(
            token_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    std::string mcp(const std::string& tool) {
        const json call = {{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", json::object()}}}};
        return output_of({"curl", "-sS", "--max-time", "30", "-H", "Content-Type: application/json",
                          "--data", call.dump(),
                          fmt::format("http://127.0.0.1:{}/mcp?token={}", port_, mcp_token)});
    }

    // What MCP get_status says of the player, once it answers.
    std::optional<bool> mcp_playing() {
        const std::string status = mcp("get_status");
        if (status.find("マクロ再生中: はい") != std::string::npos) return true;
        if (status.find("マクロ再生中: いいえ") != std::string::npos) return false;
        return std::nullopt;
    }

    bool wait_for_mcp_playing(bool playing) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (mcp_playing() != playing) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    int port_ = 0;
};

TEST_F(StopAppTest, EveryWayOfStoppingAFastReplayEndsItAndNothingPlaysAgain) {
    const std::string probe_id = uuid_of(1);
    const std::string moves_id = uuid_of(2);
    seed_macros({{"probe", json::array({wait_of(600000)})}, {"moves", json::array({wait_of(10)})}});
    ServerInput input;
    ASSERT_TRUE(input.listening());
    start_app("en");
    ASSERT_TRUE(wait_for_mcp_playing(false));

    // Where the header's Stop and the mini player's show while a macro plays; the mini
    // player off the header, which it may cover where the window manager put it.
    ASSERT_EQ(run("await window.__dovrenik.invoke('open_mini_player');"
                  "await app().selectMacro(" +
                  json(probe_id).dump() +
                  ");"
                  "(await waitFor(() => [...document.querySelectorAll('button')]"
                  ".find((b) => b.textContent.startsWith('▶ Play')))).click();"
                  "await waitFor(() => app().isPlaying); done(1);"),
              json(1));
    const auto windows = wait_for_windows(app_.pid(), 2);
    ASSERT_EQ(windows.size(), 2u);
    const std::string mini_window = windows[0].id == window_ ? windows[1].id : windows[0].id;
    output_of({"xdotool", "windowmove", "--sync", mini_window, "1500", "980"});
    const std::string place =
        "const box = element.getBoundingClientRect(); done([Math.round(box.left + box.width / 2),"
        " Math.round(box.top + box.height / 2), Math.round(box.width), Math.round(box.height)]);";
    const Box header_stop = box_inside(
        window_, run("const element = await waitFor(() => [...document.querySelectorAll('button')]"
                     ".find((b) => b.textContent.startsWith('⏹ Stop')));" +
                     place));
    std::string main_handle;
    std::string mini_handle;
    for (const auto& handle : app_.driver().window_handles()) {
        ASSERT_TRUE(app_.driver().switch_to_window(handle));
        (run("done(window.__dovrenik?.label ?? null);") == json("main") ? main_handle
                                                                        : mini_handle) = handle;
    }
    ASSERT_FALSE(mini_handle.empty());
    ASSERT_TRUE(app_.driver().switch_to_window(mini_handle));
    const std::string mini_stop_shows =
        "const element = await waitFor(() => document.querySelector('button[title=\"Stop\"]'));";
    const Box mini_stop = box_inside(mini_window, run(mini_stop_shows + place));
    ASSERT_TRUE(app_.driver().switch_to_window(main_handle));
    mcp("stop_playback");
    ASSERT_TRUE(wait_for_mcp_playing(false));

    // Every toggle the native side asks of the page, counted from here.
    ASSERT_EQ(run("window.__toggles = { play: 0, pause: 0 };"
                  "await window.__dovrenik.listen('playback_toggle_requested', () => { "
                  "__toggles.play += 1; });"
                  "await window.__dovrenik.listen('pause_toggle_requested', () => { "
                  "__toggles.pause += 1; });"
                  "done(1);"),
              json(1));

    const unsigned f5 = input.keycode_of(XK_F5);
    const StopCase cases[] = {
        {"the play key tapped", Stop::TappedKey},
        {"the play key held until the server repeats it", Stop::HeldKey},
        {"a click on the header's Stop", Stop::HeaderButton},
        {"a click on the mini player's Stop", Stop::MiniPlayerButton},
        {"MCP stop_playback", Stop::Mcp},
    };
    for (const StopCase& stop_case : cases) {
        SCOPED_TRACE(stop_case.name);
        const Box& box = stop_case.stop == Stop::MiniPlayerButton ? mini_stop : header_stop;
        test_files::write_file(config_folder() / "macros" / (moves_id + ".json"),
                               json({{"version", 1},
                                     {"id", moves_id},
                                     {"name", "moves"},
                                     {"description", ""},
                                     {"created_at", "2026-12-01T10:00:00Z"},
                                     {"updated_at", "2026-12-01T10:00:00Z"},
                                     {"events", moves_inside(box)},
                                     {"folder", nullptr},
                                     {"coord_origin", nullptr}})
                                   .dump());
        const json play = run("await app().selectMacro(" + json(moves_id).dump() + R"JS();
            await waitFor(() => byTestId('step-count')?.textContent === '20000');
            const speed = document.querySelector('select[aria-label="Speed"]');
            Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(speed, '4');
            speed.dispatchEvent(new Event('change', { bubbles: true }));
            await waitFor(() => speed.value === '4');
            done([centre([...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ Play'))), __toggles.play]);)JS");
        ASSERT_TRUE(play.is_array()) << play.dump();

        // Played with a real click on ▶ Play; it plays once its moves come into the box.
        const unsigned long before_play = input.now();
        click_at(play[0]);
        ASSERT_TRUE(input.wait_until([&](const auto& events) {
            return count_after(events, before_play, MotionNotify, std::nullopt, &box) >= 200;
        })) << "the replay did not start";

        const unsigned long before_stop = input.now();
        switch (stop_case.stop) {
            case Stop::TappedKey:
                output_of({"xdotool", "key", "F5"});
                break;
            case Stop::HeldKey:
                output_of({"xdotool", "keydown", "F5"});
                EXPECT_TRUE(input.wait_until([&](const auto& events) {
                    return count_after(events, before_stop, KeyPress, f5) >= 3;
                })) << "the server did not repeat the held key";
                output_of({"xdotool", "keyup", "F5"});
                break;
            case Stop::HeaderButton:
                // The pointer is where the replay put it: on the button.
                output_of({"xdotool", "click", "1"});
                break;
            case Stop::MiniPlayerButton:
                ASSERT_TRUE(app_.driver().switch_to_window(mini_handle));
                ASSERT_TRUE(run(mini_stop_shows + "done(true);") == json(true));
                ASSERT_TRUE(app_.driver().switch_to_window(main_handle));
                output_of({"xdotool", "click", "1"});
                break;
            case Stop::Mcp:
                mcp("stop_playback");
                break;
        }

        // Nothing plays by the time the player is asked, and its last move is in.
        EXPECT_TRUE(wait_for_mcp_playing(false)) << "MCP get_status still says it plays";
        const unsigned long stopped = input.now();
        const json pauses = run(R"JS(
            await waitFor(() => !app().isPlaying && [...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('▶ Play')));
            done(__toggles.pause);)JS");
        EXPECT_TRUE(pauses.is_number()) << "the header did not come back to idle: " << pauses;
        // The pause key after it all: once the page has its toggle, it has had every one
        // the stop made before it. None asked to play, and nothing moved the pointer.
        output_of({"xdotool", "key", "F6"});
        EXPECT_EQ(run("await waitFor(() => __toggles.pause > " + pauses.dump() +
                      "); done(__toggles.play - " + play[1].dump() + ");"),
                  json(0))
            << "the stop asked the page to play again";
        const unsigned long after = input.now();
        EXPECT_EQ(count_after(input.events(), stopped, MotionNotify), 0u)
            << "the pointer moved on after the stop, up to server time " << after;
        EXPECT_EQ(mcp_playing(), std::optional<bool>(false));
        ASSERT_FALSE(HasFailure());
    }
}

}  // namespace
}  // namespace dovrenik
