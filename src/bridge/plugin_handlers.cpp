/*
 * Looks up plugin handlers and gives them senders that number the messages of each channel. A
 * request argument yields a channel id, the id yields a sender from the call's shared
 * CallChannels, and each send takes the next index under its mutex. close takes the same mutex, so
 * a message is either counted or dropped.
 */
#include "bridge/plugin_handlers.hpp"

#include <fmt/format.h>

namespace dovrenik {

constexpr std::string_view channel_key = "__dovrenikChannel";

ChannelSend CallChannels::sender(std::int64_t id) {
    {
        std::lock_guard lock(mutex_);
        // Registers the channel even if nothing is sent, so close reports it with 0. A second
        // sender for the same id continues the count.
        sent_.try_emplace(id, 0);
    }
    // Captures a bare this, so the CallChannels must outlive the sender; PluginRequest::channel
    // adds the shared pointer for that.
    return [this, id](const nlohmann::json& message) {
        // The index is taken and the message handed on under one lock, so the transport
        // sees every channel's messages in index order.
        std::lock_guard lock(mutex_);
        if (closed_ || !transport_) return;
        const std::uint64_t index = sent_[id]++;
        // The transport runs with mutex_ held, so it must not call a sender or close of the same
        // call.
        transport_(id, index,
                   message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    };
}

std::vector<ChannelCount> CallChannels::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::vector<ChannelCount> counts;
    for (const auto& [id, sent] : sent_) counts.push_back({id, sent});
    return counts;
}

std::optional<std::int64_t> channel_id_of(const nlohmann::json& value) {
    // Exactly one key is required: {"__dovrenikChannel": 7} gives 7, while an extra key, 7.5 or
    // "7" gives none.
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    const auto found = value.find(channel_key);
    if (found == value.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

ChannelSend PluginRequest::channel(std::string_view arg_key) const {
    if (channels && args.is_object()) {
        const auto found = args.find(arg_key);
        if (found != args.end()) {
            if (auto id = channel_id_of(*found)) {
                // The sender keeps the call's channels alive for as long as it is held.
                return [channels = channels, send = channels->sender(*id)](
                           const nlohmann::json& message) { send(message); };
            }
        }
    }
    return [](const nlohmann::json&) {};
}

Result<std::string> PluginRequest::text_argument(std::string_view key) const {
    if (args.is_object()) {
        const auto found = args.find(key);
        if (found != args.end() && found->is_string() && !found->get<std::string>().empty()) {
            return found->get<std::string>();
        }
    }
    return make_error(
        fmt::format("invalid args `{}` for command `{}`: a non-empty text is required", key, name));
}

void PluginRegistry::add(std::string name, PluginHandler handler) {
    handlers_.insert_or_assign(std::move(name),
                               std::make_shared<const PluginHandler>(std::move(handler)));
}

std::shared_ptr<const PluginHandler> PluginRegistry::find(std::string_view name) const {
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : found->second;
}

}  // namespace dovrenik
