#pragma once
// The script injected into the application's own page before its scripts run: the
// page-side half of the command bridge, its channels and the event listeners, and the
// rewrite of links that open a new window into a call that opens them on the desktop.

#include <string>
#include <string_view>

namespace dovrenik {

// The name of the one script message handler the page posts its calls to.
inline constexpr const char* bridge_handler_name = "dovrenik";

// Answers travel back to the page as one text: 'r' + compact JSON resolves the call,
// 'e' + the error text rejects it with that text. A call whose channels sent messages
// is answered 'C' + {"<channel id>": <messages sent>, …} + '\n' + one of those two.
inline constexpr char bridge_resolve_mark = 'r';
inline constexpr char bridge_reject_mark = 'e';
inline constexpr char bridge_channels_mark = 'C';

// `window_label` is what the page reads as the label of its window; `token` goes with
// every call, so only the script that was injected into the top frame can call.
std::string bridge_script(std::string_view window_label, std::string_view token);

// The script that hands one event to the page's listeners of `name` (only to the listener
// `listener_id` when it is above 0); both texts travel as JSON string literals, so
// neither is ever evaluated as code.
std::string event_script(std::string_view name, std::string_view payload_json,
                         long long listener_id = 0);

// The script that hands message `index` of channel `id` to its page-side callback.
std::string channel_script(long long id, unsigned long long index, std::string_view payload_json);

}  // namespace dovrenik
