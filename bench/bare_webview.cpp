// A bare WebKitGTK window, the peer the window benchmarks hold the app against: GTK 3 and
// one web view with WebKitGTK's defaults, nothing of the app's own.
//   bare_webview                  one line of text
//   bare_webview --list FOLDER    the names in FOLDER/dovrenik/{macros,scripts}/index.json,
//                                 listed by the page's script; once they are drawn the page
//                                 marks "library shown" (performance.mark), as the app's does
//   --automation                  lets WebKitWebDriver drive it, as the app's switch does
// Nothing installs python3-gi, so the peer is built with the benchmarks.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

struct Window {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

nlohmann::json names_in(const std::string& index_file) {
    std::ifstream file(index_file);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto index = nlohmann::json::parse(text, nullptr, false);
    nlohmann::json names = nlohmann::json::array();
    if (!index.is_object() || !index.contains("entries")) return names;
    for (const auto& entry : index["entries"]) names.push_back(entry.value("name", ""));
    return names;
}

std::string list_page(const std::string& folder) {
    nlohmann::json names = names_in(folder + "/dovrenik/macros/index.json");
    for (auto& name : names_in(folder + "/dovrenik/scripts/index.json")) names.push_back(name);
    std::string data = names.dump();
    // Inside a script element no text may close it.
    for (std::size_t at = data.find("</"); at != std::string::npos; at = data.find("</", at + 2)) {
        data.replace(at, 2, "<\\/");
    }
    return "<!doctype html><html><body style=\"margin:0;font:13px sans-serif\"><div id=list>"
           "</div><script>const names = " +
           data +
           ";const list = document.getElementById('list');"
           "const rows = document.createDocumentFragment();"
           "for (const name of names) { const row = document.createElement('div');"
           " row.textContent = name; rows.appendChild(row); }"
           "list.appendChild(rows);"
           "requestAnimationFrame(() => performance.mark('library shown'));</script></body></html>";
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Window*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "bare_webview");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void on_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(static_cast<Window*>(data)->window);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool automation = false;
    std::string folder;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--automation") automation = true;
        if (argument == "--list" && index + 1 < argc) folder = argv[++index];
    }
    Window shown;
    WebKitWebContext* context = webkit_web_context_get_default();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shown);
    }
    shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(shown.window), 1000, 700);
    shown.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "is-controlled-by-automation", automation, nullptr));
    gtk_container_add(GTK_CONTAINER(shown.window), GTK_WIDGET(shown.view));
    g_signal_connect(shown.view, "close", G_CALLBACK(on_view_close), &shown);
    const std::string page = folder.empty() ? "<html><body>idle</body></html>" : list_page(folder);
    webkit_web_view_load_html(shown.view, page.c_str(), "about:blank");
    g_signal_connect(shown.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(shown.window);
    gtk_main();
    return 0;
}
