#include "x11_test_support.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/process.hpp"
#include "platform/x11/x11_headers.hpp"

namespace dovrenik::x11_testing {
namespace {

std::shared_ptr<void> open_connection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::shared_ptr<void>(
        display, [](void* opened) { XCloseDisplay(static_cast<Display*>(opened)); });
}

Display* display_of(const std::shared_ptr<void>& connection) {
    return static_cast<Display*>(connection.get());
}

}  // namespace

FocusWindow::FocusWindow() : connection_(open_connection()) {
    if (!connection_) return;
    Display* d = display_of(connection_);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, 0, 0);
    XMapRaised(d, window_);
    XSync(d, False);
    // Focusing a window that is not viewable is an X error, and a reparenting window
    // manager unmaps and maps it again a moment after it first became viewable: so the
    // focus is asked for until it holds, with such errors ignored meanwhile.
    const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (int i = 0; i < 6000; ++i) {  // a bound for a hang: a loaded window manager is slow
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, window_, &attributes) && attributes.map_state == IsViewable) {
            XSetInputFocus(d, window_, RevertToParent, CurrentTime);
            XSync(d, False);
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(d, &focused, &revert);
            if (focused == window_) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    XSync(d, False);
    XSetErrorHandler(previous_handler);
}

FocusWindow::~FocusWindow() {
    if (connection_) {
        XDestroyWindow(display_of(connection_), window_);
        XSync(display_of(connection_), False);
    }
}

std::pair<int, int> FocusWindow::on_screen(int x, int y) const {
    Display* d = display_of(connection_);
    int root_x = x;
    int root_y = y;
    Window child = 0;
    XTranslateCoordinates(d, window_, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    return {root_x, root_y};
}

void FocusWindow::watch_device_events() {
    Display* d = display_of(connection_);
    XSelectInput(
        d, window_,
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    XSync(d, False);
}

std::vector<unsigned long> FocusWindow::device_event_times(std::size_t count) {
    Display* d = display_of(connection_);
    std::vector<unsigned long> times;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (times.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (XPending(d) == 0) {
            pollfd readable{ConnectionNumber(d), POLLIN, 0};
            ::poll(&readable, 1, 100);
            continue;
        }
        XEvent event{};
        XNextEvent(d, &event);
        switch (event.type) {
            case KeyPress:
            case KeyRelease:
                times.push_back(event.xkey.time);
                break;
            case ButtonPress:
            case ButtonRelease:
                times.push_back(event.xbutton.time);
                break;
            case MotionNotify:
                times.push_back(event.xmotion.time);
                break;
            default:
                break;
        }
    }
    return times;
}

TestInjector::TestInjector() : connection_(open_connection()) {}

void TestInjector::key(unsigned keycode, bool press, unsigned long delay_ms) {
    XTestFakeKeyEvent(display_of(connection_), keycode, press, delay_ms);
    XSync(display_of(connection_), False);
}

void TestInjector::button(unsigned number, bool press, unsigned long delay_ms) {
    XTestFakeButtonEvent(display_of(connection_), number, press, delay_ms);
    XSync(display_of(connection_), False);
}

void TestInjector::move(int x, int y, unsigned long delay_ms) {
    XTestFakeMotionEvent(display_of(connection_), 0, x, y, delay_ms);
    XSync(display_of(connection_), False);
}

namespace {

// A name of its own for each application: its file, and its window's title, so that the
// window of one that has just ended is never taken for the next one's.
std::string typed_name(const char* kind) {
    static std::atomic<int> counter{0};
    return "dovrenik-typed-" + std::string(kind) + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
}

std::string xdotool_output(std::vector<std::string> arguments) {
    ProcessRequest request;
    request.program = "xdotool";
    request.arguments = std::move(arguments);
    request.timeout = std::chrono::seconds(5);
    auto answer = run_process(request);
    return answer.ok() ? answer->standard_output : std::string();
}

}  // namespace

TypingTarget::TypingTarget(std::string program, std::vector<std::string> arguments,
                           std::string title, std::filesystem::path output)
    : title_(std::move(title)), output_(std::move(output)) {
    std::filesystem::remove(output_);
    application_ = std::thread([program = std::move(program), arguments = std::move(arguments)] {
        ProcessRequest request;
        request.program = program;
        request.arguments = arguments;
        request.standard_output = OutputMode::Discard;
        request.timeout = std::chrono::seconds(120);
        (void)run_process(request);
    });
}

TypingTarget TypingTarget::terminal(int lines) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const std::string title = typed_name("terminal");
    const auto output = std::filesystem::temp_directory_path() / title;
    // The shell says when it runs, and from then on it reads what the terminal passes on;
    // it copies each line as it comes.
    std::filesystem::path ready = output;
    ready += ".ready";
    std::filesystem::remove(ready);
    TypingTarget target("xterm",
                        {"-u8", "-T", title, "-e", "sh", "-c",
                         ": > \"$3\"; i=0; while [ $i -lt \"$1\" ] && IFS= read -r line; do "
                         "printf '%s\\n' \"$line\" >> \"$2\"; i=$((i + 1)); done",
                         "sh", std::to_string(lines), output.string(), ready.string()},
                        title, output);
    target.ready_ = ready;
    return target;
}

TypingTarget TypingTarget::gtk_text_view(int lines, int milliseconds_per_key) {
    const std::string title = typed_name("gtk");
    const auto output = std::filesystem::temp_directory_path() / title;
    return TypingTarget(
        DOVRENIK_BINARY_DIR "/tests/gtk_text_field",
        {output.string(), title, std::to_string(lines), std::to_string(milliseconds_per_key)},
        title, output);
}

TypingTarget TypingTarget::entry_dialog() {
    const std::string title = typed_name("entry");
    const auto output = std::filesystem::temp_directory_path() / title;
    return TypingTarget(
        "sh", {"-c", "exec zenity --entry --title \"$1\" > \"$2\"", "sh", title, output.string()},
        title, output);
}

TypingTarget::~TypingTarget() {
    ended();
    std::error_code ignored;
    std::filesystem::remove(output_, ignored);
    if (!ready_.empty()) std::filesystem::remove(ready_, ignored);
}

bool TypingTarget::focused() const {
    for (int i = 0; i < 6000 && !ready_.empty() && !std::filesystem::exists(ready_); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (!ready_.empty() && !std::filesystem::exists(ready_)) return false;
    for (int i = 0; i < 500; ++i) {
        // The keyboard's focus itself: the window manager may name a window active before
        // it has moved the focus there.
        if (xdotool_output({"getwindowfocus", "getwindowname"}) == title_ + "\n") return true;
        // A window manager may keep a new window from taking the focus right after input
        // went to another one (or be busy with keyboard map changes): then it is asked for.
        if (i % 10 == 9) (void)xdotool_output({"search", "--name", title_, "windowactivate"});
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string TypingTarget::text() {
    ended();
    return text_so_far();
}

std::string TypingTarget::text_so_far() const {
    std::ifstream file(output_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::optional<int> TypingTarget::process_id() const {
    const std::string answer =
        xdotool_output({"search", "--name", "^" + title_ + "$", "getwindowpid"});
    if (answer.empty()) return std::nullopt;
    return std::atoi(answer.c_str());
}

// The application has ended, and the window manager has let go of its window: where the
// focus goes then is settled before the next window comes.
void TypingTarget::ended() {
    if (!application_.joinable()) return;
    application_.join();
    (void)window_manager_lists(title_, false);
}

bool window_manager_lists(const std::string& title, bool listed) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // a bound for a hang
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessRequest request;
        request.program = "wmctrl";
        request.arguments = {"-l"};
        request.standard_error = OutputMode::Discard;
        request.timeout = std::chrono::seconds(5);
        auto managed = run_process(request);
        // Only a whole list counts: `wmctrl` dies of an X error when a window in the
        // window manager's list is already gone, before the window manager has seen it go.
        if (managed.ok() && managed->succeeded()) {
            // One line per window, its title last.
            const bool found =
                managed->standard_output.find(" " + title + "\n") != std::string::npos;
            if (found == listed) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool all_down(const std::vector<unsigned>& keycodes) {
    const auto connection = open_connection();
    if (!connection) return false;
    char down[32] = {};
    XQueryKeymap(display_of(connection), down);
    for (unsigned keycode : keycodes) {
        if ((down[keycode / 8] & (1 << (keycode % 8))) == 0) return false;
    }
    return true;
}

std::vector<unsigned> keys_down() {
    std::vector<unsigned> down_keys;
    const auto connection = open_connection();
    if (!connection) return down_keys;
    char down[32] = {};
    XQueryKeymap(display_of(connection), down);
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        if ((down[keycode / 8] & (1 << (keycode % 8))) != 0) down_keys.push_back(keycode);
    }
    return down_keys;
}

std::map<unsigned, std::string> keys_with_symbols() {
    ProcessRequest request;
    request.program = "xmodmap";
    request.arguments = {"-pke"};
    request.timeout = std::chrono::seconds(30);
    std::map<unsigned, std::string> keys;
    auto listed = run_process(request);
    if (!listed.ok()) return keys;
    // "keycode  38 = a A a A", or "keycode  93 =" for a key without symbols.
    std::istringstream lines(listed->standard_output);
    for (std::string line; std::getline(lines, line);) {
        unsigned keycode = 0;
        if (std::sscanf(line.c_str(), "keycode %u =", &keycode) != 1) continue;
        const auto symbols = line.find_first_not_of(' ', line.find('=') + 1);
        if (symbols != std::string::npos) keys[keycode] = line.substr(symbols);
    }
    return keys;
}

bool init_xlib_threads() { return XInitThreads() != 0; }

}  // namespace dovrenik::x11_testing
