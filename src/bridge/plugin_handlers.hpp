#pragma once
// The framework operations a page may call by a "plugin:" name, each answered by one
// handler, and the channels through which a handler sends ordered messages to a callback
// that the page passed among the call's arguments.
//
// A page-side function argument arrives as {"__dovrenikChannel": <id>}; the handler asks
// the request for a sender by the argument's key. Handlers run off the GUI main thread,
// may block for as long as they need, and answer a JSON value or an error text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace dovrenik {

// Sends one message to a page-side callback. Thread-safe; messages keep the order in
// which the calls to the sender were made.
using ChannelSend = std::function<void(const nlohmann::json& message)>;

// How the native side reaches a channel of the calling page: message `index` (0, 1, …)
// of channel `id`, its payload as JSON text. Any thread; called in index order per
// channel.
using ChannelTransport =
    std::function<void(std::int64_t id, std::uint64_t index, std::string payload_json)>;

// How many messages each channel of one call has sent; the page drops a channel once the
// call has settled and that many messages have arrived.
struct ChannelCount {
    std::int64_t id = 0;
    std::uint64_t sent = 0;
};

// The channels of one call. Once closed (when the call is answered) they send nothing
// more, so the counts handed to the page are final.
class CallChannels {
  public:
    explicit CallChannels(ChannelTransport transport) : transport_(std::move(transport)) {}

    ChannelSend sender(std::int64_t id);
    std::vector<ChannelCount> close();

  private:
    std::mutex mutex_;
    ChannelTransport transport_;
    std::map<std::int64_t, std::uint64_t> sent_;
    bool closed_ = false;
};

// The channel id an argument value carries, or none when it is not a channel.
std::optional<std::int64_t> channel_id_of(const nlohmann::json& value);

struct PluginRequest {
    std::string name;   // the full operation name, "plugin:shell|open"
    std::string label;  // the calling window
    nlohmann::json args = nlohmann::json::object();
    std::shared_ptr<CallChannels> channels;

    // The sender of the channel passed under `arg_key`; one that sends nothing when the
    // call has no channel there.
    ChannelSend channel(std::string_view arg_key) const;

    // The non-empty text argument `key`, or the argument error that names it.
    Result<std::string> text_argument(std::string_view key) const;
};

using PluginHandler = std::function<Result<nlohmann::json>(const PluginRequest&)>;

// Handlers by full operation name. Filled during start-up, before the first page call;
// read-only afterwards, so lookups need no lock. A call holds its handler for as long as
// it runs: a handler's thread may still be running when the registry's owner has gone.
class PluginRegistry {
  public:
    void add(std::string name, PluginHandler handler);
    std::shared_ptr<const PluginHandler> find(std::string_view name) const;

  private:
    std::map<std::string, std::shared_ptr<const PluginHandler>, std::less<>> handlers_;
};

inline void register_plugin_handler(PluginRegistry& registry, std::string name,
                                    PluginHandler handler) {
    registry.add(std::move(name), std::move(handler));
}

}  // namespace dovrenik
