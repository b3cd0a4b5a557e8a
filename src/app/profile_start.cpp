#include "app/profile_start.hpp"

#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "storage/storage_paths.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view raise_request = "raise";
constexpr std::string_view raised_answer = "raised";
constexpr std::string_view headless_answer = "headless";
// A holder answers at once; one that is starting up or closing down is given this long.
constexpr auto holder_patience = 10s;
constexpr auto answer_patience = 5s;

std::optional<ProfileClaim> try_claim() {
    auto base = storage_paths::base_dir();
    if (!base.ok()) return std::nullopt;
    auto claim = ProfileClaim::try_claim(*base);
    if (!claim.ok()) {
        std::fputs(fmt::format("[profile] {} を確保できません: {}\n", base->string(),
                               claim.error().message)
                       .c_str(),
                   stderr);
        return std::nullopt;
    }
    return std::move(claim).value();
}

void say_guest(const char* program, const ProfileClaim& claim) {
    const pid_t holder = claim.holder_pid();
    std::string line = fmt::format(
        "[profile] {} は別の dovrenik (pid {}) が使用中です。{} はコマンドに応えますが、"
        "スケジューラとホットキーは起動しません\n",
        claim.folder().string(), holder > 0 ? std::to_string(holder) : "?", program);
    std::fputs(line.c_str(), stderr);
}

ProfileStart holder_of(std::optional<ProfileClaim> claim) {
    ProfileStart start;
    start.role = ProfileStart::Role::Holder;
    start.claim = std::move(claim);
    return start;
}

}  // namespace

ProfileStart claim_profile_for_window(const char* program) {
    const auto deadline = std::chrono::steady_clock::now() + holder_patience;
    for (;;) {
        auto claim = try_claim();
        if (!claim || claim->holds()) return holder_of(std::move(claim));
        auto answer = claim->ask_holder(raise_request, answer_patience);
        if (answer.ok() && *answer == raised_answer) {
            std::fputs(
                fmt::format("[profile] {} は既に起動しています。そのウィンドウを前面に出しました\n",
                            claim->folder().string())
                    .c_str(),
                stderr);
            return {ProfileStart::Role::HandedOver, std::nullopt};
        }
        if ((answer.ok() && *answer == headless_answer) ||
            std::chrono::steady_clock::now() > deadline) {
            say_guest(program, *claim);
            return {ProfileStart::Role::Guest, std::move(claim)};
        }
        // The holder has not come up yet, or is on its way out: ask again shortly.
        std::this_thread::sleep_for(100ms);
    }
}

ProfileStart claim_profile_headless(const char* program) {
    auto claim = try_claim();
    if (!claim || claim->holds()) return holder_of(std::move(claim));
    say_guest(program, *claim);
    return {ProfileStart::Role::Guest, std::move(claim)};
}

void answer_later_starts(ProfileStart& start, AppHandle& app) {
    if (start.role != ProfileStart::Role::Holder || !start.claim) return;
    auto served = start.claim->serve_requests([&app](std::string_view request) -> std::string {
        if (request != raise_request) return "unknown";
        if (app.windows() == nullptr) return std::string(headless_answer);
        auto raised = std::make_shared<std::promise<bool>>();
        auto shown = raised->get_future();
        app.run_on_main([&app, raised] {
            WindowControl* windows = app.windows();
            raised->set_value(windows->has_window("main") && windows->focus_window("main").ok());
        });
        if (shown.wait_for(answer_patience) != std::future_status::ready) return "busy";
        return shown.get() ? std::string(raised_answer) : "closing";
    });
    if (!served.ok()) {
        std::fputs(fmt::format("[profile] 後から起動したプロセスに応えられません: {}\n",
                               served.error().message)
                       .c_str(),
                   stderr);
    }
}

}  // namespace dovrenik
