// Figures of the desktop layer under Xvfb:
//  - bridge round trip: 1000 sequential command calls from the real page through the real
//    router (a pool row) and back; the interval between two arrivals at the router is one
//    whole round trip. Target: median at most 1 ms.
//  - plugin round trip: 1000 sequential calls of plugin:app|name from the page through the
//    permission check and its handler; the interval between two arrivals at the handler is
//    one whole round trip. Target: median at most 1 ms.
//  - start: from spawning the process to the page's first command (its macro list), which
//    the page sends once its script has run and rendered. Target: at most 1.2 s.
// Without a display the benchmark runs itself again under tests/platform/x11/run-with-x.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/application.hpp"
#include "platform/gui/app_context.hpp"
#include "platform/gui/embedded_resources.hpp"
#include "platform/gui/gui_application.hpp"
#include "platform/gui/large_stack_thread.hpp"
#include "platform/gui/xlib_threads.hpp"
#include "window_bench_support.hpp"

namespace {

using namespace window_bench;

using Clock = std::chrono::steady_clock;
constexpr int round_trips = 1000;
constexpr int starts = 10;

// Passes every call to the router and notes when it arrived.
class TimingHandler : public dovrenik::CommandHandler {
  public:
    explicit TimingHandler(dovrenik::CommandHandler& inner) : inner_(inner) {}
    void handle(std::string name, std::string args_json, dovrenik::CommandReply reply) override {
        {
            std::lock_guard lock(mutex_);
            arrivals_.push_back({name, Clock::now()});
        }
        if (on_call) on_call(name);
        inner_.handle(std::move(name), std::move(args_json), std::move(reply));
    }
    std::vector<std::pair<std::string, Clock::time_point>> arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::function<void(const std::string&)> on_call;

  private:
    dovrenik::CommandHandler& inner_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> arrivals_;
};

// The process of one start: the application as the real entry builds it; it reports the
// page's first command on standard output and ends.
void trace_phase(const char* phase) {
    if (std::getenv("DOVRENIK_BENCH_TRACE") == nullptr) return;
    std::fprintf(
        stderr, "[bench] %s %.3f\n", phase,
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

int start_child() {
    trace_phase("main");
    dovrenik::initialize_xlib_threads();
    auto application = dovrenik::build_application();
    trace_phase("application built");
    int argc = 0;
    char** argv = nullptr;
    if (!dovrenik::initialize_gui(&argc, &argv).ok()) return 2;
    trace_phase("gtk initialised");
    auto gui = make_gui({});
    if (!gui.ok()) return 3;
    trace_phase("web context made");
    TimingHandler timing(application->router());
    timing.on_call = [](const std::string&) {
        std::fputs("loaded\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
    };
    (*gui)->set_command_handler(&timing);
    (*gui)->run([&] {
        trace_phase("main window made");
        dovrenik::SetupOptions setup;
        application->setup_hook(**gui, setup);
        trace_phase("setup hook done");
    });
    return 4;
}

void measure_start(const std::string& self) {
    std::vector<double> seconds;
    for (int run = 0; run < starts; ++run) {
        const auto elapsed = seconds_until_child_reports(self);
        if (!elapsed) {
            std::printf("start %d: the page never called a command\n", run);
            continue;
        }
        seconds.push_back(*elapsed);
    }
    std::printf(
        "process start to page loaded (%zu starts): median %.3f s, max %.3f s (target <= 1.2 s)\n",
        seconds.size(), median(seconds), maximum(seconds));
}

void pump_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
}

// Runs an async function body in the page and waits for it to settle.
void run_page_script(WebKitWebView* view, const std::string& body) {
    bool finished = false;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value != nullptr) g_object_unref(value);
            *static_cast<bool*>(data) = true;
        },
        &finished);
    pump_until([&] { return finished; });
}

// The times between successive arrivals, in milliseconds: one round trip each.
std::vector<double> intervals_ms(const std::vector<Clock::time_point>& arrivals) {
    std::vector<double> milliseconds;
    for (std::size_t index = 1; index < arrivals.size(); ++index) {
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(arrivals[index] - arrivals[index - 1])
                .count());
    }
    return milliseconds;
}

void measure_round_trips() {
    auto application = dovrenik::build_application();
    auto gui = make_gui(
        {false, (std::filesystem::temp_directory_path() / "dovrenik-bench-webview").string()});
    if (!gui.ok()) {
        std::printf("bridge: %s\n", gui.error().message.c_str());
        return;
    }
    TimingHandler timing(application->router());
    std::mutex plugin_mutex;
    std::vector<Clock::time_point> plugin_arrivals;
    dovrenik::register_plugin_handler(
        (*gui)->plugins(), "plugin:app|name",
        [&](const dovrenik::PluginRequest&) -> dovrenik::Result<nlohmann::json> {
            std::lock_guard lock(plugin_mutex);
            plugin_arrivals.push_back(Clock::now());
            return nlohmann::json("dovrenik");
        });
    (*gui)->set_command_handler(&timing);
    if (!(*gui)->start([&] { application->setup_hook(**gui, {}); }).ok()) return;
    WebKitWebView* view = (*gui)->web_view("main");
    pump_until([&] { return !timing.arrivals().empty(); });  // the page's own first call

    const std::string script = fmt::format(
        "for (let i = 0; i <= {}; i++) {{ try {{ await __dovrenik.invoke('is_playing'); }} catch "
        "(e) {{}} }}"
        " return 0;",
        round_trips);
    run_page_script(view, script);

    std::vector<Clock::time_point> arrivals;
    for (const auto& [name, time] : timing.arrivals()) {
        if (name == "is_playing") arrivals.push_back(time);
    }
    const std::vector<double> milliseconds = intervals_ms(arrivals);
    std::printf(
        "bridge round trip (%zu sequential calls of is_playing through the router): "
        "median %.3f ms, p90 %.3f ms, p99 %.3f ms (target median <= 1 ms)\n",
        milliseconds.size(), median(milliseconds), percentile(milliseconds, 0.9),
        percentile(milliseconds, 0.99));

    // The same through the permission check and a plugin handler; the interval between
    // two arrivals at the handler is one whole round trip.
    const std::string plugin_script = fmt::format(
        "for (let i = 0; i <= {}; i++) {{ await __dovrenik.invoke('plugin:app|name'); }} return 0;",
        round_trips);
    run_page_script(view, plugin_script);
    std::vector<double> plugin_ms;
    {
        std::lock_guard lock(plugin_mutex);
        plugin_ms = intervals_ms(plugin_arrivals);
    }
    std::printf(
        "plugin round trip (%zu sequential calls of plugin:app|name through the permission check): "
        "median %.3f ms, p90 %.3f ms, p99 %.3f ms (target median <= 1 ms)\n",
        plugin_ms.size(), median(plugin_ms), percentile(plugin_ms, 0.9),
        percentile(plugin_ms, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--start-child") return start_child();

    if (std::getenv("DISPLAY") == nullptr) return run_again_under_x({});

    dovrenik::initialize_xlib_threads();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    measure_start(self);
    int gtk_argc = 0;
    char** gtk_argv = nullptr;
    if (!dovrenik::initialize_gui(&gtk_argc, &gtk_argv).ok()) return 1;
    measure_round_trips();
    std::fflush(stdout);
    std::_Exit(0);
}
