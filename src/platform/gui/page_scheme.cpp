/*
 * Connects the web context to the embedded page files. WebKit calls serve_request for each request
 * of the scheme; it checks the origin, has serve_page_file find and unpack the file, and finishes
 * the request with either a response or an error. Each path through it must finish the request
 * exactly once, as the page would otherwise wait for an answer.
 */
#include "platform/gui/page_scheme.hpp"

#include <string>
#include <string_view>

#include "bridge/app_origin.hpp"
#include "platform/gui/gobject_ptr.hpp"
#include "platform/gui/page_files.hpp"

namespace dovrenik {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer) {
    if (!is_app_page_uri(webkit_uri_scheme_request_get_uri(request))) {
        finish_with_error(request, "not the application's page");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing path becomes "", which serve_page_file answers with index.html.
    auto file = serve_page_file(path != nullptr ? path : "");
    if (!file.ok()) {
        finish_with_error(request, file.error().message.c_str());
        return;
    }
    // The string moves to the heap because WebKit may read the stream after this function has
    // returned. GBytes wraps it without copying and deletes it when its last reference goes, so it
    // must not be freed here.
    auto* bytes = new std::string(std::move(file->bytes));
    GBytesPtr data(g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        bytes));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
    webkit_uri_scheme_response_set_content_type(response.get(), file->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

bool is_app_page_uri(const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view text(uri);
    const std::string_view origin = app_origin;
    // The origin itself, or the origin followed by a path, query or fragment; never a
    // longer host such as "localhost.example".
    if (!text.starts_with(origin)) return false;
    if (text.size() == origin.size()) return true;
    const char next = text[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

void register_page_scheme(WebKitWebContext* context) {
    const std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure registration keeps WebKit from treating the page as insecure content; CORS
    // registration lets cross-origin requests to the scheme be made under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace dovrenik
