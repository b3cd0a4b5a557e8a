/*
 * Orders connections for eviction by a rank from 0 to 4, then by the earlier `since`; of two equal
 * standings neither goes first.
 */
#include "mcp/eviction_order.hpp"

namespace dovrenik::mcp {

namespace {

int rank(const EvictionStanding& standing) {
    if (standing.activity == Activity::Closing) return 0;
    // Trusted in a request gives 2 + 1 = 3, above untrusted idle at 2.
    return (standing.trusted ? 2 : 0) + (standing.activity == Activity::InRequest ? 1 : 2);
}

}  // namespace

bool evicted_before(const EvictionStanding& a, const EvictionStanding& b) {
    const int rank_a = rank(a);
    const int rank_b = rank(b);
    if (rank_a != rank_b) return rank_a < rank_b;
    return a.since < b.since;
}

}  // namespace dovrenik::mcp
