#pragma once
// Where the native side's events go: every web view of the app, or the driver's
// standard output. Callable from any thread.

#include <string>
#include <string_view>

namespace dovrenik {

class EventSink {
  public:
    virtual ~EventSink() = default;
    // `payload_json` is compact JSON text, written by the caller.
    virtual void emit(std::string_view name, std::string payload_json) = 0;
};

}  // namespace dovrenik
