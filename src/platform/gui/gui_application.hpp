#pragma once
// The desktop application over GTK 3 and WebKitGTK: windows addressed by label, each with
// a web view of the application's own page; one shared web context whose local storage
// persists under the user's data directory; the page's command calls handed to one
// CommandHandler and answered exactly once; events sent to every web view. The event loop
// ends when the last window has closed, or, once an exit handler is set, when the
// application ends after its main window.
//
// Every method may be called from the main thread only, except emit() and run_on_main(),
// which any thread may call.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/app_handle.hpp"
#include "bridge/command_bridge.hpp"
#include "bridge/event_pacer.hpp"
#include "bridge/page_call.hpp"
#include "bridge/page_gate.hpp"
#include "bridge/plugin_handlers.hpp"
#include "common/result.hpp"
#include "platform/gui/app_context.hpp"
#include "platform/gui/gobject_ptr.hpp"

namespace dovrenik {

class AppWindow;

struct GuiOptions {
    // Lets a WebDriver session drive the web views. Only for tests.
    bool allow_automation = false;
    // Where the web views keep local storage and other site data; empty: a folder under
    // the user's data directory.
    std::string data_directory;
    // Events that may be sent before the page listens: the last payload of each is kept and
    // handed once to the first listener of it that the main window registers later.
    std::vector<std::string> replayed_events;
    // Events that may come faster than a screen shows them (a fast run's progress): each
    // reaches the pages at most once every `pace_interval`, with its latest payload, and
    // before any other event sent after it.
    std::vector<std::string> paced_events;
    std::chrono::milliseconds pace_interval{16};
};

// Starts GTK; fails when there is no display to open.
Status initialize_gui(int* argc, char*** argv);

class GuiApplication final : public AppHandle, public WindowControl {
  public:
    static Result<std::unique_ptr<GuiApplication>> create(AppContext context, GuiOptions options);
    ~GuiApplication() override;
    GuiApplication(const GuiApplication&) = delete;
    GuiApplication& operator=(const GuiApplication&) = delete;

    // Command calls that arrive before this is set wait for it; nothing is answered
    // before the handler exists, and every call is answered once it does. Application
    // commands go to it; "plugin:" names pass the page permission check and go to their
    // handlers in plugins().
    void set_command_handler(CommandHandler* handler);

    // The framework operations of the pages. The desktop layer's own (event listeners,
    // window drag, the toolkit's version) are in it from the start; others are added
    // before run() or start(), and none afterwards.
    PluginRegistry& plugins() { return plugins_; }

    // Runs the event loop: creates the configured windows, then calls `on_ready` once on
    // the main thread, before any command call is handed to the handler. Returns when the
    // last window has closed (0), or 1 when a configured window could not be created
    // (`on_ready` is then not called and the error is printed).
    int run(std::function<void()> on_ready);

    // For tests and benchmarks that drive the main loop themselves: the same start as
    // run() without entering the loop.
    Status start(std::function<void()> on_ready);

    // Once set, the window "main" is the application: when it has closed, `begin_exit` is
    // called (main thread) and the loop no longer ends by itself when the last window
    // goes; it ends after finish_exit(). Without it the loop ends with the last window.
    void set_exit_handler(std::function<void()> begin_exit);
    // Called on the main thread with a window's label whenever the page shown in it goes
    // away: a new document replaced it, or the window closed.
    void set_page_gone_handler(std::function<void(const std::string& label)> page_gone);
    // Closes every window through the toolkit, as a user's close does (so the pages'
    // storage reaches the disk), and ends the loop once they have all gone.
    void finish_exit();

    // AppHandle
    void emit(std::string_view name, std::string payload_json) override;
    WindowControl* windows() override { return this; }
    void run_on_main(std::function<void()> task) override;

    // WindowControl
    bool has_window(std::string_view label) override;
    Status create_window(const WindowOptions& options) override;
    Status focus_window(std::string_view label) override;
    Status close_window(std::string_view label) override;
    Status start_drag(std::string_view label) override;
    Status set_icon(std::string_view label, const std::vector<std::uint8_t>& rgba, int width,
                    int height) override;
    void set_windows_hidden(bool hidden) override;

    // For tests and benchmarks: the web view of a window, or nullptr.
    WebKitWebView* web_view(std::string_view label);
    GtkWindow* gtk_window(std::string_view label);

  private:
    struct PendingCall {
        PageCaller caller;
        std::string name;
        std::string args_json;
        ChannelTransport channels;
        PageReply reply;
    };

    GuiApplication(AppContext context, GuiOptions options);
    Status initialize();
    Status open_configured_windows();
    Result<AppWindow*> add_window(const WindowOptions& options, bool for_automation);
    void window_destroyed(AppWindow* window);
    void dispatch_call(PageCaller caller, std::string name, std::string args_json,
                       ChannelTransport channels, PageReply reply);
    // Sends channel messages to the document that made the call, while it is shown.
    ChannelTransport channel_transport(const std::string& label, std::uint64_t serial,
                                       std::uint64_t page_generation);
    // The window's view shows a new document: its listeners are gone.
    void page_replaced(const std::string& label);
    void register_own_plugins();
    // Runs `task` on the main thread for a plugin handler and waits for its answer; an
    // error when the application (whose life `alive` follows) has gone meanwhile.
    static Result<nlohmann::json> on_main_thread(const std::weak_ptr<bool>& alive,
                                                 std::function<Result<nlohmann::json>()> task);
    // Main thread. A new listener of `event_name` in the window `label`: its id. The kept
    // payload of the replayed event goes to the first main-window listener of it.
    long long add_listener(const std::string& label, const std::string& event_name);
    void remove_listener(const std::string& label, long long listener_id);
    // Main thread: the events sent since it last ran, in the order they were sent.
    void deliver_outgoing();
    // Main thread: runs an event's script in every window whose page listens to it.
    void deliver_event(const std::string& name, const std::string& script);
    // Main thread: a timer for the next held paced event, unless one is set.
    void arm_pace_timer();
    void automation_started(WebKitAutomationSession* session);
    WebKitWebView* web_view_for_automation();

    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);

    friend class AppWindow;

    AppContext context_;
    GuiOptions options_;
    std::thread::id main_thread_;
    bool loop_running_ = false;
    GObjectPtr<WebKitWebContext> web_context_;
    std::map<std::string, std::unique_ptr<AppWindow>, std::less<>> windows_;
    CommandHandler* handler_ = nullptr;
    PluginRegistry plugins_;
    std::unique_ptr<PageGate> gate_;
    // By window label: listener id -> event name (main thread only).
    std::map<std::string, std::map<long long, std::string>, std::less<>> listeners_;
    long long next_listener_id_ = 1;
    std::uint64_t next_window_serial_ = 1;
    std::vector<PendingCall> waiting_calls_;
    std::function<void()> on_ready_;
    std::function<void()> begin_exit_;
    std::function<void(const std::string& label)> page_gone_;
    bool exit_begun_ = false;
    bool exit_finishing_ = false;
    int exit_status_ = 0;
    bool ready_ = false;
    // Tasks posted to the main loop check this before touching the application.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // By event name: the last payload of a replayed event not yet handed to a main-window
    // listener (main thread only).
    std::map<std::string, std::string, std::less<>> held_replays_;
    // Events sent and not yet taken by the main loop; `outgoing_posted_` while a task that
    // takes them is on its way there. Any thread, under the mutex.
    struct OutgoingEvent {
        std::string name;
        std::string script;
        std::optional<std::string> held;  // the payload to keep for a later listener
        bool paced = false;
    };
    std::mutex outgoing_mutex_;
    std::vector<OutgoingEvent> outgoing_;
    bool outgoing_posted_ = false;
    // Main thread only.
    EventPacer pacer_;
    bool pace_timer_armed_ = false;
    bool automation_view_handed_out_ = false;
    int automation_window_count_ = 0;
};

}  // namespace dovrenik
