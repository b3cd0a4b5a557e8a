#pragma once
// The script injected into the application's own page before its scripts run: the
// page-side half of the command bridge and the event listeners.

#include <string>
#include <string_view>

namespace dovrenik {

// The name of the one script message handler the page posts its calls to.
inline constexpr const char* bridge_handler_name = "dovrenik";

// Answers travel back to the page as one text: 'r' + compact JSON resolves the call,
// 'e' + the error text rejects it with that text.
inline constexpr char bridge_resolve_mark = 'r';
inline constexpr char bridge_reject_mark = 'e';

// `window_label` is what the page reads as the label of its window.
std::string bridge_script(std::string_view window_label);

// The script that hands one event to the page's listeners; both texts travel as JSON
// string literals, so neither is ever evaluated as code.
std::string event_script(std::string_view name, std::string_view payload_json);

}  // namespace dovrenik
