// Figures of the page:
//  - start with a full library: from spawning the process until the page's store holds a
//    library of 1,000 macros and 1,000 scripts, under Xvfb. Target: at most 1.5 s.
//  - bundle: the page's script as the executable stores it, Brotli-compressed.
//    Target: at most 200 KB.
// Without a display the benchmark runs itself again under tests/platform/x11/run-with-x.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// This counts each kind, so a complete store holds 2 * library_size = 2,000 items, the number
// start_child waits for. The summary text in measure_start spells out 1,000 and has to change
// along with it.
constexpr int library_size = 1000;
constexpr int starts = 8;

// The kind must be a hex digit for the result to stay UUID-shaped: with seven digits of the index
// it fills the first group of eight. identifier('a', 255) gives
// a00000ff-0000-4000-8000-0000000000ff. Different kinds keep macro and script ids apart at the
// same index.
std::string identifier(char kind, int index) {
    return fmt::format("{}{:07x}-0000-4000-8000-{:012x}", kind, index, index);
}

// A library as the stores keep it: the list files and one file per item.
void write_library(const std::filesystem::path& config_home) {
    const auto folder = config_home / "dovrenik";
    std::filesystem::create_directories(folder / "macros");
    std::filesystem::create_directories(folder / "scripts");
    nlohmann::json macros = nlohmann::json::array();
    nlohmann::json scripts = nlohmann::json::array();
    for (int index = 0; index < library_size; ++index) {
        const std::string time = "2026-12-01T10:00:00Z";
        const std::string macro_id = identifier('a', index);
        const std::string script_id = identifier('b', index);
        const std::string name = fmt::format("item {:04}", index);
        // The list entry repeats the id, name and time of the item's own file, and event_count
        // matches the single wait event written there.
        macros.push_back({{"id", macro_id},
                          {"name", name},
                          {"event_count", 1},
                          {"updated_at", time},
                          {"folder", nullptr}});
        scripts.push_back(
            {{"id", script_id}, {"name", name}, {"updated_at", time}, {"folder", nullptr}});
        // The temporary stream closes the file at the end of the statement. The extra pair of
        // braces around the event makes "events" an array of one object instead of an object.
        std::ofstream(folder / "macros" / (macro_id + ".json"))
            << nlohmann::json({{"version", 1},
                               {"id", macro_id},
                               {"name", name},
                               {"description", ""},
                               {"created_at", time},
                               {"updated_at", time},
                               {"events", {{{"type", "wait"}, {"delay", 10}}}},
                               {"folder", nullptr},
                               {"coord_origin", nullptr}})
                   .dump(2);
        std::ofstream(folder / "scripts" / (script_id + ".json"))
            << nlohmann::json({{"id", script_id},
                               {"name", name},
                               {"description", ""},
                               {"content", "WAIT 10"},
                               {"created_at", time},
                               {"updated_at", time},
                               {"folder", nullptr}})
                   .dump(2);
    }
    std::ofstream(folder / "macros" / "index.json")
        << nlohmann::json({{"version", 1}, {"entries", macros}}).dump(2);
    // Neither this list nor the script files carry a version key, unlike their macro counterparts.
    std::ofstream(folder / "scripts" / "index.json")
        << nlohmann::json({{"entries", scripts}}).dump(2);
}

// The -1 before the inspection object exists can never equal the awaited total, so polling simply
// goes on. With 1,000 macros but no scripts yet, the sum is 1,000 and the wait continues as well.
constexpr const char* count_in_store =
    "(() => { const inspect = window.__dovrenikInspect; if (!inspect) return -1;"
    " const state = inspect.appState(); return state.macros.length + state.scripts.length; })()";

// The process of one start: the application as the real entry builds it; it asks its page
// every 2 ms how much of the library is in the store, and reports "loaded" once it all is.
int start_child() {
    dovrenik::initialize_xlib_threads();
    auto application = dovrenik::build_application();
    int argc = 0;
    char** argv = nullptr;
    // Each way of failing has its own exit status: 2 and 3 for the set-up here, 4 when the main
    // loop returns early, 5 for the timeout.
    if (!dovrenik::initialize_gui(&argc, &argv).ok()) return 2;
    auto gui = make_gui();
    if (!gui.ok()) return 3;
    (*gui)->set_command_handler(&application->router());
    // The timer gets the address of this local, not its value, so it sees the view once the
    // callback of run assigns it. The variable stays valid because this frame outlives the main
    // loop.
    WebKitWebView* view = nullptr;
    g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto* view = *static_cast<WebKitWebView**>(data);
            if (view == nullptr) return G_SOURCE_CONTINUE;
            // The call only starts the evaluation, and the answer arrives later on the main loop.
            // The null world name selects the page's own script world, where
            // window.__dovrenikInspect is visible.
            webkit_web_view_evaluate_javascript(
                view, count_in_store, -1, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                        WEBKIT_WEB_VIEW(source), result, nullptr);
                    // An evaluation that failed, for instance because the script threw, yields
                    // null; a later tick asks again.
                    if (value == nullptr) return;
                    const int count = jsc_value_to_int32(value);
                    g_object_unref(value);
                    if (count == 2 * library_size) {
                        std::fputs("loaded\n", stdout);
                        // _Exit does not flush stdio buffers, so without this the report could be
                        // lost when stdout is a pipe.
                        std::fflush(stdout);
                        std::_Exit(0);
                    }
                },
                nullptr);
            return G_SOURCE_CONTINUE;
        },
        &view);
    // A library that never reaches the store (a refused list, a page that fails) ends
    // the start as a failure rather than leaving the benchmark waiting.
    g_timeout_add_seconds(
        30, [](gpointer) -> gboolean { std::_Exit(5); }, nullptr);
    (*gui)->run([&] {
        view = (*gui)->web_view("main");
        application->setup_hook(**gui, {});
    });
    // Success leaves through _Exit(0) in the poll, so getting here means the loop ended before the
    // full library was seen.
    return 4;
}

void measure_start(const std::string& self) {
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const auto home =
        std::filesystem::temp_directory_path() / fmt::format("dovrenik-page-bench-{}", getpid());
    write_library(home / "config");
    // This must name the folder write_library filled, and be set before the first start, so that a
    // child inheriting the environment finds the generated library.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<double> seconds;
    for (int run = 0; run < starts; ++run) {
        const auto elapsed = seconds_until_child_reports(self);
        // A failed start adds no figure: one failure in eight leaves a median over seven, and the
        // summary prints that smaller count.
        if (!elapsed) {
            std::printf("start %d: the library never reached the page's store\n", run);
            continue;
        }
        seconds.push_back(*elapsed);
    }
    // With an error code, remove_all reports a failed deletion there instead of throwing, so the
    // figures are still printed.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::printf(
        "process start to 1,000 macros and 1,000 scripts in the page's store (%zu starts): "
        "median %.3f s, max %.3f s (target <= 1.5 s)\n",
        seconds.size(), median(seconds), maximum(seconds));
}

void report_bundle() {
    std::size_t script_bytes = 0;
    std::size_t script_original = 0;
    std::size_t style_bytes = 0;
    for (const auto& file : dovrenik::embedded::page_files()) {
        if (file.mime_type == "text/javascript") {
            script_bytes += file.compressed_size;
            script_original += file.original_size;
        }
        if (file.mime_type == "text/css") style_bytes += file.compressed_size;
    }
    // A KB is 1,024 bytes here, so the target corresponds to 204,800 compressed bytes. The figure
    // is only printed; exceeding it does not change the exit status.
    std::printf(
        "page bundle: script %.1f KB Brotli-compressed (%.1f KB plain), style sheet %.1f KB "
        "(target script <= 200 KB)\n",
        script_bytes / 1024.0, script_original / 1024.0, style_bytes / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    // This comes first so that a child goes straight to its start, without printing the bundle
    // figures or measuring again.
    if (argc > 1 && std::string(argv[1]) == "--start-child") return start_child();
    // The run under X gets --start-only, which makes argc 2, so the bundle line is not printed a
    // second time.
    if (argc == 1) {
        report_bundle();
        std::fflush(stdout);
    }
    if (std::getenv("DISPLAY") == nullptr) return run_again_under_x({"--start-only"});
    // Resolving the link gives a real path that depends on neither argv[0] nor the working
    // directory.
    measure_start(std::filesystem::canonical("/proc/self/exe").string());
    return 0;
}
