#pragma once
// One window of the application: a GTK toplevel holding a web view of the application's
// own page, with the page's command channel and the rules that keep the view on that page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/app_handle.hpp"
#include "common/result.hpp"

namespace dovrenik {

class GuiApplication;

class AppWindow {
  public:
    // Builds, shows and starts loading the window; `url` must already be the page's own.
    // `related`, when given, is a view whose web process the new view shares.
    static Result<std::unique_ptr<AppWindow>> create(GuiApplication& owner,
                                                     WebKitWebContext* context,
                                                     WebKitWebView* related,
                                                     const WindowOptions& options,
                                                     const std::string& url, bool for_automation,
                                                     std::uint64_t serial);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    const std::string& label() const { return label_; }
    // Unique among the windows of the process; the number of documents the view showed.
    std::uint64_t serial() const { return serial_; }
    std::uint64_t page_generation() const { return page_generation_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    void present();
    // Unmaps the window, remembering its place and whether it had the focus; `show` maps
    // it again there and answers whether it had the focus.
    void hide();
    bool show();
    void request_close();
    void begin_move_drag();
    Status set_icon(const std::vector<std::uint8_t>& rgba, int width, int height);
    // Runs `script` in the page when the view shows the application's own page.
    void run_script(const std::string& script);
    // Destroys the GTK window without telling the owner (used when the owner goes away).
    void destroy_silently();

  private:
    AppWindow(GuiApplication& owner, std::string label, bool for_automation, std::uint64_t serial);

    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static void on_view_close(WebKitWebView* view, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer self);
    // The document is gone: its listeners, channels and held hot keys with it.
    void forget_page();
    static void on_destroy(GtkWidget* widget, gpointer self);

    GuiApplication& owner_;
    std::string label_;
    bool for_automation_;
    std::uint64_t serial_;
    std::uint64_t page_generation_ = 0;
    std::string token_;
    std::string url_;  // the page it was opened with
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_manager_ = nullptr;
    gulong destroy_handler_ = 0;

    struct HiddenPlace {
        gint x = 0;
        gint y = 0;
        bool was_active = false;
        bool hidden = false;
    } hidden_place_;

    // The latest button press in the view: where a pointer-driven move starts from.
    struct ButtonPress {
        guint button = 1;
        gint root_x = 0;
        gint root_y = 0;
        guint32 time = GDK_CURRENT_TIME;
        bool seen = false;
    } last_press_;
};

}  // namespace dovrenik
