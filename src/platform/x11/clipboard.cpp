#include "platform/x11/clipboard.hpp"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>

#include "platform/x11/x11_display.hpp"

namespace dovrenik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds reply_wait{2000};

struct Atoms {
    Atom clipboard;
    Atom utf8_string;
    Atom targets;
    Atom incr;
    Atom property;

    explicit Atoms(Display* display)
        : clipboard(XInternAtom(display, "CLIPBOARD", False)),
          utf8_string(XInternAtom(display, "UTF8_STRING", False)),
          targets(XInternAtom(display, "TARGETS", False)),
          incr(XInternAtom(display, "INCR", False)),
          property(XInternAtom(display, "DOVRENIK_CLIPBOARD", False)) {}
};

Window make_hidden_window(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

// Waits for an event of `type` on `window`, up to `deadline`.
bool wait_for_event(Display* display, Window window, int type, XEvent& event,
                    Clock::time_point deadline) {
    while (true) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

struct PropertyValue {
    bool read = false;
    Atom type = None;
    std::string bytes;
};

PropertyValue take_property(Display* display, Window window, Atom property) {
    PropertyValue value;
    long offset = 0;
    while (true) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType,
                               &type, &format, &count, &remaining, &data) != Success) {
            return value;
        }
        value.type = type;
        if (data != nullptr) {
            const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
            value.bytes.append(reinterpret_cast<const char*>(data), count * unit);
            XFree(data);
        }
        if (remaining == 0 || format == 0) break;
        offset += static_cast<long>(count * (format / 8) / 4);
    }
    XDeleteProperty(display, window, property);
    value.read = true;
    return value;
}

std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    for (unsigned char byte : text) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// One conversion of the CLIPBOARD to `target`, INCR transfers included.
std::optional<std::string> convert(Display* display, Window window, const Atoms& atoms,
                                   Atom target) {
    XConvertSelection(display, atoms.clipboard, target, atoms.property, window, CurrentTime);
    XFlush(display);
    XEvent event{};
    if (!wait_for_event(display, window, SelectionNotify, event, Clock::now() + reply_wait)) {
        return std::nullopt;
    }
    if (event.xselection.property == None) return std::nullopt;
    PropertyValue value = take_property(display, window, atoms.property);
    if (!value.read) return std::nullopt;
    if (value.type != atoms.incr) return value.bytes;
    // INCR: the owner writes chunks, each after we deleted the previous; an empty chunk
    // ends the transfer.
    std::string text;
    while (true) {
        XFlush(display);
        const auto deadline = Clock::now() + reply_wait;
        bool chunk_ready = false;
        while (!chunk_ready) {
            if (!wait_for_event(display, window, PropertyNotify, event, deadline)) {
                return std::nullopt;
            }
            chunk_ready =
                event.xproperty.atom == atoms.property && event.xproperty.state == PropertyNewValue;
        }
        PropertyValue chunk = take_property(display, window, atoms.property);
        if (!chunk.read) return std::nullopt;
        if (chunk.bytes.empty()) return text;
        text += chunk.bytes;
    }
}

}  // namespace

class X11Clipboard::Owner {
  public:
    static std::unique_ptr<Owner> open() {
        DisplayPtr display = open_default_display();
        if (!display) return nullptr;
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
        return std::unique_ptr<Owner>(new Owner(std::move(display), wake[0], wake[1]));
    }

    ~Owner() {
        finishing_.store(true);
        wake();
        if (thread_.joinable()) thread_.join();
        ::close(wake_read_);
        ::close(wake_write_);
        XDestroyWindow(display_.get(), window_);
    }

    bool set_text(std::string_view text) {
        std::unique_lock lock(mutex_);
        pending_ = std::string(text);
        const std::uint64_t request = ++requested_;
        wake();
        changed_.wait_for(lock, reply_wait, [&] { return answered_ >= request; });
        return answered_ >= request && owned_;
    }

  private:
    Owner(DisplayPtr display, int wake_read, int wake_write)
        : display_(std::move(display)),
          atoms_(display_.get()),
          window_(make_hidden_window(display_.get())),
          wake_read_(wake_read),
          wake_write_(wake_write) {
        XFlush(display_.get());
        thread_ = std::thread([this] { serve(); });
    }

    void wake() {
        const char byte = 1;
        (void)!::write(wake_write_, &byte, 1);
    }

    // All requests to this connection are made here, on the owner's own thread.
    void serve() {
        Display* display = display_.get();
        while (!finishing_.load()) {
            take_pending_text();
            while (XPending(display) > 0) {
                XEvent event{};
                XNextEvent(display, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == SelectionClear &&
                    event.xselectionclear.selection == atoms_.clipboard) {
                    // Another client owns the clipboard now; our text is no longer served.
                    std::lock_guard lock(mutex_);
                    owned_ = false;
                    served_.clear();
                }
            }
            pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0},
                                     {wake_read_, POLLIN, 0}};
            ::poll(descriptors, 2, -1);
            char drain[64];
            while (::read(wake_read_, drain, sizeof drain) > 0) {
            }
        }
    }

    void take_pending_text() {
        std::lock_guard lock(mutex_);
        if (answered_ == requested_) return;
        Display* display = display_.get();
        served_ = std::move(pending_);
        XSetSelectionOwner(display, atoms_.clipboard, window_, CurrentTime);
        owned_ = XGetSelectionOwner(display, atoms_.clipboard) == window_;
        answered_ = requested_;
        changed_.notify_all();
    }

    void answer(const XSelectionRequestEvent& request) {
        Display* display = display_.get();
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Obsolete clients name no property: the target doubles as one.
        const Atom property = request.property != None ? request.property : request.target;
        std::string text;
        bool owned = false;
        {
            std::lock_guard lock(mutex_);
            text = served_;
            owned = owned_;
        }
        const auto largest = static_cast<std::size_t>(XExtendedMaxRequestSize(display) > 0
                                                          ? XExtendedMaxRequestSize(display)
                                                          : XMaxRequestSize(display)) *
                                 4 -
                             64;
        if (owned && request.selection == atoms_.clipboard) {
            if (request.target == atoms_.targets) {
                const Atom offered[] = {atoms_.targets, atoms_.utf8_string};
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
                reply.property = property;
            } else if (request.target == atoms_.utf8_string && text.size() <= largest) {
                XChangeProperty(display, request.requestor, property, atoms_.utf8_string, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
                reply.property = property;
            }
        }
        XEvent event{};
        event.xselection = reply;
        XSendEvent(display, request.requestor, False, NoEventMask, &event);
        XFlush(display);
    }

    DisplayPtr display_;
    Atoms atoms_;
    Window window_;
    int wake_read_;
    int wake_write_;
    std::atomic<bool> finishing_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;
    std::string served_;
    bool owned_ = false;
    std::uint64_t requested_ = 0;
    std::uint64_t answered_ = 0;
    std::thread thread_;
};

X11Clipboard::X11Clipboard() = default;
X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::set_text(std::string_view text) {
    std::lock_guard lock(owner_mutex_);
    if (!owner_) owner_ = Owner::open();
    return owner_ && owner_->set_text(text);
}

std::string X11Clipboard::text() {
    // A connection of its own for each read, so a read never waits behind the owner.
    DisplayPtr display = open_default_display();
    if (!display) return std::string();
    const Atoms atoms(display.get());
    const Window window = make_hidden_window(display.get());
    std::string text;
    if (auto utf8 = convert(display.get(), window, atoms, atoms.utf8_string)) {
        text = std::move(*utf8);
    } else if (auto latin1 = convert(display.get(), window, atoms, XA_STRING)) {
        text = latin1_to_utf8(*latin1);
    }
    XDestroyWindow(display.get(), window);
    return text;
}

}  // namespace dovrenik
