#pragma once
// What command bodies and tasks may ask of the running application: send events and,
// where there is a desktop, open and move windows. The test driver's handle has no
// windows (windows() answers nullptr).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_sink.hpp"
#include "common/result.hpp"

namespace dovrenik {

struct WindowOptions {
    std::string label;
    std::string title;
    std::string url;  // the page address, e.g. the app's own scheme root
    int width = 0;    // inner size
    int height = 0;
    int min_width = 0;  // 0: no bound
    int min_height = 0;
    int max_width = 0;
    int max_height = 0;
    bool create = true;  // opened as the application starts (configured windows)
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    bool visible = true;
    bool focus = true;  // takes the focus when it opens
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool zoom_hotkeys = false;
};

// Window operations; all of them must be called on the main (GUI) thread.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    virtual bool has_window(std::string_view label) = 0;
    virtual Status create_window(const WindowOptions& options) = 0;
    virtual Status focus_window(std::string_view label) = 0;
    virtual Status close_window(std::string_view label) = 0;
    virtual Status start_drag(std::string_view label) = 0;
    virtual Status set_icon(std::string_view label, const std::vector<std::uint8_t>& rgba,
                            int width, int height) = 0;
    // Takes every window of the application off the screen (returning once the display
    // has them gone), or brings them back where they stood, the focused one focused again.
    virtual void set_windows_hidden(bool hidden) = 0;
};

class AppHandle : public EventSink {
  public:
    virtual WindowControl* windows() = 0;
    // Runs `task` on the main thread (the GUI loop, or the driver's own main thread).
    virtual void run_on_main(std::function<void()> task) = 0;
};

}  // namespace dovrenik
