#pragma once
// The application handle that the runs speak through. Until the clean exit begins it
// passes everything on, and the page writes each run's execution-log entry when it hears
// the run's end. From the exit's first moment the page may be gone (the main window
// closed) or about to go (a signal), so the end of each playback and script run is no
// longer told to the page: it is written to the execution log here, with the status
// "stopped". Every run thus gets one entry: from the page for the runs that ended before,
// from here for those that end after.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/app_handle.hpp"

namespace dovrenik {

class ExitRunLog : public AppHandle {
  public:
    explicit ExitRunLog(AppHandle& inner) : inner_(inner) {}

    // From any thread, at the start of the clean exit.
    void take_over() { exiting_.store(true); }

    void emit(std::string_view name, std::string payload_json) override;
    WindowControl* windows() override { return inner_.windows(); }
    void run_on_main(std::function<void()> task) override { inner_.run_on_main(std::move(task)); }

  private:
    AppHandle& inner_;
    std::atomic<bool> exiting_{false};
};

}  // namespace dovrenik
