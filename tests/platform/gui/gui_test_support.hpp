#pragma once
// Helpers for tests that run the web views in the test process: pumping the main loop
// until something happens, and running a script in a page and reading its result.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/gui/app_context.hpp"
#include "platform/gui/gui_application.hpp"

namespace dovrenik::gui_test {

// Iterates the default main context until `done` holds or `timeout` passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) g_usleep(500);
    }
    return true;
}

// Runs `body` as the body of an async function in the page and answers its result as
// JSON, or nothing when the script failed or did not finish in time.
inline std::optional<nlohmann::json> run_page_script(WebKitWebView* view, const std::string& body) {
    struct Outcome {
        bool finished = false;
        std::optional<nlohmann::json> value;
    };
    auto outcome = std::make_shared<Outcome>();
    auto* holder = new std::shared_ptr<Outcome>(outcome);
    const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Outcome>> holder(
                static_cast<std::shared_ptr<Outcome>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) {
                char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
                if (text != nullptr) {
                    (*holder)->value = nlohmann::json::parse(text, nullptr, false);
                    g_free(text);
                } else {
                    (*holder)->value = nlohmann::json();  // undefined
                }
                g_object_unref(value);
            }
            if (error != nullptr) g_error_free(error);
            (*holder)->finished = true;
        },
        holder);
    if (!pump_until([&] { return outcome->finished; })) return std::nullopt;
    return outcome->value;
}

// Waits until the page in `view` has its bridge and has rendered.
inline bool wait_for_page(WebKitWebView* view) {
    return pump_until([&] { return !webkit_web_view_is_loading(view); }) &&
           run_page_script(view, "return typeof window.__dovrenik;").value_or("") == "object";
}

inline void initialize_gtk_once() {
    static const bool initialized = [] {
        int argc = 0;
        char** argv = nullptr;
        return initialize_gui(&argc, &argv).ok();
    }();
    ASSERT_TRUE(initialized) << "no display";
}

// The configured context with a main window.
inline AppContext test_context() {
    auto context = build_app_context();
    EXPECT_TRUE(context.ok());
    return context.ok() ? std::move(context).value() : AppContext{};
}

}  // namespace dovrenik::gui_test
