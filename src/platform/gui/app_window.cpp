#include "platform/gui/app_window.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>

#include "platform/gui/bridge_reply.hpp"
#include "platform/gui/bridge_script.hpp"
#include "platform/gui/gui_application.hpp"
#include "platform/gui/page_scheme.hpp"
#include "platform/gui/window_present.hpp"

namespace dovrenik {
namespace {

struct ParsedCall {
    std::string token;
    std::string name;
    std::string args_json;
};

// The page posts JSON text of [token, name, arguments as JSON text].
Result<ParsedCall> parse_call(JSCValue* value) {
    const Error malformed("不正なコマンド呼び出しです");
    if (!jsc_value_is_string(value)) return malformed;
    char* raw = jsc_value_to_string(value);
    std::string text(raw != nullptr ? raw : "");
    g_free(raw);
    const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_array() || message.size() != 3 || !message[0].is_string() ||
        !message[1].is_string() || !message[2].is_string()) {
        return malformed;
    }
    return ParsedCall{message[0].get<std::string>(), message[1].get<std::string>(),
                      message[2].get<std::string>()};
}

// 128 random bits as hex: what the injected bridge proves its calls with.
std::string new_bridge_token() {
    std::random_device random;
    std::string token;
    for (int part = 0; part < 4; ++part) token += fmt::format("{:08x}", random());
    return token;
}

WebKitSettings* new_view_settings(bool for_automation) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, for_automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The page is flat text and rows: painted by the web process itself it keeps its frames
    // where compositing through OpenGL (software GL, as under Xvfb or without a driver)
    // spends most of a frame and drops a fast replay to a few frames a second.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

// How the web process ended, as the line on standard error tells it.
const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "異常終了しました";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "メモリの上限を超えました";
        default:
            return "終了しました";
    }
}

// The window manager offers maximising and minimising unless the window says otherwise.
void limit_window_functions(GtkWidget* widget, gpointer data) {
    const auto functions = static_cast<GdkWMFunction>(GPOINTER_TO_INT(data));
    gdk_window_set_functions(gtk_widget_get_window(widget), functions);
}

void apply_window_settings(GtkWindow* window, GtkWidget* view, const WindowOptions& options) {
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_decorated(window, options.decorated);
    gtk_window_set_deletable(window, options.closable);
    gtk_window_set_keep_above(window, options.always_on_top);
    gtk_window_set_keep_below(window, options.always_on_bottom);
    gtk_window_set_accept_focus(window, options.focusable);
    gtk_window_set_focus_on_map(window, options.focus);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
    if (options.visible_on_all_workspaces) gtk_window_stick(window);
    if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options.maximized) gtk_window_maximize(window);
    if (options.fullscreen) gtk_window_fullscreen(window);
    if (!options.maximizable || !options.minimizable) {
        // GDK_FUNC_ALL with other bits set means every function but those.
        int functions = GDK_FUNC_ALL;
        if (!options.maximizable) functions |= GDK_FUNC_MAXIMIZE;
        if (!options.minimizable) functions |= GDK_FUNC_MINIMIZE;
        g_signal_connect(window, "realize", G_CALLBACK(limit_window_functions),
                         GINT_TO_POINTER(functions));
    }
    if (!options.resizable) {
        // A window that cannot be resized takes the size its content asks for.
        gtk_widget_set_size_request(view, options.width, options.height);
        gtk_window_set_resizable(window, FALSE);
        return;
    }
    gtk_window_set_default_size(window, options.width, options.height);
    GdkGeometry geometry{};
    int hints = 0;
    if (options.min_width > 0 || options.min_height > 0) {
        geometry.min_width = options.min_width;
        geometry.min_height = options.min_height;
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (options.max_width > 0 || options.max_height > 0) {
        geometry.max_width = options.max_width > 0 ? options.max_width : G_MAXINT16;
        geometry.max_height = options.max_height > 0 ? options.max_height : G_MAXINT16;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    }
}

}  // namespace

AppWindow::AppWindow(GuiApplication& owner, std::string label, bool for_automation,
                     std::uint64_t serial)
    : owner_(owner),
      label_(std::move(label)),
      for_automation_(for_automation),
      serial_(serial),
      token_(new_bridge_token()) {}

Result<std::unique_ptr<AppWindow>> AppWindow::create(GuiApplication& owner,
                                                     WebKitWebContext* context,
                                                     WebKitWebView* related,
                                                     const WindowOptions& options,
                                                     const std::string& url, bool for_automation,
                                                     std::uint64_t serial) {
    if (options.width <= 0 || options.height <= 0) {
        return make_error(fmt::format("ウィンドウ {} の大きさが正しくありません", options.label));
    }
    std::unique_ptr<AppWindow> self(new AppWindow(owner, options.label, for_automation, serial));

    self->content_manager_ = webkit_user_content_manager_new();
    // The bridge lives in the top frame of the page only; frames get neither it nor its
    // token, so whatever they post is refused.
    WebKitUserScript* script = webkit_user_script_new(
        bridge_script(options.label, self->token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(self->content_manager_, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        self->content_manager_, bridge_handler_name, nullptr);
    const std::string signal =
        fmt::format("script-message-with-reply-received::{}", bridge_handler_name);
    g_signal_connect(self->content_manager_, signal.c_str(), G_CALLBACK(on_script_message),
                     self.get());

    WebKitSettings* settings = new_view_settings(for_automation);
    // A related view brings its context with it.
    self->view_ = WEBKIT_WEB_VIEW(
        related != nullptr
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                           self->content_manager_, "settings", settings,
                           "is-controlled-by-automation", for_automation ? TRUE : FALSE, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                           self->content_manager_, "settings", settings,
                           "is-controlled-by-automation", for_automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
    g_signal_connect(self->view_, "button-press-event", G_CALLBACK(on_button_press), self.get());
    g_signal_connect(self->view_, "close", G_CALLBACK(on_view_close), self.get());
    g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), self.get());
    g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     self.get());

    self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_window_settings(self->window_, GTK_WIDGET(self->view_), options);
    gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
    self->destroy_handler_ =
        g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self.get());

    self->url_ = url;
    webkit_web_view_load_uri(self->view_, url.c_str());
    gtk_widget_show(GTK_WIDGET(self->view_));
    if (options.visible) gtk_widget_show(GTK_WIDGET(self->window_));
    return self;
}

AppWindow::~AppWindow() {
    if (content_manager_ != nullptr) {
        g_signal_handlers_disconnect_by_data(content_manager_, this);
        g_object_unref(content_manager_);
    }
}

void AppWindow::present() { present_window(window_); }

void AppWindow::hide() {
    if (window_ == nullptr || hidden_place_.hidden || !gtk_widget_get_visible(GTK_WIDGET(window_)))
        return;
    gtk_window_get_position(window_, &hidden_place_.x, &hidden_place_.y);
    hidden_place_.was_active = gtk_window_is_active(window_) != FALSE;
    hidden_place_.hidden = true;
    gtk_widget_hide(GTK_WIDGET(window_));
}

bool AppWindow::show() {
    if (window_ == nullptr || !hidden_place_.hidden) return false;
    hidden_place_.hidden = false;
    // A window mapped again may be placed anew by the window manager: ask for its place.
    gtk_window_move(window_, hidden_place_.x, hidden_place_.y);
    gtk_widget_show(GTK_WIDGET(window_));
    return hidden_place_.was_active;
}

void AppWindow::request_close() { gtk_window_close(window_); }

void AppWindow::destroy_silently() {
    if (window_ == nullptr) return;
    g_signal_handler_disconnect(window_, destroy_handler_);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    view_ = nullptr;
}

void AppWindow::begin_move_drag() {
    ButtonPress press = last_press_;
    if (!press.seen) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer != nullptr)
            gdk_device_get_position(pointer, nullptr, &press.root_x, &press.root_y);
    }
    gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), press.root_x, press.root_y,
                               press.time);
}

Status AppWindow::set_icon(const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return make_error("アイコンの画素数が大きさと合いません");
    }
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    if (pixbuf == nullptr) return make_error("アイコンを作成できません");
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    return {};
}

void AppWindow::run_script(const std::string& script) {
    if (view_ == nullptr || !is_app_page_uri(webkit_web_view_get_uri(view_))) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean AppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    JSCContext* context = jsc_value_get_context(value);
    const Error refused("このページからはコマンドを呼び出せません");
    // Only the application's own page, in the top frame, may call.
    if (self->view_ == nullptr || !is_app_page_uri(webkit_web_view_get_uri(self->view_))) {
        BridgeReply::answer_now(reply, context, refused);
        return TRUE;
    }
    auto call = parse_call(value);
    if (!call.ok()) {
        BridgeReply::answer_now(reply, context, call.error());
        return TRUE;
    }
    if (call->token != self->token_) {
        BridgeReply::answer_now(reply, context, refused);
        return TRUE;
    }
    auto pending = std::make_shared<BridgeReply>(reply, context, call->name);
    self->owner_.dispatch_call(
        PageCaller{self->label_, true}, std::move(call->name), std::move(call->args_json),
        self->owner_.channel_transport(self->label_, self->serial_, self->page_generation_),
        BridgeReply::as_page_reply(std::move(pending)));
    return TRUE;
}

void AppWindow::forget_page() {
    ++page_generation_;
    owner_.page_replaced(label_);
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document: the listeners and channels of the last one are gone with it.
    self->forget_page();
}

// The web process ended under the page (a crash, the kernel's out-of-memory kill): the
// view keeps its last frame and starts no new process by itself, so the window would
// answer nothing. Its page is loaded again, which starts a new one; the windows that
// shared the process get the signal each and come back each.
void AppWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    self->forget_page();
    std::fprintf(stderr, "%s\n",
                 fmt::format("[gui] ウィンドウ {} のページのプロセスが{}。ページを読み込み直します",
                             self->label_, termination_text(reason))
                     .c_str());
    // The document it showed, or the one it was opened with when the process ended before
    // the first was in.
    const char* shown = webkit_web_view_get_uri(view);
    if (is_app_page_uri(shown)) {
        webkit_web_view_reload(view);
    } else {
        webkit_web_view_load_uri(view, self->url_.c_str());
    }
}

gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The view never leaves the application's own origin, in the top frame or in
            // any sub-frame. A test session may start from an empty page.
            const bool allowed = is_app_page_uri(uri) || (self->for_automation_ && uri != nullptr &&
                                                          std::string_view(uri) == "about:blank");
            if (allowed) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        self->last_press_ = {event->button, static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time, true};
    }
    return FALSE;  // the page still gets the press
}

void AppWindow::on_view_close(WebKitWebView*, gpointer data) {
    static_cast<AppWindow*>(data)->request_close();
}

void AppWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    g_signal_handlers_disconnect_by_data(self->view_, self);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->owner_.window_destroyed(self);  // deletes self
}

}  // namespace dovrenik
