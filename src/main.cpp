// The desktop application: the shared state and command router, the configured windows
// with the embedded page, and the GUI event loop until the main window closes or a
// terminating signal comes. A second start on a profile that an app holds raises that
// app's window and ends (status 0), or ends with status 1 when the holder cannot be
// reached.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app_plugins.hpp"
#include "app/application.hpp"
#include "app/clean_exit.hpp"
#include "app/profile_start.hpp"
#include "app/run_ends_withheld.hpp"
#include "app/termination_route.hpp"
#include "app/updater_plugins.hpp"
#include "bridge/event_names.hpp"
#include "platform/gui/app_context.hpp"
#include "platform/gui/embedded_resources.hpp"
#include "platform/gui/gui_application.hpp"
#include "platform/gui/large_stack_thread.hpp"
#include "platform/gui/xlib_threads.hpp"

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
constexpr int fatal_status = 101;
// A second start whose profile's holder could not be reached.
constexpr int unreachable_status = 1;

[[noreturn]] void exit_now(int status) {
    // Nothing of the program's own runs at exit: detached workers and the state they use
    // are cut off, never torn down under their feet.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    exit_now(fatal_status);
}

// WebDriver may drive the web views only when a test asks for it explicitly.
bool automation_requested(int argc, char** argv) {
    const char* variable = std::getenv("DOVRENIK_ALLOW_AUTOMATION");
    if (variable != nullptr && std::string_view(variable) == "1") return true;
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--allow-automation") return true;
    }
    return false;
}

dovrenik::Result<dovrenik::WindowIcon> embedded_window_icon() {
    const auto icon = dovrenik::embedded::window_icon();
    const std::size_t size = static_cast<std::size_t>(icon.width) * icon.height * 4;
    return dovrenik::WindowIcon{{icon.pixels, icon.pixels + size}, icon.width, icon.height};
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: from here on a signal at any moment of the start ends it cleanly. Only
    // the system's loader ran before, loading and binding the libraries.
    dovrenik::TerminationRoute termination;
    // Before any other Xlib call: the input listener and capture use their own displays
    // from other threads.
    dovrenik::initialize_xlib_threads();
    // Before GTK takes its own options out of argv: a restart starts with the same ones.
    dovrenik::RestartTarget restart_target = dovrenik::current_restart_target(argc, argv);

    // One application per profile: a second start brings the first one's window forward.
    dovrenik::ProfileStart profile = dovrenik::claim_profile_for_window("dovrenik");
    if (profile.role == dovrenik::ProfileStart::Role::HandedOver) exit_now(0);
    if (profile.role == dovrenik::ProfileStart::Role::Unreachable) exit_now(unreachable_status);
    termination.guard_profile(profile);

    auto application = dovrenik::build_application();
    // A session without an X display is told so at start, before the page listens: the
    // event the contract keeps for the page's first listener. A fast run reports each step
    // (a replay at four times its speed some 400 a second): the pages get the latest ten
    // times a second. Drawn once a frame, the progress kept the page and the window busy
    // enough that under a full processor load a click on Stop waited behind them.
    dovrenik::GuiOptions gui_options;
    gui_options.allow_automation = automation_requested(argc, argv);
    for (const auto& replayed : dovrenik::event_names::replayed) {
        gui_options.replayed_events.emplace_back(replayed);
    }
    gui_options.paced_events = {std::string(dovrenik::event_names::playback_progress),
                                std::string(dovrenik::event_names::script_progress)};
    gui_options.pace_interval = std::chrono::milliseconds(100);

    dovrenik::Result<dovrenik::AppContext> context = dovrenik::make_error("not built");
    if (!dovrenik::run_on_thread_with_stack(context_stack_bytes,
                                            [&] { context = dovrenik::build_app_context(); })) {
        fatal("unable to create thread with 8MiB stack");
    }
    if (!context.ok()) {
        fatal(fmt::format("the generated application context failed during its creation: {}",
                          context.error().message));
    }

    constexpr std::string_view start_failure = "GTKアプリケーションの起動に失敗しました";
    if (auto started = dovrenik::initialize_gui(&argc, &argv); !started.ok()) {
        fatal(fmt::format("{}: {}", start_failure, started.error().message));
    }
    auto gui = dovrenik::GuiApplication::create(std::move(context).value(), gui_options);
    if (!gui.ok()) fatal(fmt::format("{}: {}", start_failure, gui.error().message));

    dovrenik::GuiApplication& desktop = **gui;
    // The updater replaces the file this process was started from, which the restart runs.
    const auto updater =
        dovrenik::register_updater_plugins(desktop.plugins(), restart_target.executable);
    dovrenik::register_app_plugins(desktop.plugins(), std::move(restart_target));
    desktop.set_command_handler(&application->router());
    // A page that held the hot keys back while it captured a key lets go when it goes.
    desktop.set_page_gone_handler([&application](const std::string& label) {
        application->state().recorder->shared().hotkey_suspension.holder_gone(label);
    });

    // Closing the main window ends the application, as a terminating signal does: runs
    // stopped and their keys and buttons released, then every window closed. Nothing is
    // written at exit: the page does not hear of the ends of the runs so stopped.
    dovrenik::RunEndsWithheld runs(desktop);
    dovrenik::CleanExit clean_exit(application->state(), runs, application->pool(),
                                   [&desktop] { desktop.finish_exit(); });
    clean_exit.withhold_run_ends(runs);
    desktop.set_exit_handler([&clean_exit] { clean_exit.begin(); });
    termination.lead_to(clean_exit);
    dovrenik::answer_later_starts(profile, runs);

    const int status = desktop.run([&] {
        dovrenik::SetupOptions setup;
        setup.icon = embedded_window_icon;
        setup.holds_profile = profile.role == dovrenik::ProfileStart::Role::Holder;
        application->setup_hook(runs, setup);
    });
    dovrenik::stop_answering_later_starts(profile);
    updater->discard_partial_download();
    exit_now(status);
}
