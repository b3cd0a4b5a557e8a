// libFuzzer target for the MCP endpoint's request reader: raw connection bytes, fed in
// pieces, through the HTTP/1.1 reader and then the JSON-RPC reader. Any input must give
// requests or one fault, never a crash, a hang, a deep recursion or a buffer beyond the
// limits; an id that is read must come back as JSON text. A body read without its params,
// or with only the levels of them that the methods read, reads as the whole reading does,
// less what was left out.
//
// The first byte picks the size of the pieces and whether bodies are kept or skipped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "mcp/http_request_reader.hpp"
#include "mcp/protocol.hpp"

namespace {

using dovrenik::mcp::HttpLimits;
using dovrenik::mcp::HttpRequestReader;
using nlohmann::json;

// What of a whole params tree a reading limited to `levels` of objects keeps.
json trimmed(const json& value, int levels) {
    if (value.is_array()) return json::array();
    if (!value.is_object()) return value;
    json out = json::object();
    if (levels <= 0) return out;
    for (const auto& [key, member] : value.items()) out[key] = trimmed(member, levels - 1);
    return out;
}

void check_body(const std::string& body) {
    auto read = dovrenik::mcp::read_json_rpc_request(body);
    // Without the tree of params (a request without the token) the rest reads the same.
    dovrenik::mcp::RequestReadOptions unkept;
    unkept.keep_params = false;
    auto read_unkept = dovrenik::mcp::read_json_rpc_request(body, unkept);
    if (read.index() != read_unkept.index()) std::abort();
    auto* request = std::get_if<dovrenik::mcp::JsonRpcRequest>(&read);
    if (!request) return;
    const auto& other = std::get<dovrenik::mcp::JsonRpcRequest>(read_unkept);
    if (other.method != request->method || other.id != request->id || other.params) std::abort();
    dovrenik::mcp::RequestReadOptions shallow;
    shallow.params_object_levels = 1 + (body.size() & 1);
    auto read_shallow = dovrenik::mcp::read_json_rpc_request(body, shallow);
    if (read_shallow.index() != read.index()) std::abort();
    const auto& limited = std::get<dovrenik::mcp::JsonRpcRequest>(read_shallow);
    if (limited.method != request->method || limited.id != request->id) std::abort();
    if (limited.params.has_value() != request->params.has_value()) std::abort();
    if (limited.params &&
        *limited.params != trimmed(*request->params, *shallow.params_object_levels)) {
        std::abort();
    }
    std::string answer =
        dovrenik::mcp::write_json_rpc_result(request->id, nlohmann::json::object());
    if (!nlohmann::json::accept(answer)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + (data[0] & 0x3f);
    const bool skip_bodies = (data[0] & 0x40) != 0;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    HttpLimits limits;
    limits.request_line = 256;
    limits.head = 1024;
    limits.body = 8192;
    HttpRequestReader reader(limits);
    const std::size_t most_kept = limits.head + limits.body + piece + 1024;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.append(stream.substr(at, piece));
        for (bool more = true; more;) {
            switch (reader.advance()) {
                case HttpRequestReader::Step::NeedMore:
                    more = false;
                    break;
                case HttpRequestReader::Step::Head:
                    skip_bodies ? reader.skip_body() : reader.read_body();
                    break;
                case HttpRequestReader::Step::Body: {
                    std::string body = reader.take_body();
                    if (skip_bodies && !body.empty()) std::abort();
                    if (body.size() > limits.body) std::abort();
                    check_body(body);
                    break;
                }
                case HttpRequestReader::Step::Fault:
                    return 0;
            }
        }
        if (reader.buffered() > most_kept) std::abort();
    }
    return 0;
}
