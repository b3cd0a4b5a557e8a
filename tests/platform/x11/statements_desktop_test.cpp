// The screen, window, clipboard and dialog statements against a real X server with a
// window manager (run through tests/platform/x11/run-with-x), over the application's real layers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "app/script_desktop_wiring.hpp"
#include "engine/image/png_image.hpp"
#include "engine/playback/injection_session.hpp"
#include "platform/capture/session_capture.hpp"
#include "platform/system/desktop_tools.hpp"
#include "platform/system/process.hpp"
#include "platform/x11/x11_input_display.hpp"
#include "script/executor.hpp"
#include "script/parser.hpp"
#include "script/run_sleep.hpp"
#include "script/script_desktop.hpp"
#include "storage/image_store.hpp"
#include "x11_test_support.hpp"

// Last: the X headers' macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace dovrenik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const bool xlib_threads = x11_testing::init_xlib_threads();

// A window of our own connection: override-redirect windows show pixels exactly where
// asked; managed ones carry a title for the window statements. The picture is the
// window's background, which the server paints whenever the window shows, so it is on
// the screen once the server has handled the requests.
class TestWindow {
  public:
    TestWindow(int x, int y, const RgbaImage& image, bool managed, const std::string& title = {})
        : display_(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed ? False : True;
        attributes.background_pixel = 0;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, image.width,
                                image.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        if (!title.empty()) {
            XStoreName(display_, window_, title.c_str());
            const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
            XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8,
                            8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()),
                            static_cast<int>(title.size()));
            Atom protocols[] = {XInternAtom(display_, "WM_DELETE_WINDOW", False)};
            XSetWMProtocols(display_, window_, protocols, 1);
        }
        draw(image);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~TestWindow() {
        XDestroyWindow(display_, window_);
        if (picture_ != 0) XFreePixmap(display_, picture_);
        XCloseDisplay(display_);
    }

    void draw(const RgbaImage& image) {
        // The default visual of Xvfb's 24-bit screen is BGRX in memory.
        std::vector<char> data(image.pixels.size());
        for (std::size_t index = 0; index + 3 < image.pixels.size(); index += 4) {
            data[index] = static_cast<char>(image.pixels[index + 2]);
            data[index + 1] = static_cast<char>(image.pixels[index + 1]);
            data[index + 2] = static_cast<char>(image.pixels[index]);
            data[index + 3] = 0;
        }
        XImage* ximage =
            XCreateImage(display_, DefaultVisual(display_, 0), 24, ZPixmap, 0, data.data(),
                         image.width, image.height, 32, static_cast<int>(image.width * 4));
        if (picture_ == 0) {
            picture_ = XCreatePixmap(display_, window_, image.width, image.height,
                                     DefaultDepth(display_, 0));
        }
        XPutImage(display_, picture_, DefaultGC(display_, 0), ximage, 0, 0, 0, 0, image.width,
                  image.height);
        ximage->data = nullptr;
        XDestroyImage(ximage);
        XSetWindowBackgroundPixmap(display_, window_, picture_);
        XClearWindow(display_, window_);
        XSync(display_, False);
    }

    Window id() const { return window_; }

    // The atoms of _NET_WM_STATE, by name.
    std::vector<std::string> states() {
        std::vector<std::string> names;
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), 0,
                               64, False, XA_ATOM, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long index = 0; index < count; ++index) {
                char* name = XGetAtomName(display_, atoms[index]);
                names.emplace_back(name);
                XFree(name);
            }
            XFree(data);
        }
        return names;
    }

    bool has_state(const std::string& name) {
        for (const auto& state : states()) {
            if (state == name) return true;
        }
        return false;
    }

    Window active_window() {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
            data != nullptr) {
            if (count == 1) active = *reinterpret_cast<Window*>(data);
            XFree(data);
        }
        return active;
    }

    // Whether the window manager asked the window to close.
    bool close_requested() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage &&
                static_cast<Atom>(event.xclient.data.l[0]) ==
                    XInternAtom(display_, "WM_DELETE_WINDOW", False)) {
                return true;
            }
        }
        return false;
    }

  private:
    Display* display_;
    Window window_ = 0;
    Pixmap picture_ = 0;
};

RgbaImage solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> colour) {
    RgbaImage image{{}, width, height};
    for (std::size_t pixel = 0; pixel < std::size_t{width} * height; ++pixel) {
        image.pixels.insert(image.pixels.end(), {colour[0], colour[1], colour[2], 255});
    }
    return image;
}

RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
    RgbaImage image{{}, width, height};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto value = static_cast<std::uint8_t>((x * 53 + y * 97 + x * y * 3) % 256);
            image.pixels.insert(image.pixels.end(),
                                {value, static_cast<std::uint8_t>(value ^ 0x5A), 200, 255});
        }
    }
    return image;
}

// The limit only bounds a hang: a window manager under load may take seconds.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 60000ms) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return predicate();
}

StatementList parsed(std::string_view text) {
    ParseResult result = parse(text);
    EXPECT_TRUE(result.ok());
    return result.ok() ? result.take_statements() : StatementList{};
}

// Real sleeps, counted: a waiting statement sleeps between two looks, so the first sleep
// is the moment its first look has missed. What the test hands over then happens there.
class LookCountingSleeper final : public Sleeper {
  public:
    void sleep_ms(std::uint64_t milliseconds) override {
        ++sleeps_;
        if (auto action = std::exchange(after_first_look_, nullptr)) action();
        real_sleeper().sleep_ms(milliseconds);
    }
    // Runs `action` once, in the next sleep; counting starts anew.
    void after_first_look(std::function<void()> action) {
        sleeps_ = 0;
        after_first_look_ = std::move(action);
    }
    int sleeps() const { return sleeps_; }

  private:
    int sleeps_ = 0;
    std::function<void()> after_first_look_;
};

class DesktopStatementsX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        desktop =
            make_platform_script_desktop(capture::open_session_capture(), make_x11_input_display());
        context.emplace(stop, paused, 1.0, session, nullptr, sleeper);
        context->desktop = desktop.get();
    }
    ExecResult run(std::string_view text) { return execute_block(parsed(text), *context); }
    double number(const std::string& name) { return context->num_vars.at(name); }

    LookCountingSleeper sleeper;
    std::shared_ptr<const ScriptDesktop> desktop;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    InjectionSession session{nullptr};
    std::optional<RunContext> context;
};

TEST_F(DesktopStatementsX11, ImagesAreFoundAtTheirCentreAndWaitedFor) {
    const RgbaImage templ = pattern(40, 30);
    auto png = encode_png(templ.pixels, templ.width, templ.height, PngCompression::Compact);
    ASSERT_TRUE(png.ok());
    ASSERT_TRUE(image_store::save_image("marker", *png).ok());
    TestWindow background(0, 0, solid(1920, 1080, {30, 60, 90}), false);

    ASSERT_TRUE(run("WAIT_IMAGE marker x y 300").ok());
    EXPECT_EQ(number("x"), -1);
    EXPECT_EQ(number("y"), -1);

    {
        TestWindow shown(300, 200, templ, false);
        ASSERT_TRUE(run("FIND_IMAGE marker x y").ok());
        EXPECT_EQ(number("x"), 320);
        EXPECT_EQ(number("y"), 215);
    }

    // One that appears once the wait has looked and missed. Its time-out is out of any
    // test's reach, so the wait can only end by finding it.
    std::unique_ptr<TestWindow> later;
    sleeper.after_first_look(
        [&] { later = std::make_unique<TestWindow>(1000, 600, templ, false); });
    ASSERT_TRUE(run("WAIT_IMAGE marker lx ly 86400000").ok());
    EXPECT_EQ(number("lx"), 1020);
    EXPECT_EQ(number("ly"), 615);
    later.reset();

    // A stop ends the wait at its next look: the sleep it came in is its last.
    sleeper.after_first_look([&] { stop.store(true); });
    ExecResult stopped = execute_one(parsed("WAIT_IMAGE marker sx sy 86400000").front(), *context);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(*stopped, ExecFlow::Stopped);
    EXPECT_EQ(sleeper.sleeps(), 1);
}

TEST_F(DesktopStatementsX11, ColoursAreReadAndWaitedFor) {
    TestWindow background(0, 0, solid(400, 400, {10, 20, 30}), false);
    ASSERT_TRUE(run("GET_COLOR r g b 50 50").ok());
    EXPECT_EQ(number("r"), 10);
    EXPECT_EQ(number("g"), 20);
    EXPECT_EQ(number("b"), 30);

    // The colour comes once the wait has looked and missed; with a time-out out of any
    // test's reach, the wait ends only by seeing it.
    std::unique_ptr<TestWindow> red;
    sleeper.after_first_look([&] {
        red = std::make_unique<TestWindow>(40, 40, solid(20, 20, {255, 0, 0}), false);
    });
    ASSERT_TRUE(run("WAIT_COLOR 50 50 255 0 0 86400000").ok());
    EXPECT_GE(sleeper.sleeps(), 1);
    ASSERT_TRUE(run("GET_COLOR r g b 50 50").ok());
    EXPECT_EQ(number("r"), 255);
}

TEST_F(DesktopStatementsX11, WindowsAreControlledByTitleAndWaitedFor) {
    TestWindow first(100, 100, solid(200, 150, {1, 2, 3}), true, "dovrenik-first");
    TestWindow second(400, 100, solid(200, 150, {3, 2, 1}), true, "dovrenik-second");
    ASSERT_TRUE(run("WIN_WAIT dovrenik-second 86400000").ok());
    // The search finds a window as soon as it exists, but `wmctrl` acts only on those the
    // window manager has taken in, and only once its list holds no window already gone
    // (the previous test's).
    ASSERT_TRUE(x11_testing::window_manager_lists("dovrenik-first", true));
    ASSERT_TRUE(x11_testing::window_manager_lists("dovrenik-second", true));

    ASSERT_TRUE(run("WIN_FOCUS dovrenik-first").ok());
    EXPECT_TRUE(eventually([&] { return first.active_window() == first.id(); }));
    ASSERT_TRUE(run("WIN_FOCUS dovrenik-second").ok());
    EXPECT_TRUE(eventually([&] { return first.active_window() == second.id(); }));

    ASSERT_TRUE(run("WIN_MAXIMIZE dovrenik-first").ok());
    EXPECT_TRUE(eventually([&] {
        return first.has_state("_NET_WM_STATE_MAXIMIZED_VERT") &&
               first.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
    }));
    ASSERT_TRUE(run("WIN_MINIMIZE dovrenik-first").ok());
    EXPECT_TRUE(eventually([&] { return first.has_state("_NET_WM_STATE_HIDDEN"); }));
    ASSERT_TRUE(run("WIN_RESTORE dovrenik-first").ok());
    EXPECT_TRUE(eventually([&] {
        return !first.has_state("_NET_WM_STATE_HIDDEN") &&
               !first.has_state("_NET_WM_STATE_MAXIMIZED_VERT");
    })) << ::testing::PrintToString(first.states());
    ASSERT_TRUE(run("WIN_CLOSE dovrenik-second").ok());
    EXPECT_TRUE(eventually([&] { return second.close_requested(); }));

    // WIN_WAIT returns once a window appears (it comes after the first miss, and the
    // time-out is out of any test's reach), and after its time-out when none does.
    std::unique_ptr<TestWindow> later;
    sleeper.after_first_look([&] {
        later = std::make_unique<TestWindow>(50, 50, solid(100, 100, {9, 9, 9}), true,
                                             "Dovrenik-Later Window");
    });
    ASSERT_TRUE(run("WIN_WAIT dovrenik-later window 86400000").ok());
    EXPECT_GE(sleeper.sleeps(), 1);
    sleeper.after_first_look([] {});
    const auto started = Clock::now();
    ASSERT_TRUE(run("WIN_WAIT no-such-window-title 700").ok());
    EXPECT_GE(Clock::now() - started, 700ms);
    // Each look is followed by a 200 ms sleep: four of them pass the time-out, however
    // slowly the looks go.
    EXPECT_LE(sleeper.sleeps(), 4);
}

// The name is the search's pattern also when it reads like one of the tool's options.
TEST_F(DesktopStatementsX11, WindowSearchListsANameThatBeginsWithADash) {
    TestWindow dashed(100, 100, solid(120, 80, {4, 5, 6}), true, "-dovrenik-dashed");
    EXPECT_TRUE(eventually([] { return window_named_exists("-dovrenik-dashed"); }));
    EXPECT_FALSE(window_named_exists("no-such-window-title"));
}

std::string xclip_output() {
    ProcessRequest request{"xclip", {"-selection", "clipboard", "-o"}};
    request.timeout = 5s;
    auto outcome = run_process(request);
    return outcome.ok() ? outcome->standard_output : "(xclip failed)";
}

TEST_F(DesktopStatementsX11, ClipboardRoundTripsWithXclip) {
    ASSERT_TRUE(run("CLIP_SET 日本語 and -dashes-").ok());
    // Served after the statement has ended, by the process's own owner.
    EXPECT_EQ(xclip_output(), "日本語 and -dashes-");
    ASSERT_TRUE(run("CLIP_SET second").ok());
    EXPECT_EQ(xclip_output(), "second");
    ASSERT_TRUE(run("CLIP_GET mine").ok());
    EXPECT_EQ(context->text_vars.at("mine"), "second");

    ProcessRequest put{"xclip", {"-selection", "clipboard", "-i"}};
    put.standard_input = "from xclip ✓";
    put.standard_output = OutputMode::Discard;
    put.timeout = 5s;
    ASSERT_TRUE(run_process(put).ok());
    std::string read;
    EXPECT_TRUE(eventually([&] {
        if (!run("CLIP_GET got").ok()) return false;
        read = context->text_vars.at("got");
        return read == "from xclip ✓";
    })) << read;
}

// Stand-ins for the dialog and notification programs: each writes its arguments, one per
// line, to a log and answers as told.
class FakeProgramsOnPath {
  public:
    FakeProgramsOnPath() {
        char pattern[] = "/tmp/dovrenik-fake-tools-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        saved_path_ = std::getenv("PATH");
        ::setenv("PATH", (folder_.string() + ":" + saved_path_).c_str(), 1);
    }
    ~FakeProgramsOnPath() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    void add(const std::string& name, const std::string& answer, int status) {
        const auto path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (folder_ / (name + ".log")).string() << "'\nprintf '%s' '" << answer
                            << "'\nexit " << status << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    void remove(const std::string& name) { std::filesystem::remove(folder_ / name); }
    std::string log(const std::string& name) {
        std::ifstream in(folder_ / (name + ".log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path folder_;
    std::string saved_path_;
};

TEST_F(DesktopStatementsX11, DialogAndNotificationProgramsGetTheirArguments) {
    FakeProgramsOnPath fakes;
    fakes.add("notify-send", "", 0);
    ASSERT_TRUE(run("NOTIFY -u low 終わり").ok());
    EXPECT_TRUE(eventually([&] {
        return fakes.log("notify-send") == "--\ndovrenik\n-u low 終わり\n";
    })) << fakes.log("notify-send");

    fakes.add("zenity", "  Taro  \n", 0);
    fakes.add("kdialog", "Hanako\n", 0);
    ASSERT_TRUE(run("PROMPT お名前は? name").ok());
    EXPECT_EQ(context->text_vars.at("name"), "Taro");
    EXPECT_EQ(fakes.log("zenity"), "--entry\n--title=dovrenik\n--text=お名前は?\n");

    fakes.add("zenity", "", 1);  // cancelled
    ASSERT_TRUE(run("PROMPT お名前は? name").ok());
    EXPECT_EQ(context->text_vars.at("name"), "Hanako");
    EXPECT_EQ(fakes.log("kdialog"), "--inputbox\nお名前は?\n--title\ndovrenik\n");

    fakes.remove("kdialog");
    if (!find_on_path("kdialog")) {
        ASSERT_TRUE(run("PROMPT お名前は? name").ok());
        EXPECT_EQ(context->text_vars.at("name"), "");
    }
}

}  // namespace
}  // namespace dovrenik
