/*
 * Turns a request body into a JsonRpcRequest or a refusal that carries its kind, and writes the
 * two forms of answer. Reading passes three gates in order: the scan of the raw text, the one-pass
 * tree reader, then the checks on the member kinds that reader noted. The id takes a path of its
 * own: its text is cut from the body, not from the parsed tree, and the writers paste it back as
 * it is. Both writers go through one function, so a result and an error keep the same key order.
 */
#include "mcp/protocol.hpp"

#include <array>

#include <fmt/format.h>

#include "mcp/json_text_scan.hpp"
#include "mcp/request_tree_reader.hpp"

namespace dovrenik::mcp {

namespace {

using nlohmann::json;

// How the reader names a value of the wrong kind in its description.
std::string describe_kind(const json& value) {
    // Scalars are shown with their value, containers only named, since the reader keeps them
    // empty. A string goes through dump_compact, so invalid UTF-8 in it does not throw while the
    // refusal is being built.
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

// A byte-order mark: JSON text must not begin with one (RFC 8259), but a parser may pass
// over it, as this one does, once; the id is then read after it too.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view after_byte_order_mark(std::string_view body) {
    return body.starts_with(kByteOrderMark) ? body.substr(kByteOrderMark.size()) : body;
}

RequestReadError not_request(std::string description) {
    return RequestReadError{RequestFault::NotRequest, std::move(description)};
}

// The id as sent; none when it is null or absent.
std::optional<std::string> id_text(std::string_view body, const TopMember& id,
                                   std::size_t array_index) {
    // A null id and a missing one become the same here, so both are answered with a null id.
    if (id.seen == 0 || id.shape.is_null()) return std::nullopt;
    return top_level_member_text(body, "id", array_index);
}

std::optional<json> take_params(RequestTree& tree) {
    const TopMember& params = tree.members[kParamsSlot];
    // The last test covers a `params` that came but was not built because keep_params is off. The
    // tree is moved out, so this is called once per tree.
    if (params.seen == 0 || params.shape.is_null() || tree.params.is_null()) return std::nullopt;
    return std::move(tree.params);
}

}  // namespace

std::string dump_compact(const json& value) {
    // An indent of -1 gives the one-line form, and false leaves non-ASCII text unescaped. The
    // replace handler writes U+FFFD where the default one would throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::variant<JsonRpcRequest, RequestReadError> read_json_rpc_request(
    std::string_view body, const RequestReadOptions& options) {
    if (auto unsafe = find_unsafe_json_text(body)) {
        return RequestReadError{RequestFault::NotJson, *unsafe};
    }
    RequestTree tree = read_request_tree(
        body, ParamsShape{options.keep_params, options.params_object_levels}, options.budget);
    // When the budget ends the parse, the reader leaves parse_error empty, so this flag is the
    // only sign that the tree is incomplete.
    if (tree.over_budget) return RequestReadError{RequestFault::OverBudget, "no memory to spare"};
    if (tree.parse_error) return RequestReadError{RequestFault::NotJson, *tree.parse_error};
    auto& members = tree.members;

    if (tree.top.is_array()) {
        // Elements are taken in order, so a short array is refused where it runs out.
        auto length_error = [&tree] {
            return not_request(
                fmt::format("invalid length {}, expected struct JsonRpcRequest with 4 elements",
                            tree.top_elements));
        };
        // A slot's number is also its index in the array. `[5]` fails on the kind of element 0,
        // while `["2.0"]` passes it and is refused with length 1 at the method.
        for (int slot : {kJsonrpcSlot, kMethodSlot}) {
            if (static_cast<std::size_t>(slot) >= tree.top_elements) return length_error();
            if (!members[slot].shape.is_string()) {
                return not_request(fmt::format("invalid type: {}, expected a string",
                                               describe_kind(members[slot].shape)));
            }
        }
        // Two or three elements get this far too, as do five or more.
        if (tree.top_elements != 4) return length_error();
        return JsonRpcRequest{members[kJsonrpcSlot].shape.get<std::string>(),
                              members[kMethodSlot].shape.get<std::string>(), take_params(tree),
                              id_text(after_byte_order_mark(body), members[kIdSlot], 3)};
    }
    if (!tree.top.is_object()) {
        return not_request(fmt::format("invalid type: {}, expected struct JsonRpcRequest",
                                       describe_kind(tree.top)));
    }
    // Comes before the checks on single members, because a repeated key has overwritten the
    // earlier shape: only the last one could be judged.
    if (tree.duplicate) {
        return not_request(fmt::format("duplicate field `{}`", *tree.duplicate));
    }

    JsonRpcRequest request;
    for (int slot : {kJsonrpcSlot, kMethodSlot}) {
        std::string_view key = kMemberNames[slot];
        const json& found = members[slot].shape;
        // Has to precede the kind test: the shape of an absent member is discarded, which
        // describe_kind could only call `value`.
        if (members[slot].seen == 0) return not_request(fmt::format("missing field `{}`", key));
        if (!found.is_string()) {
            return not_request(
                fmt::format("{}: invalid type: {}, expected a string", key, describe_kind(found)));
        }
        (slot == kJsonrpcSlot ? request.jsonrpc : request.method) = found.get<std::string>();
    }
    request.params = take_params(tree);
    request.id = id_text(after_byte_order_mark(body), members[kIdSlot], 0);
    return request;
}

namespace {

std::string write_response(const std::optional<std::string>& id, std::string_view member,
                           const std::string& member_json) {
    std::string out;
    // The fixed text around a result takes 33 bytes (18 + 6 + 2 + 6 + 1), which leaves 15 for the
    // id; a longer one just makes the string grow.
    out.reserve(member_json.size() + 48);
    out += R"({"jsonrpc":"2.0",")";
    out += member;
    out += "\":";
    out += member_json;
    out += R"(,"id":)";
    // Goes in without quoting or escaping, as it is JSON text already: a string id brings its own
    // quotes.
    out += id ? *id : std::string("null");
    out += '}';
    return out;
}

}  // namespace

std::string write_json_rpc_result(const std::optional<std::string>& id, const json& result) {
    return write_response(id, "result", dump_compact(result));
}

std::string write_json_rpc_error(const std::optional<std::string>& id, const RpcError& error) {
    // Doubled braces are fmt's escape for single ones. Wrapping the message in a json value makes
    // dump_compact add the quotes and escapes.
    std::string member =
        fmt::format(R"({{"code":{},"message":{}}})", error.code, dump_compact(json(error.message)));
    return write_response(id, "error", member);
}

}  // namespace dovrenik::mcp
