/*
 * Runs the GTK side of the program: it opens the windows on one shared web context, passes page
 * calls to the command gate and sends events back as scripts. initialize_gui() has to succeed
 * first; then create() builds the object, and run() or start() opens the configured windows. Calls
 * that arrive before that is done wait in waiting_calls_. Events from other threads gather in
 * outgoing_ under its mutex, then pass on the main loop through pacer_ to the windows whose pages
 * listen. Tasks posted to the loop hold a weak reference to alive_, which tells them whether the
 * application still exists.
 */
#include "platform/gui/gui_application.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "bridge/app_origin.hpp"
#include "platform/gui/app_window.hpp"
#include "platform/gui/bridge_script.hpp"
#include "platform/gui/embedded_resources.hpp"
#include "platform/gui/main_thread.hpp"
#include "platform/gui/page_scheme.hpp"

namespace dovrenik {
namespace {

Error no_window(std::string_view label) {
    return make_error(fmt::format("ウィンドウ {} はありません", label));
}

// A relative address names a page file of the application's own origin; an absolute one
// must already be of that origin.
Result<std::string> page_url(const std::string& url) {
    // The path is appended directly to app_start_url, so leading slashes are dropped: both
    // /settings.html and settings.html end in settings.html. An empty address gives the start
    // address itself.
    if (url.find("://") == std::string::npos) {
        std::string path = url;
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
        return std::string(app_start_url) + path;
    }
    if (is_app_page_uri(url.c_str())) return url;
    return make_error(fmt::format("アプリケーション以外のページは開けません: {}", url));
}

// An icon without width is taken as absent and leaves the current default in place.
void set_default_icon(const embedded::RgbaImage& icon) {
    if (icon.width <= 0) return;
    // The pixbuf borrows the pixels and has no release function, so they must stay valid as long
    // as GTK uses the icon. Rows are packed without padding: a 32 pixel wide icon has 128 bytes
    // per row.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                 icon.width * 4, nullptr, nullptr);
    if (pixbuf == nullptr) return;
    gtk_window_set_default_icon(pixbuf);
    // GTK holds its own reference to the default icon, so this one can go.
    g_object_unref(pixbuf);
}

std::string default_data_directory() {
    gchar* path = g_build_filename(g_get_user_data_dir(), "dovrenik", "webview", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

}  // namespace

Status initialize_gui(int* argc, char*** argv) {
    // Set before GTK starts, which would otherwise take the program name from argv[0].
    g_set_prgname("dovrenik");
    // Unlike gtk_init, this returns on failure instead of ending the process, so the caller can
    // report it. The message ends in an empty name when DISPLAY is not set.
    if (!gtk_init_check(argc, argv)) {
        const char* display = g_getenv("DISPLAY");
        return make_error(
            fmt::format("cannot open display: {}", display != nullptr ? display : ""));
    }
    g_set_application_name("dovrenik");
    return {};
}

// pacer_ reads the member options_, as the parameter has been moved from by then. The class must
// therefore declare options_ before pacer_. The constructing thread is recorded as the main one.
GuiApplication::GuiApplication(AppContext context, GuiOptions options)
    : context_(std::move(context)),
      options_(std::move(options)),
      main_thread_(std::this_thread::get_id()),
      pacer_(options_.paced_events, options_.pace_interval) {}

// Setup that can fail is kept in initialize(), because a constructor cannot return a Status. On
// failure the unfinished object is destroyed here and the caller gets only the error.
Result<std::unique_ptr<GuiApplication>> GuiApplication::create(AppContext context,
                                                               GuiOptions options) {
    std::unique_ptr<GuiApplication> application(
        new GuiApplication(std::move(context), std::move(options)));
    TRY_STATUS(application->initialize());
    return application;
}

Status GuiApplication::initialize() {
    const std::string data_directory =
        options_.data_directory.empty() ? default_data_directory() : options_.data_directory;
    gchar* cache_directory =
        g_build_filename(g_get_user_cache_dir(), "dovrenik", "webview", nullptr);
    // One context and one data manager for every window, so both windows see the same
    // local storage and it outlives the process.
    GObjectPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                     data_directory.c_str(), "base-cache-directory", cache_directory, nullptr)));
    g_free(cache_directory);
    // The context keeps its own reference to the data manager; the local one ends with this
    // function.
    web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Registered before any window exists, so that the first page address can already be served.
    register_page_scheme(web_context_.get());

    if (options_.allow_automation) {
        webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
        g_signal_connect(web_context_.get(), "automation-started",
                         G_CALLBACK(on_automation_started), this);
    }
    set_default_icon(context_.default_window_icon);
    register_own_plugins();
    return {};
}

GuiApplication::~GuiApplication() {
    // The map is emptied before the windows go. If one reports back through window_destroyed(), it
    // finds no entry, so nothing is erased under this loop and page_gone_ is not called.
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& [label, window] : windows) window->destroy_silently();
    // Calls still waiting for a handler are answered by their replies' destructors.
    waiting_calls_.clear();
}

// The handler is not owned and must stay valid until it is replaced or cleared. Null removes the
// gate, after which new calls wait again. Before ready_ is set this only builds the gate;
// open_configured_windows() calls it once more with the same handler to replay what has waited.
void GuiApplication::set_command_handler(CommandHandler* handler) {
    handler_ = handler;
    gate_ = handler_ != nullptr ? std::make_unique<PageGate>(*handler_, plugins_) : nullptr;
    if (!ready_ || handler_ == nullptr) return;
    // Taken out first, because dispatch_call() may append to waiting_calls_ again if the handler
    // is cleared during the replay. Calls are replayed in the order they arrived.
    auto waiting = std::move(waiting_calls_);
    waiting_calls_.clear();
    for (auto& call : waiting) {
        dispatch_call(std::move(call.caller), std::move(call.name), std::move(call.args_json),
                      std::move(call.channels), std::move(call.reply));
    }
}

int GuiApplication::run(std::function<void()> on_ready) {
    on_ready_ = std::move(on_ready);
    // The windows open once the loop runs, the way they would on any later start.
    post_to_main_loop_later([this] {
        // A failure here can no longer be returned to the caller of run(), so it becomes the exit
        // status and ends the loop.
        if (auto opened = open_configured_windows(); !opened.ok()) {
            std::fprintf(stderr, "%s\n", opened.error().message.c_str());
            exit_status_ = 101;
            gtk_main_quit();
        }
    });
    // The other methods call gtk_main_quit() only while this flag is set. After start() it stays
    // false, and ending the loop is left to whoever runs it.
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    return exit_status_;
}

Status GuiApplication::start(std::function<void()> on_ready) {
    on_ready_ = std::move(on_ready);
    return open_configured_windows();
}

// The configured windows, then the ready hook, then the commands that waited for it.
Status GuiApplication::open_configured_windows() {
    // The first window that fails stops the start: windows already opened remain, but the ready
    // hook is not run and calls keep waiting.
    for (const auto& options : context_.configuration.windows) {
        if (!options.create) continue;
        auto window = add_window(options, options_.allow_automation);
        if (!window.ok()) {
            return make_error(fmt::format("ウィンドウ {} を作成できません: {}", options.label,
                                          window.error().message));
        }
    }
    // The hook runs while ready_ is still false, so it can install the command handler without any
    // call being dispatched before the hook has finished.
    if (on_ready_) on_ready_();
    // Must come before the next call, which returns without replaying anything while ready_ is
    // false.
    ready_ = true;
    set_command_handler(handler_);
    return {};
}

Result<AppWindow*> GuiApplication::add_window(const WindowOptions& options, bool for_automation) {
    if (options.label.empty()) return make_error("ウィンドウのラベルが空です");
    if (windows_.contains(options.label)) {
        return make_error(fmt::format("ウィンドウ {} は既に存在します", options.label));
    }
    // Checked before anything is created, so a refused address leaves no window behind.
    const std::string url = TRY(page_url(options.url));
    // Every window of the app's page shares the first one's web process: an idle process
    // of its own doubled what the app cost at rest.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view();
    // The main window's view is preferred; without it, the first window in the map is used. The
    // very first window has no related view.
    if (auto main = windows_.find("main"); main != windows_.end()) related = main->second->view();
    // The serial tells apart two windows that used the same label one after the other;
    // channel_transport() relies on that.
    auto window = TRY(AppWindow::create(*this, web_context_.get(), related, options, url,
                                        for_automation, next_window_serial_++));
    AppWindow* raw = window.get();
    windows_.emplace(options.label, std::move(window));
    return raw;
}

// With an exit handler set, closing main starts the exit but does not stop the loop; that happens
// once finish_exit() was called and the last window is gone. Without a handler the last window to
// close stops it, whichever it is.
void GuiApplication::window_destroyed(AppWindow* window) {
    // Both values are taken now, because erasing the map entry below can destroy the window.
    const bool main_window = window->label() == "main";
    const std::string label = window->label();
    auto found = windows_.find(label);
    // The pointer is compared too, so a window that never entered the map cannot remove another
    // one with the same label.
    if (found != windows_.end() && found->second.get() == window) {
        listeners_.erase(label);
        windows_.erase(found);
        if (page_gone_) page_gone_(label);
    }
    if (begin_exit_) {
        if (main_window && !exit_begun_) {
            // Set before the call, so that begin_exit_ cannot be entered a second time if it leads
            // back here.
            exit_begun_ = true;
            begin_exit_();
        }
        if (exit_finishing_ && windows_.empty() && loop_running_) gtk_main_quit();
        return;
    }
    // The process lives as long as any of its windows.
    if (windows_.empty() && loop_running_) gtk_main_quit();
}

void GuiApplication::set_exit_handler(std::function<void()> begin_exit) {
    begin_exit_ = std::move(begin_exit);
}

void GuiApplication::finish_exit() {
    // Keeps the closing of main below from calling begin_exit_ again.
    exit_begun_ = true;
    exit_finishing_ = true;
    // With no window left, window_destroyed() will not run again, so the loop has to be stopped
    // here.
    if (windows_.empty()) {
        if (loop_running_) gtk_main_quit();
        return;
    }
    std::vector<AppWindow*> open;
    for (auto& [label, window] : windows_) open.push_back(window.get());
    // Each close may destroy its window (and erase it) before the next is asked.
    for (AppWindow* window : open) window->request_close();
}

void GuiApplication::dispatch_call(PageCaller caller, std::string name, std::string args_json,
                                   ChannelTransport channels, PageReply reply) {
    if (!ready_ || gate_ == nullptr) {
        waiting_calls_.push_back({std::move(caller), std::move(name), std::move(args_json),
                                  std::move(channels), std::move(reply)});
        return;
    }
    // An exception must not travel on into the C frames of the GTK main loop, so it ends here.
    try {
        gate_->handle_page_call(std::move(caller), std::move(name), std::move(args_json),
                                std::move(channels), std::move(reply));
    } catch (const std::exception& error) {
        // The call's reply, dropped with the exception, rejects it; the loop goes on.
        std::fprintf(stderr, "[gui] command handler failed: %s\n", error.what());
    }
}

// The returned function may be called from another thread: it only builds the script there and
// leaves every look at windows_ to the main loop.
ChannelTransport GuiApplication::channel_transport(const std::string& label, std::uint64_t serial,
                                                   std::uint64_t page_generation) {
    return [this, alive = std::weak_ptr<bool>(alive_), label, serial, page_generation](
               std::int64_t id, std::uint64_t index, const std::string& payload_json) {
        post_to_main_loop([this, alive, label, serial, page_generation,
                           script = channel_script(id, index, payload_json)] {
            // Tested before `this` is used, since the task can run after the application is gone.
            if (alive.expired()) return;
            // The message is dropped if the window closed, was reopened under the same label, or
            // shows another page by now. Channel ids start at 1 again in each page, so a late
            // message for channel 1 could otherwise reach an unrelated callback.
            auto found = windows_.find(label);
            if (found == windows_.end() || found->second->serial() != serial ||
                found->second->page_generation() != page_generation) {
                return;
            }
            found->second->run_script(script);
        });
    };
}

// The old page's listeners went with it; keeping them would run scripts for events that the new
// page has not asked for.
void GuiApplication::page_replaced(const std::string& label) {
    listeners_.erase(label);
    if (page_gone_) page_gone_(label);
}

void GuiApplication::set_page_gone_handler(
    std::function<void(const std::string& label)> page_gone) {
    page_gone_ = std::move(page_gone);
}

void GuiApplication::emit(std::string_view name, std::string payload_json) {
    // The script names no listener, so one text serves all windows.
    OutgoingEvent event{std::string(name), event_script(name, payload_json), std::nullopt, false};
    for (const std::string& replayed : options_.replayed_events) {
        if (name == replayed) event.held = payload_json;
    }
    event.paced = std::find(options_.paced_events.begin(), options_.paced_events.end(), name) !=
                  options_.paced_events.end();
    bool post = false;
    {
        std::lock_guard lock(outgoing_mutex_);
        // A paced event that the main loop has not taken yet is replaced by the newer one,
        // unless another event came between them: the pages only ever get the latest.
        bool replaced = false;
        // Searches backwards through the paced events at the end of the queue. With A1, B1 queued,
        // a new A2 gives A2, B1. With A1, X queued and X not paced, the search stops at X and the
        // queue becomes A1, X, A2, so A2 does not overtake X.
        if (event.paced) {
            for (auto queued = outgoing_.rbegin(); queued != outgoing_.rend() && queued->paced;
                 ++queued) {
                if (queued->name != event.name) continue;
                queued->script = std::move(event.script);
                replaced = true;
                break;
            }
        }
        if (!replaced) outgoing_.push_back(std::move(event));
        // Only the first event after a delivery posts a task: three quick events from a worker
        // thread cause one wake-up.
        post = !outgoing_posted_;
        outgoing_posted_ = true;
    }
    // One task on the main loop takes every event sent until it runs, so a fast run's
    // thread neither waits for the loop nor wakes it for each step.
    if (g_main_context_is_owner(g_main_context_default())) {
        // Takes the mutex again, so the block above must have released it. Events queued earlier
        // by other threads go out first, and a task already posted for them may find the queue
        // empty.
        deliver_outgoing();
    } else if (post) {
        post_to_main_loop_later([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) deliver_outgoing();
        });
    }
}

void GuiApplication::deliver_outgoing() {
    std::vector<OutgoingEvent> events;
    {
        std::lock_guard lock(outgoing_mutex_);
        // Swapping keeps the lock short. Events sent during the delivery go into the next batch.
        events.swap(outgoing_);
        outgoing_posted_ = false;
    }
    for (OutgoingEvent& event : events) {
        // Done before the name is moved away in the next step. A newer payload overwrites the held
        // one.
        if (event.held) held_replays_[event.name] = *event.held;
        // What the pacer holds back is not returned here; the timer armed below fetches it.
        for (const auto& due : pacer_.accept(std::move(event.name), std::move(event.script),
                                             EventPacer::Clock::now())) {
            deliver_event(due.name, due.body);
        }
    }
    arm_pace_timer();
}

void GuiApplication::deliver_event(const std::string& name, const std::string& script) {
    // Only the windows whose page listens to this event run its script.
    for (auto& [label, window] : windows_) {
        auto listening = listeners_.find(label);
        if (listening == listeners_.end()) continue;
        for (const auto& [id, event_name] : listening->second) {
            if (event_name == name) {
                window->run_script(script);
                // One run is enough, because the script calls all of the page's listeners for this
                // name. With two listeners on tick, a second run would deliver the event twice to
                // each.
                break;
            }
        }
    }
}

void GuiApplication::arm_pace_timer() {
    if (pace_timer_armed_) return;
    const auto due = pacer_.next_due();
    if (!due) return;
    // Rounded up: 2.3 ms left becomes 3 ms. Rounding down could wake the timer before the event is
    // due. A time already past gives a negative wait, which is raised to 0 below.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - EventPacer::Clock::now());
    pace_timer_armed_ = true;
    post_to_main_loop_after(
        std::max(wait, std::chrono::milliseconds(0)), [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            // Cleared first, or arm_pace_timer() at the end would return at once and later events
            // would stay in the pacer.
            pace_timer_armed_ = false;
            for (const auto& event : pacer_.take_due(EventPacer::Clock::now())) {
                deliver_event(event.name, event.body);
            }
            arm_pace_timer();
        });
}

long long GuiApplication::add_listener(const std::string& label, const std::string& event_name) {
    // One counter serves all windows, so an id is not reused by another label.
    const long long id = next_listener_id_++;
    listeners_[label][id] = event_name;
    if (label != "main") return id;
    if (auto held = held_replays_.find(event_name); held != held_replays_.end()) {
        auto found = windows_.find(label);
        if (found != windows_.end()) {
            // Addressed to the new listener alone. The page may not have received this id yet, in
            // which case its bridge keeps the event until the registration is answered.
            found->second->run_script(event_script(event_name, held->second, id));
        }
        // A held event is replayed once; later listeners of the same name get only new events.
        held_replays_.erase(held);
    }
    return id;
}

// An unknown label or id changes nothing, so a late removal after a page change does no harm.
void GuiApplication::remove_listener(const std::string& label, long long listener_id) {
    auto found = listeners_.find(label);
    if (found != listeners_.end()) found->second.erase(listener_id);
}

void GuiApplication::run_on_main(std::function<void()> task) { post_to_main_loop(std::move(task)); }

bool GuiApplication::has_window(std::string_view label) { return windows_.contains(label); }

Status GuiApplication::create_window(const WindowOptions& options) {
    // Under the automation switch every window is one that WebDriver can reach.
    TRY(add_window(options, options_.allow_automation));
    return {};
}

Status GuiApplication::focus_window(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return no_window(label);
    // A window about to close is not brought forward: a later start then takes over.
    if (exit_begun_) return make_error("アプリケーションは終了中です");
    found->second->present();
    return {};
}

Status GuiApplication::close_window(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return no_window(label);
    // The window may be destroyed and erased during this call, so `found` must not be used
    // afterwards. Success means that the close was requested, not that the window is gone.
    found->second->request_close();
    return {};
}

Status GuiApplication::start_drag(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return no_window(label);
    found->second->begin_move_drag();
    return {};
}

Status GuiApplication::set_icon(std::string_view label, const std::vector<std::uint8_t>& rgba,
                                int width, int height) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return no_window(label);
    return found->second->set_icon(rgba, width, height);
}

void GuiApplication::set_windows_hidden(bool hidden) {
    if (hidden) {
        for (auto& [label, window] : windows_) window->hide();
        // The unmaps have reached the server when this returns.
        gdk_display_sync(gdk_display_get_default());
        return;
    }
    AppWindow* focused = nullptr;
    for (auto& [label, window] : windows_) {
        if (window->show()) focused = window.get();
    }
    // Presented after the loop, so that windows shown later do not end up in front of it.
    if (focused != nullptr) focused->present();
}

// Null for an unknown label. The view still belongs to its window, so the pointer must not outlive
// it.
WebKitWebView* GuiApplication::web_view(std::string_view label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second->view();
}

GtkWindow* GuiApplication::gtk_window(std::string_view label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second->window();
}

void GuiApplication::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           gpointer data) {
    static_cast<GuiApplication*>(data)->automation_started(session);
}

void GuiApplication::automation_started(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context_.configuration.product_name.c_str());
    guint64 version[3] = {0, 0, 0};
    const std::string& text = context_.configuration.version;
    std::size_t at = 0;
    // 2.10.3 gives 2, 10 and 3, while 1.4 leaves the last part at 0. Parsing stops at the first
    // character that is not a digit, so 3-beta counts as 3, and anything after a third dot is
    // ignored.
    for (auto& part : version) {
        if (at >= text.size()) break;
        part = g_ascii_strtoull(text.c_str() + at, nullptr, 10);
        const std::size_t dot = text.find('.', at);
        at = dot == std::string::npos ? text.size() : dot + 1;
    }
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference to the information.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), this);
}

WebKitWebView* GuiApplication::on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GuiApplication*>(data)->web_view_for_automation();
}

// The session's first browsing context is the main window's view; further ones get
// windows of their own.
WebKitWebView* GuiApplication::web_view_for_automation() {
    if (!automation_view_handed_out_) {
        // Set even when there is no main window; that request and all later ones then get new
        // windows.
        automation_view_handed_out_ = true;
        if (WebKitWebView* view = web_view("main")) return view;
    }
    WindowOptions options;
    // The counter goes up before use, so the labels run automation_1, automation_2 and so on.
    options.label = fmt::format("automation_{}", ++automation_window_count_);
    options.title = context_.configuration.product_name;
    options.url = "index.html";
    options.width = 900;
    options.height = 600;
    auto window = add_window(options, true);
    // Null tells the session that no view could be made, for example when the label is already
    // taken.
    return window.ok() ? (*window)->view() : nullptr;
}

}  // namespace dovrenik
