// What the page permission check adds to a page call:
//  - the lookup alone: page_permission_allows over a mix of granted, refused and
//    application names, per call;
//  - the gate: an application command through PageGate against the same command handed
//    to the router directly (a router that answers at once), per call.
// Target: at most 1 µs added per call.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/page_gate.hpp"
#include "bridge/page_permissions.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class AnsweringRouter : public dovrenik::CommandHandler {
  public:
    void handle(std::string, std::string, dovrenik::CommandReply reply) override {
        reply(std::string("null"));
    }
};

double nanoseconds_per(Clock::duration elapsed, std::size_t count) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(count);
}

}  // namespace

int main() {
    const std::vector<std::string> names = {
        "plugin:event|listen",  "plugin:window|start_dragging",          "plugin:window|set_size",
        "plugin:updater|check", "plugin:tray|set_icon_with_as_template", "plugin:zzz|unknown",
        "plugin:app|name"};
    const std::vector<std::string> labels = {"main", "mini_player", "automation_1"};
    constexpr std::size_t lookups = 3'000'000;
    std::size_t allowed = 0;
    const auto lookup_start = Clock::now();
    for (std::size_t index = 0; index < lookups; ++index) {
        allowed += dovrenik::page_permission_allows(names[index % names.size()],
                                                    labels[index % labels.size()], true)
                       ? 1
                       : 0;
    }
    const double lookup_ns = nanoseconds_per(Clock::now() - lookup_start, lookups);

    AnsweringRouter router;
    dovrenik::PluginRegistry plugins;
    dovrenik::PageGate gate(router, plugins);
    constexpr std::size_t calls = 1'000'000;
    std::size_t answered = 0;
    const auto direct_start = Clock::now();
    for (std::size_t index = 0; index < calls; ++index) {
        router.handle("list_macros", "{}", [&](dovrenik::Result<std::string>) { ++answered; });
    }
    const double direct_ns = nanoseconds_per(Clock::now() - direct_start, calls);
    const auto gated_start = Clock::now();
    for (std::size_t index = 0; index < calls; ++index) {
        gate.handle_page_call({"main", true}, "list_macros", "{}", {},
                              [&](dovrenik::Result<std::string>,
                                  std::vector<dovrenik::ChannelCount>) { ++answered; });
    }
    const double gated_ns = nanoseconds_per(Clock::now() - gated_start, calls);

    std::printf("permission lookup: %.1f ns per call (%zu of %zu allowed)\n", lookup_ns, allowed,
                lookups);
    std::printf(
        "gate on an application command: %.1f ns per call against %.1f ns direct, %.1f ns added "
        "(target <= 1000 ns; %zu answered)\n",
        gated_ns, direct_ns, gated_ns - direct_ns, answered);
    return 0;
}
