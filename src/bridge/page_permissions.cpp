/*
 * Answers permission questions from the generated table. The binary search relies on the rows
 * being sorted by name in string_view order.
 */
#include "bridge/page_permissions.hpp"

#include <algorithm>

namespace dovrenik {

const PagePermission* find_page_permission(std::string_view name) {
    const auto rows = page_permissions();
    const auto found = std::lower_bound(
        rows.begin(), rows.end(), name,
        [](const PagePermission& row, std::string_view wanted) { return row.name < wanted; });
    // lower_bound gives the first row not less than the name, which may be another name or the
    // end.
    return found != rows.end() && found->name == name ? &*found : nullptr;
}

bool page_permission_allows(std::string_view name, std::string_view label, bool own_page) {
    const PagePermission* row = find_page_permission(name);
    if (row == nullptr || (row->own_pages_only && !own_page)) return false;
    return std::find(row->windows.begin(), row->windows.end(), label) != row->windows.end();
}

}  // namespace dovrenik
