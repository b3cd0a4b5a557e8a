#pragma once
// The application handle that the runs speak through. Until the clean exit begins it
// passes everything on, and the page writes each run's execution-log entry when it hears
// the run's end. Nothing is written at exit: from the exit's first moment the ends of the
// runs it stops are no longer told to the page, which would log them, and nothing logs
// them in its place.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/app_handle.hpp"

namespace dovrenik {

class RunEndsWithheld : public AppHandle {
  public:
    explicit RunEndsWithheld(AppHandle& inner) : inner_(inner) {}

    // From any thread, at the start of the clean exit.
    void withhold() { withheld_.store(true); }

    void emit(std::string_view name, std::string payload_json) override;
    WindowControl* windows() override { return inner_.windows(); }
    void run_on_main(std::function<void()> task) override { inner_.run_on_main(std::move(task)); }

  private:
    AppHandle& inner_;
    std::atomic<bool> withheld_{false};
};

}  // namespace dovrenik
