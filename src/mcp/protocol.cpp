#include "mcp/protocol.hpp"

#include <array>

#include <fmt/format.h>

#include "mcp/json_text_scan.hpp"

namespace dovrenik::mcp {

namespace {

using nlohmann::json;

// How the reader names a value of the wrong kind in its description.
std::string describe_kind(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            return fmt::format("string {}", dump_compact(value));
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

RequestReadError not_request(std::string description) {
    return RequestReadError{RequestFault::NotRequest, std::move(description)};
}

std::optional<json> present(json value) {
    if (value.is_null()) return std::nullopt;
    return value;
}

// The id as sent; none when it is null.
std::optional<std::string> id_text(std::string_view body, const json& parsed_id,
                                   std::size_t array_index) {
    if (parsed_id.is_null()) return std::nullopt;
    auto text = top_level_member_text(body, "id", array_index);
    return text ? std::move(text) : std::optional<std::string>(dump_compact(parsed_id));
}

constexpr std::array<std::string_view, 4> kKnownKeys = {"jsonrpc", "method", "params", "id"};

// Counts, per known key of the top-level object, how often the parser met it; a parsed
// object has already kept only one value per key, so duplicates must be seen on the way.
struct KeyCounter {
    std::array<int, 4> seen{};
    std::optional<std::string_view> duplicate;
};

}  // namespace

std::string dump_compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::variant<JsonRpcRequest, RequestReadError> read_json_rpc_request(std::string_view body) {
    if (auto unsafe = find_unsafe_json_text(body)) {
        return RequestReadError{RequestFault::NotJson, *unsafe};
    }
    KeyCounter counter;
    json parsed;
    try {
        parsed = json::parse(
            body.begin(), body.end(),
            [&counter](int depth, json::parse_event_t event, json& value) {
                if (event == json::parse_event_t::key && depth == 1) {
                    const auto& key = value.get_ref<const std::string&>();
                    for (std::size_t i = 0; i < kKnownKeys.size(); ++i) {
                        if (key == kKnownKeys[i] && ++counter.seen[i] == 2 && !counter.duplicate) {
                            counter.duplicate = kKnownKeys[i];
                        }
                    }
                }
                return true;
            });
    } catch (const json::exception& error) {
        return RequestReadError{RequestFault::NotJson, error.what()};
    }

    if (parsed.is_array()) {
        // Elements are taken in order, so a short array is refused where it runs out.
        auto length_error = [&parsed] {
            return not_request(
                fmt::format("invalid length {}, expected struct JsonRpcRequest with 4 elements",
                            parsed.size()));
        };
        for (std::size_t i = 0; i < 2; ++i) {
            if (i >= parsed.size()) return length_error();
            if (!parsed[i].is_string()) {
                return not_request(
                    fmt::format("invalid type: {}, expected a string", describe_kind(parsed[i])));
            }
        }
        if (parsed.size() != 4) return length_error();
        return JsonRpcRequest{parsed[0].get<std::string>(), parsed[1].get<std::string>(),
                              present(parsed[2]), id_text(body, parsed[3], 3)};
    }
    if (!parsed.is_object()) {
        return not_request(
            fmt::format("invalid type: {}, expected struct JsonRpcRequest", describe_kind(parsed)));
    }
    if (counter.duplicate) {
        return not_request(fmt::format("duplicate field `{}`", *counter.duplicate));
    }

    JsonRpcRequest request;
    for (std::string_view key : {"jsonrpc", "method"}) {
        auto found = parsed.find(key);
        if (found == parsed.end()) return not_request(fmt::format("missing field `{}`", key));
        if (!found->is_string()) {
            return not_request(
                fmt::format("{}: invalid type: {}, expected a string", key, describe_kind(*found)));
        }
        (key == "jsonrpc" ? request.jsonrpc : request.method) = found->get<std::string>();
    }
    if (auto found = parsed.find("params"); found != parsed.end()) request.params = present(*found);
    if (auto found = parsed.find("id"); found != parsed.end()) {
        request.id = id_text(body, *found, 0);
    }
    return request;
}

namespace {

std::string write_response(const std::optional<std::string>& id, std::string_view member,
                           const std::string& member_json) {
    std::string out;
    out.reserve(member_json.size() + 48);
    out += R"({"jsonrpc":"2.0",")";
    out += member;
    out += "\":";
    out += member_json;
    out += R"(,"id":)";
    out += id ? *id : std::string("null");
    out += '}';
    return out;
}

}  // namespace

std::string write_json_rpc_result(const std::optional<std::string>& id, const json& result) {
    return write_response(id, "result", dump_compact(result));
}

std::string write_json_rpc_error(const std::optional<std::string>& id, const RpcError& error) {
    std::string member =
        fmt::format(R"({{"code":{},"message":{}}})", error.code, dump_compact(json(error.message)));
    return write_response(id, "error", member);
}

}  // namespace dovrenik::mcp
