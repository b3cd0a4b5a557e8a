/*
 * Builds the state, pool and router once, then brings the running parts up in a fixed order.
 * build_application loads the state and fills in screen capture, the input display and the script
 * desktop; setup_hook, which needs a live AppHandle, attaches the router to it and starts input,
 * schedules and background tasks as far as the options allow.
 */
#include "app/application.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/hotkey_dispatcher.hpp"
#include "app/script_desktop_wiring.hpp"
#include "app/setup_steps.hpp"
#include "bridge/event_names.hpp"
#include "platform/capture/session_capture.hpp"
#include "platform/x11/input_lease.hpp"
#include "platform/x11/x11_input_display.hpp"
#include "storage/start_up_tidying.hpp"

namespace dovrenik {
namespace {

constexpr std::string_view main_window_label = "main";

// Every failure of the icon step is ignored: a window without its icon is still usable.
void give_main_window_its_icon(AppHandle& app, const SetupOptions& options) {
    if (!options.icon) return;
    WindowControl* windows = app.windows();
    // Tested before the icon is decoded, so a handle without windows costs no decoding.
    if (windows == nullptr || !windows->has_window(main_window_label)) return;
    auto icon = options.icon();
    if (!icon.ok()) return;
    (void)windows->set_icon(main_window_label, icon->rgba, icon->width, icon->height);
}

}  // namespace

// Members are built in the order the class declares them: router_ takes state_ and pool_, so it
// must stay declared after both.
Application::Application(AppStateAndReceiver state_and_receiver)
    : state_(std::move(state_and_receiver.state)),
      hotkey_receiver_(std::move(state_and_receiver.hotkey_receiver)),
      router_(*state_, pool_) {}

std::unique_ptr<Application> build_application() {
    std::unique_ptr<Application> application(new Application(load_app_state()));
    // Chosen once from the session's environment; it connects only when it captures.
    AppState& state = application->state();
    state.screen_capture = capture::open_session_capture();
    state.input_display = make_x11_input_display();
    state.script_runner.set_desktop(
        make_platform_script_desktop(state.screen_capture, state.input_display));
    return application;
}

void Application::setup_hook(AppHandle& app, const SetupOptions& options) {
    if (set_up_) return;
    // Set before the steps, so a set-up that throws part way is not run twice.
    set_up_ = true;
    router_.attach(app);

    give_main_window_its_icon(app, options);
    start_up_tidying::tidy_storage();
    // Before this process presses or lends anything itself.
    repair_input_left_by_ended_processes();

    // Disarmed before the listener is connected, so that no early press finds the hot keys armed
    // in a guest.
    if (!options.holds_profile) state_->recorder->shared().hotkeys_armed.store(false);
    setup_steps::connect_input(*state_, options.start_input_listener, options.on_input_listening);
    if (state_->input_display && !state_->input_display->check().ok()) {
        app.emit(event_names::x11_unavailable, "null");
    }
    auto loaded = setup_steps::load_schedules(*state_);
    if (!loaded.ok()) {
        std::string line = fmt::format("スケジュール読み込みエラー: {}\n", loaded.error().message);
        std::fputs(line.c_str(), stderr);
    }

    if (!options.start_background_tasks) return;
    if (options.holds_profile) {
        setup_steps::start_scheduler_tasks(*state_, app, pool_);
        start_hotkey_dispatcher(*state_, app, std::move(hotkey_receiver_));
    }
    // Outside the holder test above, so a guest starts its server too.
    setup_steps::start_mcp_server(*state_, app, pool_);
}

}  // namespace dovrenik
