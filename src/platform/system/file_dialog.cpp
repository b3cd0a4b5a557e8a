/*
 * Asks the user for a file path through a desktop dialog and turns the answer into a Choice: a
 * path, an empty optional or an error. Both public choosers try portal_dialog first, which opens
 * its own bus connection, sends the request and runs a private main context until a signal
 * completes the PendingResponse. Only an Unavailable outcome leads on to fallback_dialog, which
 * runs zenity or kdialog and judges the exit code and the output. The context has to be pushed
 * before the connection and the subscription are made, because GLib delivers their signals to the
 * context that was the thread's default at that moment.
 */
#include "platform/system/file_dialog.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>

#include <fmt/format.h>

#include "platform/system/process.hpp"

namespace dovrenik::file_dialog {
namespace {

constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
// Starting the portal service on demand can take a while; the dialog itself is not timed.
constexpr int kPortalCallTimeoutMs = 30'000;

// The outer message of every failure reported here; where a cause is known it is passed along as a
// second Error.
constexpr std::string_view kNoDialogMessage =
    "ファイルダイアログを表示できませんでした（デスクトップポータルも zenity も kdialog "
    "も使用できません）";

// unique_ptr calls its deleter only for a non-null pointer, so neither deleter needs a null check.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Owns the GError that a GLib call stores through &error. GLib expects the pointer to be null
// before each call, so one instance may serve several calls only as long as none of the earlier
// ones failed.
struct ErrorPtr {
    GError* error = nullptr;
    ~ErrorPtr() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error ? error->message : "unknown error"; }
};

// The thread's own main context for as long as the dialog runs, so that the signal of
// this request is dispatched here and nowhere else.
class ThreadContext {
  public:
    ThreadContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadContext() {
        // The pop has to happen on the thread that pushed, and before the reference is given up.
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    // A copy would pop and unref the same context a second time.
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GMainContext* get() const { return context_; }

  private:
    GMainContext* context_;
};

// The session bus as the environment names it, or the per-user socket; never a bus
// started on demand (that would outlive us).
std::optional<std::string> session_bus_address() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A non-empty variable wins as it stands; the socket is looked for only without it.
    if (address != nullptr && *address != '\0') return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    // With XDG_RUNTIME_DIR=/run/user/1000 the socket is /run/user/1000/bus and the result
    // "unix:path=/run/user/1000/bus".
    std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    // Some characters have a meaning in a D-Bus address, so the path is escaped: a blank, for
    // example, becomes %20. The escaped string is allocated by GLib and is copied before it is
    // freed.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

// Builds the portal's form of a filter, (name, [(kind, pattern)]). The result is a floating
// reference that the container it is added to takes over, so each use needs a call of its own.
GVariant* filter_variant(const FileFilter& filter) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const auto& pattern : filter.patterns) {
        // Kind 0 marks a glob pattern such as "*.json"; the portal uses 1 for MIME types.
        g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
    }
    return g_variant_new("(s@a(us))", filter.name.c_str(), g_variant_builder_end(&patterns));
}

// The counter keeps the tokens of one process apart, also when two threads ask at once; the random
// part makes a clash with another token on the same connection name unlikely. The characters used
// are valid in an object path element.
std::string request_token() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return fmt::format("dovrenik_{}_{}", random() & 0xffffffu, counter.fetch_add(1));
}

// The request object path that the portal will use for `token`.
std::string request_path(GDBusConnection* connection, const std::string& token) {
    // The portal derives the path from the caller's unique name without the colon and with dots
    // turned into underscores: ":1.42" becomes "1_42", so token "t" gives ".../request/1_42/t".
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

// Filled by the signal callbacks and read by the loop in portal_dialog. Both run on the same
// thread, so no lock is needed. Code 2 is the portal's value for a request that ended in some
// other way than success or cancel, and it stays when no response arrives.
struct PendingResponse {
    bool done = false;
    guint32 code = 2;
    VariantPtr results;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
    auto* pending = static_cast<PendingResponse*>(data);
    // Only the first well-formed response counts. The type check must come before g_variant_get,
    // which requires a matching format.
    if (pending->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    // The "@" format hands out a new reference to the dictionary, which pending->results then
    // owns; it stays valid after the signal's parameters are released.
    g_variant_get(parameters, "(u@a{sv})", &pending->code, &results);
    pending->results.reset(results);
    pending->done = true;
}

// Once the bus connection is gone no response can come, so the wait is ended here with code 2 and
// no results.
void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    static_cast<PendingResponse*>(data)->done = true;
}

// Listens for the Response signal of one request path for as long as it lives. Both the connection
// and the PendingResponse must outlive it, since the callback writes through the raw pointer.
class Subscription {
  public:
    Subscription(GDBusConnection* connection, const std::string& path, PendingResponse* pending)
        : connection_(connection) {
        // The temporary string for the bus name may go after the call, as GLib keeps its own copy
        // of the match strings.
        id_ = g_dbus_connection_signal_subscribe(connection, std::string(kPortalName).c_str(),
                                                 "org.freedesktop.portal.Request", "Response",
                                                 path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                 on_response, pending, nullptr);
    }
    ~Subscription() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

  private:
    GDBusConnection* connection_;
    guint id_ = 0;
};

// Unavailable means that no portal dialog was started, and it alone allows the fallback. Cancelled
// stands for every started request that yields no usable path.
enum class PortalOutcome { Unavailable, Chosen, Cancelled };

struct PortalAnswer {
    PortalOutcome outcome = PortalOutcome::Unavailable;
    std::filesystem::path path;
};

// Runs one request from connection to answer and blocks meanwhile. The locals are destroyed in
// reverse order, so the connection goes before its context is popped.
PortalAnswer portal_dialog(bool save, const DialogRequest& request,
                           std::string_view suggested_name) {
    const FileFilter& filter = request.filter;
    PortalAnswer answer;
    auto address = session_bus_address();
    if (!address) return answer;
    ThreadContext context;
    ErrorPtr error;
    ConnectionPtr connection(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error.error));
    if (!connection) return answer;
    // Losing the bus must end this dialog, not the whole process.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

    const std::string token = request_token();
    std::string expected_path = request_path(connection.get(), token);
    PendingResponse pending;
    // Subscribed before the call is sent: a response that follows the reply at once would
    // otherwise be missed. The path can be known this early because the token is chosen here.
    auto subscription = std::make_unique<Subscription>(connection.get(), expected_path, &pending);
    // The handler holds a pointer to pending, which is destroyed before the connection, so each
    // way out below disconnects it first.
    gulong closed_handler =
        g_signal_connect(connection.get(), "closed", G_CALLBACK(on_closed), &pending);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // The portal builds the request path from this token, which is what makes expected_path match.
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    g_variant_builder_add_value(&filters, filter_variant(filter));
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
    // The filter is built a second time because the first variant now belongs to the "filters"
    // list. The portal wants current_filter to equal an entry of that list.
    g_variant_builder_add(&options, "{sv}", "current_filter", filter_variant(filter));
    if (save) {
        std::string name(suggested_name);
        g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
    }
    // The folder is sent as a zero-terminated byte string, since a path need not be valid UTF-8.
    // Without a folder the option is left out and the portal chooses.
    if (!request.folder.empty()) {
        g_variant_builder_add(&options, "{sv}", "current_folder",
                              g_variant_new_bytestring(request.folder.c_str()));
    }
    // No parent window: the portal centres the dialog on its own.
    VariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), std::string(kPortalName).c_str(), std::string(kPortalPath).c_str(),
        "org.freedesktop.portal.FileChooser", save ? "SaveFile" : "OpenFile",
        g_variant_new("(ssa{sv})", "", request.title.c_str(), &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs, nullptr, &error.error));
    // The outcome is still Unavailable here, so the caller goes on to zenity or kdialog.
    if (!reply) {
        g_signal_handler_disconnect(connection.get(), closed_handler);
        return answer;  // no portal, or no file chooser behind it
    }
    const gchar* handle = nullptr;
    // The "&o" format borrows the string from reply, which stays alive until the function returns.
    g_variant_get(reply.get(), "(&o)", &handle);
    if (handle != nullptr && expected_path != handle && !pending.done) {
        // An older portal chose its own path.
        subscription.reset();
        expected_path = handle;
        subscription = std::make_unique<Subscription>(connection.get(), expected_path, &pending);
    }
    while (!pending.done) g_main_context_iteration(context.get(), TRUE);
    g_signal_handler_disconnect(connection.get(), closed_handler);
    subscription.reset();

    // From here on the portal has accepted the request, so every exit without a path is a cancel
    // and no second dialog is opened.
    answer.outcome = PortalOutcome::Cancelled;
    if (pending.code != 0 || !pending.results) return answer;
    const gchar** uris = nullptr;
    // "^a&s" allocates only the array; the strings still belong to pending.results. That is why
    // g_free is enough for uris.
    if (!g_variant_lookup(pending.results.get(), "uris", "^a&s", &uris)) return answer;
    if (uris != nullptr && uris[0] != nullptr) {
        gchar* file_name = g_filename_from_uri(uris[0], nullptr, nullptr);
        if (file_name != nullptr) {
            answer.outcome = PortalOutcome::Chosen;
            answer.path = file_name;
            g_free(file_name);
        }
    }
    g_free(uris);
    return answer;
}

// zenity takes the name and the patterns in one argument, as "--file-filter=Name | *.a *.b".
std::string zenity_filter(const FileFilter& filter) {
    std::string text = "--file-filter=" + filter.name + " |";
    for (const auto& pattern : filter.patterns) text += " " + pattern;
    return text;
}

// kdialog takes a filter as "Name (*.a *.b)".
std::string kdialog_filter(const FileFilter& filter) {
    std::string patterns;
    for (const auto& pattern : filter.patterns) patterns += (patterns.empty() ? "" : " ") + pattern;
    return filter.name + " (" + patterns + ")";
}

// The path a save dialog starts with: the suggested name in the starting folder.
std::string suggested_path(const DialogRequest& request, std::string_view suggested_name) {
    if (request.folder.empty()) return std::string(suggested_name);
    // "/home/u" and "a.json" give "/home/u/a.json".
    return (request.folder / std::string(suggested_name)).string();
}

// True when X11 or Wayland is named in the environment; an empty variable counts as unset. It does
// not try to connect, which is why display_unreachable is still needed afterwards.
bool display_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// zenity and kdialog exit 1 both when the user cancels and when their toolkit cannot reach
// the display; only the second writes the toolkit's (untranslated) warning.
bool display_unreachable(std::string_view standard_error) {
    return standard_error.find("cannot open display") != std::string_view::npos ||
           standard_error.find("could not connect to display") != std::string_view::npos;
}

// Keeps the first line of the program's output as the cause: "a\nb" gives "a", and text without a
// line break is taken whole.
Error dialog_failed(std::string_view standard_error) {
    std::string_view first_line = standard_error.substr(0, standard_error.find('\n'));
    if (first_line.empty()) return Error(std::string(kNoDialogMessage));
    return Error(std::string(kNoDialogMessage), Error(std::string(first_line)));
}

// Runs the dialog program and maps its ending to a Choice. No time-out is set, as the user may
// take any time to decide.
Choice program_dialog(std::string program, std::vector<std::string> arguments) {
    ProcessRequest request;
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    request.standard_output = OutputMode::Capture;
    request.standard_error = OutputMode::Capture;
    auto outcome = run_process(request);
    if (!outcome) return Error(std::string(kNoDialogMessage), std::move(outcome).error());
    if (outcome->ending != ProcessEnding::Exited) return dialog_failed(outcome->standard_error);
    // 0: chosen; 1: cancelled or closed, unless the display could not be opened; anything
    // else: the dialog could not run.
    if (outcome->exit_code == 1 && !display_unreachable(outcome->standard_error)) {
        return std::optional<std::filesystem::path>{};
    }
    // Exit code 1 also gets here when the display could not be opened.
    if (outcome->exit_code != 0) return dialog_failed(outcome->standard_error);
    std::string path = std::move(outcome->standard_output);
    // Only the line break that the program adds is removed, so one that belongs to the file name
    // stays.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>(std::filesystem::path(path));
}

// Callers have to rule out Unavailable first, because it would come out as an empty choice here,
// just like a cancel.
Choice from_portal(const PortalAnswer& answer) {
    if (answer.outcome == PortalOutcome::Chosen) {
        return std::optional<std::filesystem::path>(answer.path);
    }
    return std::optional<std::filesystem::path>{};
}

// Without the portal: zenity, or kdialog where zenity is not installed (the platform check
// accepts either as enough).
template <typename ZenityArguments, typename KdialogArguments>
Choice fallback_dialog(ZenityArguments zenity_arguments, KdialogArguments kdialog_arguments) {
    // Without a display no dialog can appear, and the program would report it as a cancel.
    if (!display_named()) return Error(std::string(kNoDialogMessage));
    // With neither program installed zenity is run all the same, and the failed start supplies the
    // cause of the error.
    if (!find_on_path("zenity") && find_on_path("kdialog")) {
        return program_dialog("kdialog", kdialog_arguments());
    }
    return program_dialog("zenity", zenity_arguments());
}

}  // namespace

std::vector<std::string> zenity_open_arguments(const DialogRequest& request) {
    std::vector<std::string> arguments{"--file-selection"};
    if (!request.title.empty()) arguments.push_back("--title=" + request.title);
    // A trailing separator makes zenity open the folder rather than preselect a file.
    if (!request.folder.empty())
        arguments.push_back("--filename=" + (request.folder / "").string());
    arguments.push_back(zenity_filter(request.filter));
    return arguments;
}

std::vector<std::string> zenity_save_arguments(const DialogRequest& request,
                                               std::string_view suggested_name) {
    // --confirm-overwrite leaves the question about an existing file to the dialog, so no check
    // follows here.
    std::vector<std::string> arguments{"--file-selection", "--save", "--confirm-overwrite"};
    if (!request.title.empty()) arguments.push_back("--title=" + request.title);
    arguments.push_back("--filename=" + suggested_path(request, suggested_name));
    arguments.push_back(zenity_filter(request.filter));
    return arguments;
}

std::vector<std::string> kdialog_open_arguments(const DialogRequest& request) {
    std::vector<std::string> arguments;
    if (!request.title.empty()) arguments.insert(arguments.end(), {"--title", request.title});
    // The start folder is a positional argument ahead of the filter and cannot be left out, so "."
    // stands in for an empty one.
    const std::string folder = request.folder.empty() ? std::string(".") : request.folder.string();
    arguments.insert(arguments.end(),
                     {"--getopenfilename", folder, kdialog_filter(request.filter)});
    return arguments;
}

std::vector<std::string> kdialog_save_arguments(const DialogRequest& request,
                                                std::string_view suggested_name) {
    std::vector<std::string> arguments;
    if (!request.title.empty()) arguments.insert(arguments.end(), {"--title", request.title});
    arguments.insert(arguments.end(), {"--getsavefilename", suggested_path(request, suggested_name),
                                       kdialog_filter(request.filter)});
    return arguments;
}

Choice choose_file_to_open(const DialogRequest& request) {
    PortalAnswer answer = portal_dialog(/*save=*/false, request, {});
    // A cancel in the portal is final; falling through would show the user a second dialog.
    if (answer.outcome != PortalOutcome::Unavailable) return from_portal(answer);
    // Only the argument list of the program that is run gets built. The lambdas are called before
    // fallback_dialog returns, so capturing by reference is enough.
    return fallback_dialog([&] { return zenity_open_arguments(request); },
                           [&] { return kdialog_open_arguments(request); });
}

Choice choose_file_to_save(const DialogRequest& request, std::string_view suggested_name) {
    PortalAnswer answer = portal_dialog(/*save=*/true, request, suggested_name);
    if (answer.outcome != PortalOutcome::Unavailable) return from_portal(answer);
    return fallback_dialog([&] { return zenity_save_arguments(request, suggested_name); },
                           [&] { return kdialog_save_arguments(request, suggested_name); });
}

}  // namespace dovrenik::file_dialog
