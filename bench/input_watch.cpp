// What the X server does with the desktop's input, for the benchmarks that judge a replay
// from outside the program under test: one line on standard output per device event, in
// the server's order and with the server's own time stamp (milliseconds), through the
// RECORD extension. Not a benchmark itself; bench/page/stop_bench.mjs runs it.
//
//   M <time> <x> <y>          the pointer moved to (x, y) of the root window
//   K <time> <keycode> <0|1>  a key released (0) or pressed (1)
//   B <time> <button> <0|1>   a button released or pressed
//   N <time>                  the server's time now, answered to each line of input
//   READY                     once the server records everything
//
// Events come in blocks of about a kilobyte when the server flushes them, so a line may
// come a little after its event; the time stamps are the server's and stay exact.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Watch {
    bool started = false;
};

std::uint32_t read_u32(const unsigned char* bytes, bool swapped) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return swapped ? __builtin_bswap32(value) : value;
}

std::int16_t read_i16(const unsigned char* bytes, bool swapped) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    if (swapped) value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
    return static_cast<std::int16_t>(value);
}

void on_record(XPointer closure, XRecordInterceptData* data) {
    auto& watch = *reinterpret_cast<Watch*>(closure);
    if (data->category == XRecordStartOfData) {
        watch.started = true;
    } else if (data->category == XRecordFromServer && data->data_len * 4 >= 32) {
        const unsigned char* event = data->data;
        const bool swapped = data->client_swapped != 0;
        const unsigned type = event[0] & 0x7f;
        const unsigned long time = read_u32(event + 4, swapped);
        switch (type) {
            case KeyPress:
            case KeyRelease:
                std::printf("K %lu %u %d\n", time, event[1], type == KeyPress ? 1 : 0);
                break;
            case ButtonPress:
            case ButtonRelease:
                std::printf("B %lu %u %d\n", time, event[1], type == ButtonPress ? 1 : 0);
                break;
            case MotionNotify:
                std::printf("M %lu %d %d\n", time, read_i16(event + 20, swapped),
                            read_i16(event + 22, swapped));
                break;
            default:
                break;
        }
    }
    XRecordFreeData(data);
}

// The server's time: a property of our own window changed, and the time of its notice.
unsigned long server_now(Display* display, Window window, Atom property) {
    const unsigned char nothing = 0;
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, &nothing, 0);
    XEvent event;
    for (;;) {
        XWindowEvent(display, window, PropertyChangeMask, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == property) {
            return event.xproperty.time;
        }
    }
}

}  // namespace

int main() {
    Display* control = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    Display* clock = XOpenDisplay(nullptr);
    if (control == nullptr || data == nullptr || clock == nullptr) {
        std::fputs("input_watch: cannot open the display\n", stderr);
        return 1;
    }
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        std::fputs("input_watch: no RECORD extension\n", stderr);
        return 1;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    Watch watch;
    if (context == 0 ||
        !XRecordEnableContextAsync(data, context, on_record, reinterpret_cast<XPointer>(&watch))) {
        std::fputs("input_watch: cannot record\n", stderr);
        return 1;
    }
    XFlush(data);

    const Window window = XCreateSimpleWindow(clock, DefaultRootWindow(clock), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(clock, window, PropertyChangeMask);
    const Atom property = XInternAtom(clock, "DOVRENIK_INPUT_WATCH", False);

    bool ready_told = false;
    for (;;) {
        XRecordProcessReplies(data);
        if (watch.started && !ready_told) {
            std::puts("READY");
            ready_told = true;
        }
        std::fflush(stdout);
        std::array<pollfd, 2> watched{pollfd{ConnectionNumber(data), POLLIN, 0},
                                      pollfd{STDIN_FILENO, POLLIN, 0}};
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) break;
            for (ssize_t index = 0; index < count; ++index) {
                if (buffer[index] != '\n') continue;
                std::printf("N %lu\n", server_now(clock, window, property));
            }
        }
        if (watched[0].revents & (POLLERR | POLLHUP)) break;
    }
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XCloseDisplay(clock);
    XCloseDisplay(data);
    XCloseDisplay(control);
    return 0;
}
