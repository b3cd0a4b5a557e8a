#pragma once
// Serves the embedded page through the application's own URI scheme.

#include <webkit2/webkit2.h>

namespace dovrenik {

// Registers the scheme on `context` as secure and CORS-enabled; requests for another host
// than the application's own are refused.
void register_page_scheme(WebKitWebContext* context);

// Whether `uri` belongs to the application's own page origin.
bool is_app_page_uri(const char* uri);

}  // namespace dovrenik
