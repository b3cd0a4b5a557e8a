#pragma once
// One pass over a request body's JSON that keeps only what a JSON-RPC request needs: the
// kind (and, for scalars, the value) of the four known members of the top-level object or
// array, how often each known key came, and the tree of `params` when it is wanted, whole
// or only as deep as its readers look. Work and memory grow linearly with the body,
// whatever its shape; the tree's estimated size is taken from a budget as it grows.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/memory_budget.hpp"

namespace dovrenik::mcp {

// The known members, in the order of the array form.
enum MemberSlot : int { kJsonrpcSlot = 0, kMethodSlot = 1, kParamsSlot = 2, kIdSlot = 3 };
inline constexpr std::array<std::string_view, 4> kMemberNames = {"jsonrpc", "method", "params",
                                                                 "id"};

struct TopMember {
    int seen = 0;
    // A scalar as read, or an empty container of the member's kind (only its kind is
    // kept); discarded while the member has not come.
    nlohmann::json shape = nlohmann::json(nlohmann::json::value_t::discarded);
};

struct RequestTree {
    // The top-level value's shape, as for a member.
    nlohmann::json top = nlohmann::json(nlohmann::json::value_t::discarded);
    std::size_t top_elements = 0;  // elements of a top-level array
    std::array<TopMember, 4> members;
    std::optional<std::string_view> duplicate;  // the first known key met twice
    nlohmann::json params;                      // when kept and present
    std::optional<std::string> parse_error;     // the parser's description
    bool over_budget = false;
};

// What of `params` is built.
struct ParamsShape {
    bool keep = true;
    // When set, only objects are filled, and only this many levels of them (`params`
    // itself is level 0): arrays, and containers below, are kept empty, of their kind.
    std::optional<int> object_levels;
};

// Parses `body` (already checked by find_unsafe_json_text) in one pass.
RequestTree read_request_tree(std::string_view body, const ParamsShape& shape, BudgetShare* budget);

}  // namespace dovrenik::mcp
