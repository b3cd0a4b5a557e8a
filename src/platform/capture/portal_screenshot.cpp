/*
 * Takes a screenshot by asking the desktop portal over the session bus and waiting for its answer.
 * The call itself returns only a request handle; the picture's URI comes later in a Response
 * signal, which a main context private to the calling thread delivers into a Response on the
 * stack. The file behind the URI is then read, deleted and decoded. PortalCapture puts this behind
 * the capture interface and cuts the requested area out of the whole desktop, so every capture is
 * a complete round trip.
 */
#include "platform/capture/portal_screenshot.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "engine/image/png_image.hpp"

namespace dovrenik::capture {
namespace {

constexpr guint kResponseTimeoutMs = 30000;  // the portal may ask the user first

// Frees the GError when the scope ends. GLib wants the pointer to be null when a call starts, so
// one holder can serve several calls only if the function returns after the first failure.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error ? error->message : ""; }
};

// Runs a private main context on this thread for as long as the object lives, so that the
// portal's signal is delivered here and not to the application's loop.
class PrivateContext {
  public:
    // GDBus delivers a signal to the context that was the thread's default at the time of
    // subscribing, so this object has to exist before any subscription is made.
    PrivateContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~PrivateContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    GMainContext* get() const { return context_; }

  private:
    GMainContext* context_;
};

// Filled by the callbacks and polled by the waiting loop. The code starts out nonzero, so a
// response that was never filled in cannot pass for success.
struct Response {
    bool arrived = false;
    bool timed_out = false;
    guint32 code = 2;
    std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
    auto* response = static_cast<Response*>(data);
    GVariant* results = nullptr;
    // The `@` hands over a reference to the dictionary, which is released below. `&s` only borrows
    // the string from it, so the URI is copied before that release.
    g_variant_get(parameters, "(u@a{sv})", &response->code, &results);
    const gchar* uri = nullptr;
    if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) response->uri = uri;
    if (results) g_variant_unref(results);
    response->arrived = true;
}

gboolean on_timeout(gpointer data) {
    static_cast<Response*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

Result<RgbaImage> decode_screenshot(const std::string& bytes) {
    Result<RgbaImage> decoded =
        decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!decoded.ok()) {
        Error failure = std::move(decoded).error();
        return Error(fmt::format("スクリーンショットを読み込めません: {}", failure.message),
                     failure);
    }
    RgbaImage image = std::move(decoded).value();
    // The capture is opaque whatever the file says.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

class PortalCapture final : public CaptureLayer {
  public:
    // With the size left empty, callers cannot learn the desktop's dimensions until a capture has
    // been made.
    Result<std::vector<MonitorInfo>> list_monitors() override {
        return std::vector<MonitorInfo>{MonitorInfo{0, 0, std::nullopt, std::nullopt, 0}};
    }
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea& area) override {
        RgbaImage desktop = TRY(take_portal_screenshot());
        return cut_monitor_area(desktop, area);
    }
};

}  // namespace

Result<RgbaImage> take_portal_screenshot() {
    PrivateContext context;
    ErrorHolder failure;
    // `context` is declared before the bus, so it is destroyed after the bus reference has been
    // released.
    GDBusConnection* raw_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
    if (!raw_bus)
        return make_error(fmt::format("セッションバスに接続できません: {}", failure.text()));
    std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus(raw_bus, g_object_unref);

    // The request object's path is known in advance from our bus name and a token, so the
    // answer can be awaited before the call is made.
    std::string sender = g_dbus_connection_get_unique_name(bus.get()) + 1;
    // The leading colon was skipped above and dots are not allowed in an object path element: the
    // bus name ":1.42" becomes "1_42".
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    // A random token gives each request its own path, so a late answer to an earlier request is
    // not taken for this one.
    const std::string token = fmt::format("dovrenik_{}", std::random_device{}());
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

    // The subscription and the timer both keep this object's address, so every return below has to
    // come after they have been removed.
    Response response;
    auto subscribe = [&](const std::string& object_path) {
        return g_dbus_connection_signal_subscribe(
            bus.get(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request",
            "Response", object_path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
            &response, nullptr);
    };
    // Subscribing before the call closes the gap in which a quick portal could answer unheard.
    guint subscription = subscribe(path);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    // The 10 seconds cover only the reply that carries the handle; the wait for the screenshot has
    // its own timer. The call takes over the floating parameters, so they are not released here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Screenshot", "Screenshot", g_variant_new("(sa{sv})", "", &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &failure.error);
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        return make_error(fmt::format("スクリーンショットを要求できません: {}", failure.text()));
    }
    const gchar* handle = nullptr;
    // `handle` points into `reply`, which therefore has to live until the path has been compared
    // and copied.
    g_variant_get(reply, "(&o)", &handle);
    if (handle && path != handle) {
        // Older portals choose the path themselves.
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        path = handle;
        subscription = subscribe(path);
    }
    g_variant_unref(reply);

    // The timer is attached to the same private context, because the loop below blocks in that
    // context and would not wake for a source elsewhere.
    GSource* timer = g_timeout_source_new(kResponseTimeoutMs);
    g_source_set_callback(timer, on_timeout, &response, nullptr);
    g_source_attach(timer, context.get());
    while (!response.arrived && !response.timed_out) g_main_context_iteration(context.get(), TRUE);
    // Destroying a source that has already fired does no harm, and the reference from its creation
    // has to be dropped in either case.
    g_source_destroy(timer);
    g_source_unref(timer);
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);

    if (!response.arrived) return make_error("スクリーンショットの応答がありません");
    if (response.code != 0 || response.uri.empty()) {
        return make_error("スクリーンショットが取得できませんでした");
    }
    // Gives a newly allocated local path, or null when the URI does not name a local file.
    gchar* file_name = g_filename_from_uri(response.uri.c_str(), nullptr, nullptr);
    if (!file_name) return make_error("スクリーンショットのファイルが分かりません");
    std::string name(file_name);
    g_free(file_name);
    std::ifstream file(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // The file exists only because we asked for it; polling would otherwise fill the
    // user's pictures folder.
    unlink(name.c_str());
    // Decoding comes after the removal, so a picture that cannot be decoded leaves no file behind
    // either.
    return decode_screenshot(bytes);
}

std::unique_ptr<CaptureLayer> make_portal_capture() { return std::make_unique<PortalCapture>(); }

}  // namespace dovrenik::capture
