#pragma once
// The framework operations that pages may call, resolved from config/permissions when the
// application is built: one row per allowed operation, sorted by name, with the window
// labels it is granted to and whether only the application's own pages may use it.
// There are no denied rows and no scopes: an operation without a row is refused.

#include <span>
#include <string_view>

namespace dovrenik {

struct PagePermission {
    std::string_view name;  // "plugin:window|start_dragging"
    std::span<const std::string_view> windows;
    bool own_pages_only = true;  // the local context: pages the application serves itself
};

// Generated at build time.
std::span<const PagePermission> page_permissions();

// The row of `name`, or null (a binary search of the sorted rows).
const PagePermission* find_page_permission(std::string_view name);

// Whether the window `label` may call the operation `name`; `own_page` tells whether the
// caller is a page of the application's own origin.
bool page_permission_allows(std::string_view name, std::string_view label, bool own_page);

}  // namespace dovrenik
