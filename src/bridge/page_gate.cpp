/*
 * Sends each page call to the router or to a plugin handler and passes the answer to reply.
 * Refusals are answered directly, without channel counts; a granted plugin call moves its request
 * into a blocking task that runs the handler, closes the channels and then replies. The permission
 * test precedes the registry lookup, so an ungranted name gets the same refusal whether or not a
 * handler exists.
 */
#include "bridge/page_gate.hpp"

#include <exception>

#include <fmt/format.h>

#include "bridge/page_permissions.hpp"
#include "common/task_pool.hpp"

namespace dovrenik {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Turns an exception into an error answer so that the task still goes on to close the channels and
// reply.
Result<nlohmann::json> run_handler(const PluginHandler& handler, const PluginRequest& request) {
    try {
        return handler(request);
    } catch (const std::exception& failure) {
        return make_error(fmt::format("内部エラー: {}", failure.what()));
    } catch (...) {
        return make_error("内部エラー");
    }
}

}  // namespace

std::string not_allowed_text(std::string_view name) {
    return fmt::format("Command {} not allowed by ACL", name);
}

std::string not_supported_text(std::string_view name) {
    return fmt::format("{} is not supported", name);
}

void PageGate::handle_page_call(PageCaller caller, std::string name, std::string args_json,
                                ChannelTransport channels, PageReply reply) {
    if (!name.starts_with(plugin_prefix)) {
        router_.handle_from(caller.label, std::move(name), std::move(args_json),
                            [reply = std::move(reply)](Result<std::string> answer) {
                                reply(std::move(answer), {});
                            });
        return;
    }
    if (!page_permission_allows(name, caller.label, caller.own_page)) {
        reply(make_error(not_allowed_text(name)), {});
        return;
    }
    const std::shared_ptr<const PluginHandler> handler = plugins_.find(name);
    if (handler == nullptr) {
        reply(make_error(not_supported_text(name)), {});
        return;
    }
    PluginRequest request;
    request.name = std::move(name);
    request.label = std::move(caller.label);
    // Text that does not parse gives a discarded value instead of an exception. It becomes an
    // empty object, so the handler sees absent arguments.
    request.args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (request.args.is_discarded()) request.args = nlohmann::json::object();
    request.channels = std::make_shared<CallChannels>(std::move(channels));
    // The thread owns what it runs: the gate and its registry may be gone before it starts.
    TaskPool::spawn_blocking(
        [handler, request = std::move(request), reply = std::move(reply)]() mutable {
            Result<nlohmann::json> answer = run_handler(*handler, request);
            // Closed before replying, because a sender that the handler passed on could otherwise
            // still raise the counts.
            auto counts = request.channels->close();
            if (answer.ok()) {
                // Invalid UTF-8 is replaced, since a throwing dump here would be outside
                // run_handler's catch.
                reply(answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                      std::move(counts));
            } else {
                reply(std::move(answer).error(), std::move(counts));
            }
        });
}

}  // namespace dovrenik
